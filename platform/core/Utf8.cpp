/*
 * Decodes and encodes UTF-8 by hand, one code point at a time. DecodeUtf8 does the strict checking
 * and IsUtf8 merely repeats it to the end of the text, while Latin1ToUtf8 feeds each byte to
 * EncodeUtf8 as a code point.
 */
#include "platform/core/Utf8.h"

namespace platform::core {

namespace {

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

}  // namespace

std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) noexcept {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, and is
    // rejected as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // The lead byte was already consumed, so `at` is at most text.size() and the subtraction
    // cannot wrap.
    if (text.size() - at < length) return std::nullopt;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte)) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    // Moved only after every check has passed. For E2 82 41 the failure leaves `at` on 82, so the
    // 41 behind it is still decoded as a character of its own.
    at += length;
    return value;
}

void EncodeUtf8(char32_t point, std::string& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

bool IsUtf8(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();)
        if (!DecodeUtf8(text, at)) return false;
    return true;
}

std::string Latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    // The cast keeps a byte such as 0xE9 from turning negative where char is signed; it is written
    // as C3 A9.
    for (const char byte : bytes) EncodeUtf8(static_cast<unsigned char>(byte), out);
    return out;
}

}  // namespace platform::core
