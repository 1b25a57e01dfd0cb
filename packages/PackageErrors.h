// PackageErrors: the failures of reading a packed container and an unpacked package, typed by
// kind, with the texts the launcher logs and reports.
//
// - EndOfStreamError: the input ends before a field or payload it announces.
// - NotSupportedError: a well-formed chunk that asks for something this reader does not do.
// - std::invalid_argument: bytes that cannot be what they claim (a corrupted LZ4 block, a
//   negative length, an image that runs past the unpacked data).
//
// All derive from std::exception, so a caller that only logs can catch that.
#pragma once

#include <stdexcept>
#include <string>

namespace game::packages {

inline constexpr const char* UnexpectedEndText = "Unexpected end of stream";
inline constexpr const char* MultiPassText = "Chunks with multiple passes are not supported.";
inline constexpr const char* CorruptedBlockText = "LZ4 block is corrupted, or invalid length has been given.";
inline constexpr const char* NegativeLengthText = "Chunk length is negative.";

class EndOfStreamError : public std::runtime_error {
public:
    EndOfStreamError() : std::runtime_error(UnexpectedEndText) {}
};

class NotSupportedError : public std::runtime_error {
public:
    explicit NotSupportedError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace game::packages
