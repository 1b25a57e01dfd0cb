// ServerIdentity: the TLS key and certificate the dev server presents, and the PEM a client
// must trust to accept it.
//
// Made fresh at each start unless files are given: a private certificate authority (an EC P-256
// key, a self-signed certificate that may sign others) and a server certificate it signed for
// "localhost" and 127.0.0.1 (subjectAltName, or the names a caller gives), valid from an hour ago
// for 30 days. TrustPem is the authority's certificate: written to a file, it is the CA bundle a
// client points at, so TLS verification stays on exactly as in production. Given files are used
// as they are; their certificate is then the PEM to trust.
//
// Owns its OpenSSL objects; move-only. Any thread; one owner.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace tools::devserver {

class IdentityError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct X509Free {
    void operator()(X509* certificate) const noexcept { X509_free(certificate); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using CertificatePtr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct ServerIdentity {
    CertificatePtr Certificate;
    KeyPtr Key;
    std::string TrustPem;
};

inline constexpr const char* LocalAuthorityName = "launcher dev server authority";

// On success returns a new identity for localhost signed by a new authority of that common name
// (a test that needs two authorities apart names them apart: a verifier looks an issuer up by
// its name); on failure throws IdentityError with OpenSSL's reason.
ServerIdentity MakeLocalIdentity(const char* authorityName = LocalAuthorityName);

// The same for other names: `altNames` is the subjectAltName in OpenSSL's notation
// ("DNS:other.test,IP:10.0.0.1"), so a test can present a certificate that names another host.
// On failure, including a malformed `altNames`, throws IdentityError.
ServerIdentity MakeIdentityFor(const std::string& commonName, const std::string& altNames,
                               const char* authorityName = LocalAuthorityName);

// Reads a PEM certificate and a PEM private key. On failure (missing file, not PEM, key not
// matching the certificate) throws IdentityError naming the file.
ServerIdentity LoadIdentity(const std::filesystem::path& certificatePath,
                            const std::filesystem::path& keyPath);

}  // namespace tools::devserver
