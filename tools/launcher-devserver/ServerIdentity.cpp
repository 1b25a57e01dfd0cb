/*
 * Makes a certificate authority and a server certificate signed by it, or loads a pair from files,
 * and returns the result with the PEM to trust. The authority comes first, because the server
 * certificate takes its issuer name, key identifier and signature from it. Each certificate gets
 * its fields, then its extensions, then its signature. The authority's private key is freed when
 * MakeIdentityFor returns, so nothing more can be signed with it.
 */
#include "tools/launcher-devserver/ServerIdentity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>

namespace tools::devserver {

namespace {

constexpr long ValidForSeconds = 30L * 24 * 3600;
// A client whose clock runs up to an hour behind still finds a new certificate already valid.
constexpr long BackdateSeconds = 3600;

// Quotes the earliest entry of OpenSSL's error queue for this thread, then empties the queue so
// that a later failure does not report a stale reason. With an empty queue the text stays "no
// detail".
[[noreturn]] void Fail(const std::string& what) {
    char reason[256] = "no detail";
    if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
    ERR_clear_error();
    throw IdentityError(what + ": " + reason);
}

void Check(bool ok, const char* what) {
    if (!ok) Fail(what);
}

KeyPtr MakeKey() {
    KeyPtr key{EVP_EC_gen("P-256")};
    Check(key != nullptr, "cannot make an EC key");
    return key;
}

struct NameFree {
    void operator()(X509_NAME* name) const noexcept { X509_NAME_free(name); }
};

std::unique_ptr<X509_NAME, NameFree> MakeName(const char* commonName) {
    std::unique_ptr<X509_NAME, NameFree> name{X509_NAME_new()};
    Check(name != nullptr, "cannot make a certificate name");
    // The two -1 arguments measure the text up to its NUL and append at the end; the 0 starts a
    // new name component. The name therefore reads O first, then CN.
    Check(
        X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("launcher dev server"), -1, -1, 0),
        "cannot set the organisation");
    Check(X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0),
          "cannot set the common name");
    return name;
}

// The context tells OpenSSL where a value such as "hash" or "keyid:always" gets its bytes: from
// the subject's public key or the issuer's key identifier. Those must be set before this call. A
// self-signed certificate is passed as its own issuer.
void AddExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "cannot make a certificate extension");
    // X509_add_ext stores a copy, so the extension is freed here in either case, and before Check,
    // which may throw.
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    Check(added, "cannot add a certificate extension");
}

// Authorities share a default name from run to run, and a certificate is identified by issuer and
// serial number together, so 64 random bits keep the certificates of different runs apart.
void SetRandomSerial(X509* certificate) {
    BIGNUM* serial = BN_new();
    Check(serial != nullptr && BN_rand(serial, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1,
          "cannot make a serial number");
    bool set = BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate)) != nullptr;
    BN_free(serial);
    Check(set, "cannot set the serial number");
}

// A certificate for `subjectKey` named `commonName`, to be signed by `issuer` (itself when null).
CertificatePtr MakeCertificate(EVP_PKEY* subjectKey, const char* commonName, X509* issuer) {
    CertificatePtr certificate{X509_new()};
    Check(certificate != nullptr, "cannot make a certificate");
    X509* raw = certificate.get();
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    Check(X509_set_version(raw, 2) == 1, "cannot set the certificate version");
    SetRandomSerial(raw);
    Check(X509_gmtime_adj(X509_getm_notBefore(raw), -BackdateSeconds) != nullptr,
          "cannot set the start of validity");
    Check(X509_gmtime_adj(X509_getm_notAfter(raw), ValidForSeconds) != nullptr,
          "cannot set the end of validity");
    auto name = MakeName(commonName);
    Check(X509_set_subject_name(raw, name.get()) == 1, "cannot set the subject");
    // The issuer name must equal the authority's subject name exactly, or a verifier cannot link
    // the two certificates.
    Check(X509_set_issuer_name(raw, issuer ? X509_get_subject_name(issuer) : name.get()) == 1,
          "cannot set the issuer");
    Check(X509_set_pubkey(raw, subjectKey) == 1, "cannot set the public key");
    return certificate;
}

