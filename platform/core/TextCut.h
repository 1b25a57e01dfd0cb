// TextCut: how a text too long for where it goes is cut, the same wherever that is: never inside
// a UTF-8 character, and followed by a marker that says where it was cut.
//
// The marker, appended right after the kept bytes, is
//   "... [cut at K of N bytes]"                       when the whole length N is known,
//   "... [cut at K of an unknown number of bytes]"    when it is not (a chunked body),
// where K is the number of bytes kept. It is ASCII, so it reads the same whether the text is
// taken as UTF-8 or as Latin-1. Pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

// The length of `text` without a UTF-8 sequence that its end cuts short (at most three bytes
// fewer), so that a text cut anywhere stays valid UTF-8 if it was. Text that is not UTF-8 may
// lose those few bytes, nothing else.
std::size_t CompleteUtf8Length(std::string_view text) noexcept;

// The marker for a text cut after `kept` of its `whole` bytes (none: not known).
std::string CutMarker(std::size_t kept, std::optional<std::uint64_t> whole);

}  // namespace platform::core
