// Utf8: the code base's one UTF-8 decoder and encoder, and the checks and conversions built on
// them.
//
// Well-formed UTF-8 is the shortest encoding of each scalar value (U+0000 to U+10FFFF without
// the surrogates U+D800 to U+DFFF); anything else is malformed. Pure functions, safe from any
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::core {

// Decodes the character at `at` (which must be below text.size()) and moves `at` past it. A
// malformed sequence (a stray continuation byte, a cut or overlong form, a surrogate, a value
// past U+10FFFF) yields none and moves `at` past its lead byte only, so the next character is
// found again.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) noexcept;

// Appends `point`, a scalar value, in UTF-8.
void EncodeUtf8(char32_t point, std::string& out);

bool IsUtf8(std::string_view text) noexcept;

// `bytes` read as Latin-1 (each byte the character of the same number, U+0000 to U+00FF),
// written in UTF-8: lossless, and at most twice as long.
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace platform::core
