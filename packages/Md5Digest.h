// Md5Digest: the MD5 digest (RFC 1321) of a byte array and its text form, 32 lower-case
// hexadecimal digits, the form the version service gives for each code package.
//
// The functions are stateless and thread safe; an Md5Accumulator has one owner. Both go through
// OpenSSL's EVP interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace game::packages {

inline constexpr std::size_t Md5Length = 16;

// On success returns the 16 digest bytes; on failure of the digest itself throws
// std::runtime_error with OpenSSL's reason.
std::array<std::uint8_t, Md5Length> ComputeMd5(std::span<const std::uint8_t> bytes);

// The digest of bytes that arrive in pieces: adding them in order and finishing gives what
// ComputeMd5 gives for all of them at once. On failure of the digest itself each call throws
// std::runtime_error with OpenSSL's reason. Finish ends it: Add or Finish after it throws
// std::logic_error. Move-only.
class Md5Accumulator {
public:
    Md5Accumulator();
    void Add(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, Md5Length> Finish();

private:
    struct Context;
    struct ContextDeleter {
        void operator()(Context* context) const noexcept;
    };
    std::unique_ptr<Context, ContextDeleter> _context;
};

// The hexadecimal digit of a value from 0 to 15, "0" to "9" and "a" to "f". Throws
// std::out_of_range for any other value.
char GetHexValue(int value);

// Two digits per byte, high nibble first, in array order: 2n characters for n bytes, no
// separators, never upper case.
std::string ToHex(std::span<const std::uint8_t> bytes);

// ToHex(ComputeMd5(bytes)): the digest text a download is compared with.
std::string Md5Hex(std::span<const std::uint8_t> bytes);

}  // namespace game::packages
