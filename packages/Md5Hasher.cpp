/*
 * Runs MD5 in one OpenSSL context that construction initialises, updates feed and the finishing
 * call closes into hexadecimal text, with OpenSSL failures thrown through one helper.
 */
#include "packages/Md5Hasher.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "packages/Md5Digest.h"

namespace game::packages {

namespace {

[[noreturn]] void Fail() {
    const unsigned long code = ERR_get_error();
    char text[256] = "no reason given";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    // Empties the rest of the thread's queue, so the next failure does not pick up an old reason.
    ERR_clear_error();
    throw std::runtime_error(std::string("MD5 digest failed: ") + text);
}

}  // namespace

struct Md5Hasher::Context {
    EVP_MD_CTX* Digest = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(Digest); }
};

Md5Hasher::Md5Hasher() : _context(std::make_unique<Context>()) {
    // When this throws, the pointer member is already built and still frees the context.
    if (!_context->Digest || EVP_DigestInit_ex(_context->Digest, EVP_md5(), nullptr) != 1) Fail();
}

// Defaulted here because unique_ptr needs the complete Context to delete it.
Md5Hasher::~Md5Hasher() = default;
Md5Hasher::Md5Hasher(Md5Hasher&&) noexcept = default;
Md5Hasher& Md5Hasher::operator=(Md5Hasher&&) noexcept = default;

void Md5Hasher::Update(std::span<const std::uint8_t> bytes) {
    if (EVP_DigestUpdate(_context->Digest, bytes.data(), bytes.size()) != 1) Fail();
}

std::string Md5Hasher::FinishHex() {
    std::array<std::uint8_t, Md5Length> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_context->Digest, digest.data(), &length) != 1 || length != digest.size()) Fail();
    return ToHex(digest);
}

}  // namespace game::packages
