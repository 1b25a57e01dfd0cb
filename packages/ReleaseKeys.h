// ReleaseKeys: the Ed25519 keys that sign a release statement, and the signature itself.
//
// A release producer keeps its private key in a PEM file (PKCS #8) of its own, readable by its
// owner only; the app pins public keys in its settings in the text form "ed25519:" followed by
// the base64 of the 32 raw key bytes. A key is named in a statement by its key id: the first 16
// lower-case hexadecimal digits of the SHA-256 of the raw public key bytes, so a verifier picks
// the one pinned key a statement claims without trying each.
//
// Everything goes through OpenSSL's EVP interface. Stateless and thread safe. Failures throw
// ReleaseKeyError with the reason; a private key's bytes never appear in a message.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace game::packages {

class ReleaseKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::size_t PublicKeyLength = 32;
inline constexpr std::size_t SignatureLength = 64;
inline constexpr std::string_view PublicKeyPrefix = "ed25519:";

using PublicKey = std::array<std::uint8_t, PublicKeyLength>;

// Makes a new key pair and writes its private key to `path` as PEM, created with mode 0600. On
// success returns the public key; on failure throws ReleaseKeyError and leaves no file behind. A
// file already at `path` is never replaced: losing a signing key strands every app that pins it.
PublicKey GenerateKeyFile(const std::filesystem::path& path);

// The public key of the private key in the PEM file at `path`.
PublicKey ReadPublicKeyOfKeyFile(const std::filesystem::path& path);

// Signs `message` with the private key in the PEM file at `path`: the 64 signature bytes.
std::vector<std::uint8_t> SignWithKeyFile(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> message);

// Whether `signature` is a valid signature of `message` under `key`. A signature of any length
// other than 64 bytes is not.
bool VerifySignature(const PublicKey& key, std::span<const std::uint8_t> message,
                     std::span<const std::uint8_t> signature);

// "ed25519:<base64>", the form app settings take.
std::string PublicKeyText(const PublicKey& key);
// Reads that form back; throws ReleaseKeyError saying what is wrong with `text`.
PublicKey ParsePublicKeyText(std::string_view text);

std::string KeyId(const PublicKey& key);

// Standard base64 with padding. DecodeBase64 throws ReleaseKeyError on any other text.
std::string EncodeBase64(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

}  // namespace game::packages
