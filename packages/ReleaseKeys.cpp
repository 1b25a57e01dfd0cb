/*
 * Signs and verifies messages with Ed25519 keys through OpenSSL, and turns public keys into text
 * and ids. Signing and the public key lookup both load the PEM file through ReadKeyFile, which
 * accepts no other key type, while verification needs only the 32 raw bytes. The text form rests
 * on the base64 pair below. Owning pointers free the OpenSSL objects on every path, and failed
 * OpenSSL calls mostly end in Fail, which turns the error queue into an exception.
 */
#include "packages/ReleaseKeys.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "packages/Md5Digest.h"

namespace game::packages {

namespace {

constexpr std::size_t KeyIdDigits = 16;

struct KeyFree {
    void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
struct FileClose {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

// Takes the oldest entry of the thread's OpenSSL error queue as the reason and drops the rest, so
// that a later failure does not report them. The queue can be empty, as when a PEM file holds a
// valid key of another type; the message then stands alone.
[[noreturn]] void Fail(const std::string& what) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) throw ReleaseKeyError(what);
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    throw ReleaseKeyError(what + " (" + reason + ")");
}

Key ReadKeyFile(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw ReleaseKeyError("cannot open the signing key " + path.string());
    Key key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        Fail(path.string() + " is not an Ed25519 private key");
    return key;
}

PublicKey RawPublicKey(EVP_PKEY* key) {
    PublicKey raw{};
    // Goes in as the room in `raw` and comes back as the bytes written; any count but 32 is a
    // failure.
    std::size_t length = raw.size();
    if (EVP_PKEY_get_raw_public_key(key, raw.data(), &length) != 1 || length != raw.size())
        Fail("cannot read the public key");
    return raw;
}

void WritePrivateKey(EVP_PKEY* key, const std::filesystem::path& path) {
    // O_EXCL: never replace an existing key; the mode is set before any key byte is written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ReleaseKeyError("cannot create the key file " + path.string() + " (it must not exist yet)");
    // From here the FILE owns fd and closes it; only when fdopen fails must fd be closed by hand.
    std::unique_ptr<std::FILE, FileClose> file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        ::unlink(path.c_str());
        throw ReleaseKeyError("cannot write the key file " + path.string());
    }
    // fflush moves the stdio buffer to the kernel before fsync sends it to the disk; fsync alone
    // would miss bytes still in the buffer.
    const bool written = PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                         std::fflush(file.get()) == 0 && ::fsync(fd) == 0;
    file.reset();
    // A partial file must go, or O_EXCL would make the next attempt at this path fail.
    if (!written) {
        ::unlink(path.c_str());
        Fail("cannot write the key file " + path.string());
    }
}

}  // namespace

PublicKey GenerateKeyFile(const std::filesystem::path& path) {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) Fail("cannot make an Ed25519 key");
    WritePrivateKey(key.get(), path);
    return RawPublicKey(key.get());
}

PublicKey ReadPublicKeyOfKeyFile(const std::filesystem::path& path) {
    return RawPublicKey(ReadKeyFile(path).get());
}

std::vector<std::uint8_t> SignWithKeyFile(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> message) {
    const Key key = ReadKeyFile(path);
    const Context context(EVP_MD_CTX_new());
    std::vector<std::uint8_t> signature(SignatureLength);
    std::size_t length = signature.size();
    // Ed25519 hashes the message itself, so the digest argument is null and the whole message goes
    // into one EVP_DigestSign call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != SignatureLength)
        Fail("cannot sign with " + path.string());
    return signature;
}

bool VerifySignature(const PublicKey& key, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature) {
    if (signature.size() != SignatureLength) return false;
    const Key publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    const Context context(EVP_MD_CTX_new());
    if (!publicKey || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        Fail("cannot set up the signature check");
    const bool valid = EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                                        message.size()) == 1;
    // A failed check can leave entries in the error queue. A wrong signature is an ordinary answer
    // here, and a later Fail would report those entries as its own reason.
    ERR_clear_error();
    return valid;
}

std::string PublicKeyText(const PublicKey& key) { return std::string(PublicKeyPrefix) + EncodeBase64(key); }

PublicKey ParsePublicKeyText(std::string_view text) {
    if (!text.starts_with(PublicKeyPrefix))
        throw ReleaseKeyError("a public key must start with \"ed25519:\": " + std::string(text));
    const auto bytes = DecodeBase64(text.substr(PublicKeyPrefix.size()));
    // The copy below relies on this length to stay inside the array. A full text has 52
    // characters: the 8 of the prefix and 44 of base64.
    if (bytes.size() != PublicKeyLength)
        throw ReleaseKeyError("a public key holds 32 bytes, this one " + std::to_string(bytes.size()));
    PublicKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

std::string KeyId(const PublicKey& key) {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(key.data(), key.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        Fail("cannot digest the public key");
    return ToHex(std::span(digest.data(), length)).substr(0, KeyIdDigits);
}

std::string EncodeBase64(std::span<const std::uint8_t> bytes) {
    // Four characters for every three bytes begun: 32 bytes give 4 * (34 / 3) = 44.
    // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
    static constexpr std::string_view Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // EVP_DecodeBlock skips white space and keeps the padding's zero bytes: check the text first.
    const std::size_t padding = text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0;
    const bool wellFormed = text.size() % 4 == 0 &&
                            text.find_first_not_of(Alphabet) >= text.size() - padding &&
                            text.substr(0, text.size() - padding).find('=') == std::string_view::npos;
    if (!wellFormed) throw ReleaseKeyError("not base64 text: " + std::string(text.substr(0, 80)));
    std::vector<std::uint8_t> bytes(3 * (text.size() / 4));
    const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                       static_cast<int>(text.size()));
    if (length < 0) throw ReleaseKeyError("not base64 text: " + std::string(text.substr(0, 80)));
    // Each four characters decode to three bytes, padding included: 44 characters with one '='
    // give 33, less 1 is 32. Empty text gives no bytes.
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

}  // namespace game::packages
