#include "platform/java/JavaString.h"

#include <cstdint>
#include <limits>

#include "platform/java/JavaException.h"
#include "platform/java/JavaVm.h"

namespace platform::java {

namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one character at `at`, moving `at` past it; a malformed sequence yields U+FFFD and
// consumes only its lead byte, so the next character is found again.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return Replacement;
    }
    if (text.size() - at < length) return Replacement;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte)) return Replacement;
        value = (value << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return Replacement;
    at += length;
    return value;
}

void EncodeUtf8(char32_t value, std::string& out) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t value = DecodeUtf8(text, at);
        if (value < 0x10000) {
            out += static_cast<char16_t>(value);
        } else {
            out += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (IsHighSurrogate(unit) && at + 1 < text.size() && IsLowSurrogate(text[at + 1])) {
            EncodeUtf8(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00), out);
            ++at;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            EncodeUtf8(Replacement, out);
        } else {
            EncodeUtf8(unit, out);
        }
    }
    return out;
}

jstring ToJavaString(JNIEnv& env, std::string_view text) {
    const std::u16string units = Utf8ToUtf16(text);
    static_assert(sizeof(jchar) == sizeof(char16_t));
    if (units.size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max()))
        throw JavaBridgeError("a text of " + std::to_string(text.size()) +
                              " bytes is too long for a Java string");
    jstring result =
        env.NewString(reinterpret_cast<const jchar*>(units.data()), static_cast<jsize>(units.size()));
    detail::ThrowIfPending(env);
    return result;
}

std::string FromJavaString(JNIEnv& env, jstring text) {
    if (text == nullptr) return {};
    std::u16string units(static_cast<std::size_t>(env.GetStringLength(text)), u'\0');
    env.GetStringRegion(text, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
    detail::ThrowIfPending(env);
    return Utf16ToUtf8(units);
}

}  // namespace platform::java
