/*
 * Converts between UTF-8 and UTF-16 one code point at a time, with U+FFFD in place of malformed
 * input, and defines the joins of Ref<> values by handing them to the template.
 */
#include "platform/core/StringBuilder.h"

#include "platform/core/Utf8.h"

namespace platform::core {

namespace {

constexpr char32_t Replacement = 0xFFFD;

}  // namespace

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t point = DecodeUtf8(text, i).value_or(Replacement);
        if (point < 0x10000) {
            out.push_back(static_cast<char16_t>(point));
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give 0xD83D and its low ten,
            // 0x200, give 0xDE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t point = text[i];
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            // EncodeUtf8 takes scalar values, so a surrogate without its partner is replaced
            // first.
            point = Replacement;
        }
        EncodeUtf8(point, out);
    }
    return out;
}

std::string JoinToText(std::string_view separator, std::span<const Ref<>> values) {
    // Without the explicit template argument the call would pick this non-template overload again
    // and recurse without end.
    return JoinToText<Ref<>>(separator, values);
}

std::string JoinToText(char separator, std::span<const Ref<>> values) {
    return JoinToText<Ref<>>(std::string_view(&separator, 1), values);
}

}  // namespace platform::core
