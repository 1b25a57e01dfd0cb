// Md5Hasher: the MD5 digest (RFC 1321) of bytes that arrive a piece at a time, so a download is
// hashed as it comes in instead of read again once it is whole.
//
// Update as often as needed, then FinishHex once: the same 32 lower-case hexadecimal digits that
// Md5Hex gives for all the pieces joined. On failure (OpenSSL cannot make or run the digest) the
// constructor, Update and FinishHex throw std::runtime_error "MD5 digest failed: <reason>"; a
// hasher that threw must not be used again. Move-only; one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace game::packages {

class Md5Hasher {
public:
    Md5Hasher();
    ~Md5Hasher();
    Md5Hasher(Md5Hasher&&) noexcept;
    Md5Hasher& operator=(Md5Hasher&&) noexcept;

    void Update(std::span<const std::uint8_t> bytes);
    std::string FinishHex();

private:
    struct Context;
    std::unique_ptr<Context> _context;
};

}  // namespace game::packages
