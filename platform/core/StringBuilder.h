// Text building with composite formats ("{0} of {1}"): StringBuilder in UTF-8 or UTF-16,
// prepared formats, concatenation and joining.
//
// StringBuilder<Char> appends into a growable buffer that keeps its first 500 code units
// inline, so short texts never allocate; AppendFormat takes a composite format with numbered
// placeholders. A Ref<> is written as its ToString() (none as nothing), an enumeration with a
// ToString(value) of its own by that name, any other enumeration by its number. A bad format
// (an unknown placeholder, a stray brace) throws fmt::format_error and appends nothing.
// PreparedFormat<Char, A...> checks its format once, at construction, against its argument
// count: On success every later Format() is known to name only its own arguments; on failure
// the constructor throws std::invalid_argument. Values, not shared: one thread at a time each.
#pragma once

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/core/Object.h"

namespace platform::core {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::u16string_view text);

template <typename Char>
class StringBuilder {
public:
    using Text = std::basic_string<Char>;
    using View = std::basic_string_view<Char>;

    template <typename T>
    void Append(const T& value) {
        AppendFormat(Placeholder(), value);
    }
    template <typename... A>
    void AppendFormat(View format, const A&... arguments) {
        fmt::basic_memory_buffer<Char> formatted;
        fmt::vformat_to(std::back_inserter(formatted),
                        fmt::basic_string_view<Char>(format.data(), format.size()),
                        fmt::make_format_args<fmt::buffer_context<Char>>(arguments...));
        _buffer.append(formatted.data(), formatted.data() + formatted.size());
    }
    template <typename T>
    void AppendLine(const T& value) {
        Append(value);
        _buffer.push_back(Char('\n'));
    }

    std::size_t Length() const noexcept { return _buffer.size(); }
    Text ToString() const { return Text(_buffer.data(), _buffer.size()); }
    // Gives the buffer's storage back; the builder is empty afterwards and may be used again.
    void Dispose() noexcept { _buffer = fmt::basic_memory_buffer<Char>(); }

private:
    static View Placeholder() noexcept {
        static constexpr Char text[] = {Char('{'), Char('0'), Char('}')};
        return View(text, 3);
    }
    fmt::basic_memory_buffer<Char> _buffer;
};

template <typename Char, typename... A>
class PreparedFormat {
public:
    explicit PreparedFormat(std::basic_string_view<Char> format) : _format(format) { Check(); }

    std::basic_string<Char> Format(const A&... arguments) const {
        StringBuilder<Char> builder;
        FormatTo(builder, arguments...);
        return builder.ToString();
    }
    void FormatTo(StringBuilder<Char>& builder, const A&... arguments) const {
        builder.AppendFormat(_format, arguments...);
    }

private:
    void Check() const {
        for (std::size_t i = 0; i + 1 < _format.size(); ++i) {
            if (_format[i] == Char('{') && _format[i + 1] == Char('{')) {
                ++i;
                continue;
            }
            if (_format[i] != Char('{')) continue;
            std::size_t index = 0;
            std::size_t j = i + 1;
            for (; j < _format.size() && _format[j] >= Char('0') && _format[j] <= Char('9'); ++j)
                index = index * 10 + static_cast<std::size_t>(_format[j] - Char('0'));
            if (j == i + 1 || index >= sizeof...(A))
                throw std::invalid_argument("the format names an argument it is not given");
        }
    }
    std::basic_string<Char> _format;
};

template <typename... A>
std::string Concat(const A&... values) {
    StringBuilder<char> builder;
    (builder.Append(values), ...);
    return builder.ToString();
}

// The values' texts with the separator between them.
template <typename E>
std::string JoinToText(std::string_view separator, std::span<const E> values) {
    StringBuilder<char> builder;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) builder.Append(separator);
        builder.Append(values[i]);
    }
    return builder.ToString();
}
template <typename E>
std::string JoinToText(char separator, std::span<const E> values) {
    return JoinToText(std::string_view(&separator, 1), values);
}
std::string JoinToText(std::string_view separator, std::span<const Ref<>> values);
std::string JoinToText(char separator, std::span<const Ref<>> values);

}  // namespace platform::core

template <typename T, typename Char>
struct fmt::formatter<platform::core::Ref<T>, Char> : fmt::formatter<fmt::basic_string_view<Char>, Char> {
    template <typename Context>
    auto format(const platform::core::Ref<T>& value, Context& context) const {
        const std::string text = value ? value->ToString() : std::string();
        if constexpr (std::is_same_v<Char, char>) {
            return fmt::formatter<fmt::basic_string_view<Char>, Char>::format(text, context);
        } else {
            const std::u16string wide = platform::core::ToUtf16(text);
            return fmt::formatter<fmt::basic_string_view<Char>, Char>::format({wide.data(), wide.size()},
                                                                              context);
        }
    }
};

template <typename E, typename Char>
requires std::is_enum_v<E> && requires(E value) { ToString(value); }
struct fmt::formatter<E, Char> : fmt::formatter<fmt::basic_string_view<Char>, Char> {
    template <typename Context>
    auto format(E value, Context& context) const {
        const std::string_view name = ToString(value);
        const std::basic_string<Char> text(name.begin(), name.end());
        return fmt::formatter<fmt::basic_string_view<Char>, Char>::format({text.data(), text.size()},
                                                                          context);
    }
};