// Comes after the last change to a certificate, because the signature covers its fields and
// extensions. X509_sign returns the signature's length, hence the test for more than 0.
void Sign(X509* certificate, EVP_PKEY* issuerKey) {
    Check(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "cannot sign the certificate");
}

std::string ToPem(X509* certificate) {
    BIO* memory = BIO_new(BIO_s_mem());
    Check(memory != nullptr && PEM_write_bio_X509(memory, certificate) == 1,
          "cannot write the certificate as PEM");
    char* data = nullptr;
    // The buffer belongs to the BIO and has no terminating NUL, so the text is copied by length
    // before the BIO is freed.
    long length = BIO_get_mem_data(memory, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(memory);
    return pem;
}

struct FileClose {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

std::unique_ptr<std::FILE, FileClose> OpenForReading(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileClose> file{std::fopen(path.c_str(), "rb")};
    if (!file) throw IdentityError("cannot open " + path.string());
    return file;
}

}  // namespace

ServerIdentity MakeLocalIdentity(const char* authorityName) {
    return MakeIdentityFor("localhost", "DNS:localhost,IP:127.0.0.1", authorityName);
}

ServerIdentity MakeIdentityFor(const std::string& commonName, const std::string& altNames,
                               const char* authorityName) {
    KeyPtr authorityKey = MakeKey();
    CertificatePtr authority = MakeCertificate(authorityKey.get(), authorityName, nullptr);
    // pathlen:0 lets this authority sign server certificates but no further authority beneath it.
    AddExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificate's "keyid:always" copies this identifier, so it has to be added before
    // that one is made.
    AddExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    Sign(authority.get(), authorityKey.get());

    KeyPtr serverKey = MakeKey();
    CertificatePtr server = MakeCertificate(serverKey.get(), commonName.c_str(), authority.get());
    AddExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), authority.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
    // Clients match the host they asked for against this list. Text that OpenSSL cannot parse
    // yields no extension and so an IdentityError.
    AddExtension(server.get(), authority.get(), NID_subject_alt_name, altNames.c_str());
    AddExtension(server.get(), authority.get(), NID_subject_key_identifier, "hash");
    AddExtension(server.get(), authority.get(), NID_authority_key_identifier, "keyid:always");
    // Signed with the authority's key, not the server's own, which is what makes TrustPem enough
    // to verify it.
    Sign(server.get(), authorityKey.get());

    return ServerIdentity{std::move(server), std::move(serverKey), ToPem(authority.get())};
}

ServerIdentity LoadIdentity(const std::filesystem::path& certificatePath,
                            const std::filesystem::path& keyPath) {
    auto certificateFile = OpenForReading(certificatePath);
    CertificatePtr certificate{PEM_read_X509(certificateFile.get(), nullptr, nullptr, nullptr)};
    if (!certificate) Fail("no PEM certificate in " + certificatePath.string());
    auto keyFile = OpenForReading(keyPath);
    KeyPtr key{PEM_read_PrivateKey(keyFile.get(), nullptr, nullptr, nullptr)};
    if (!key) Fail("no PEM private key in " + keyPath.string());
    // A mismatched pair is refused at load, before a client could meet it as a failed handshake.
    if (X509_check_private_key(certificate.get(), key.get()) != 1) {
        Fail("the key in " + keyPath.string() + " does not match the certificate in " +
             certificatePath.string());
    }
    // Written out before the moves below, after which the local pointer is null.
    std::string pem = ToPem(certificate.get());
    return ServerIdentity{std::move(certificate), std::move(key), std::move(pem)};
}

}  // namespace tools::devserver
