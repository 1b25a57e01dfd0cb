/*
 * Computes MD5 through OpenSSL, in one call or piece by piece, and turns digest bytes into
 * hexadecimal text. The piecewise form keeps its state in a heap context from construction until
 * finishing, and a null context pointer marks it as over. Both forms build their failure text with
 * one helper, which empties OpenSSL's error queue.
 */
#include "packages/Md5Digest.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace game::packages {

namespace {

// Takes the oldest queued error and drops the rest, so a later failure on this thread cannot
// report a leftover reason.
std::string OpenSslReason() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return "no reason given";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

}  // namespace

std::array<std::uint8_t, Md5Length> ComputeMd5(std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, Md5Length> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("MD5 digest failed: " + OpenSslReason());
    }
    return digest;
}

struct Md5Accumulator::Context {
    EVP_MD_CTX* Digest = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(Digest); }
};

// Defined here because Context is complete only in this file; code that sees just the header can
// still destroy an accumulator.
void Md5Accumulator::ContextDeleter::operator()(Context* context) const noexcept { delete context; }

Md5Accumulator::Md5Accumulator() : _context(new Context) {
    if (_context->Digest == nullptr || EVP_DigestInit_ex(_context->Digest, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed: " + OpenSslReason());
}

void Md5Accumulator::Add(std::span<const std::uint8_t> bytes) {
    if (!_context) throw std::logic_error("MD5 digest already finished");
    if (EVP_DigestUpdate(_context->Digest, bytes.data(), bytes.size()) != 1)
        throw std::runtime_error("MD5 digest failed: " + OpenSslReason());
}

std::array<std::uint8_t, Md5Length> Md5Accumulator::Finish() {
    if (!_context) throw std::logic_error("MD5 digest already finished");
    std::array<std::uint8_t, Md5Length> digest{};
    unsigned int length = 0;
    const bool done = EVP_DigestFinal_ex(_context->Digest, digest.data(), &length) == 1;
    // Released before the result is checked, so a failed finish ends the accumulator too.
    _context.reset();
    if (!done || length != digest.size()) throw std::runtime_error("MD5 digest failed: " + OpenSslReason());
    return digest;
}

char GetHexValue(int value) {
    if (value < 0 || value > 15) throw std::out_of_range("hex digit value out of range");
    // 0x57 is the code of 'a' less 10: 9 gives 0x39, '9', and 10 gives 0x61, 'a'.
    return static_cast<char>(value < 10 ? 0x30 + value : 0x57 + value);
}

std::string ToHex(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += GetHexValue(byte >> 4);
        text += GetHexValue(byte & 0x0F);
    }
    return text;
}

std::string Md5Hex(std::span<const std::uint8_t> bytes) { return ToHex(ComputeMd5(bytes)); }

}  // namespace game::packages
