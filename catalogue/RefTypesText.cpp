// RefTypes' string-builder entries and the two formatter-callback shapes.
#include <span>
#include <string_view>

#include "catalogue/Catalogue.h"
#include "catalogue/RefTypes.h"
#include "platform/core/StringBuilder.h"

namespace game::catalogue {

namespace core = platform::core;

// Uses the caller's local builder and ends with its own semicolon, so a list macro can expand it
// once per type with nothing in between.
#define REF_FORMAT_STRING(T) builder.AppendFormat(std::u16string_view(u""), T{});
// Also needs a local called emptyFormat, so it can be used only below that declaration.
#define REF_FORMAT_SPAN(T) builder.AppendFormat(emptyFormat, T{});

// Prepared formats are built for six down to one Ref arguments, once per character type. The
// builder holds char16_t, and only the one-argument char16_t format is written to it; the others
// are just constructed. In each initializer the outer braces build the object and the inner ones
// pass a value-initialized argument.
void RefTypes::RefStringBuilderTypes() {
    core::StringBuilder<char16_t> builder;
    const core::PreparedFormat<char16_t, Ref, Ref, Ref, Ref, Ref, Ref> utf16Six{{}};
    const core::PreparedFormat<char16_t, Ref, Ref, Ref, Ref, Ref> utf16Five{{}};
    const core::PreparedFormat<char16_t, Ref, Ref, Ref, Ref> utf16Four{{}};
    const core::PreparedFormat<char16_t, Ref, Ref, Ref> utf16Three{{}};
    const core::PreparedFormat<char16_t, Ref, Ref> utf16Two{{}};
    const core::PreparedFormat<char16_t, Ref> utf16One{{}};
    utf16One.FormatTo(builder, Ref{});
    const core::PreparedFormat<char, Ref, Ref, Ref, Ref, Ref, Ref> utf8Six{{}};
    const core::PreparedFormat<char, Ref, Ref, Ref, Ref, Ref> utf8Five{{}};
    const core::PreparedFormat<char, Ref, Ref, Ref, Ref> utf8Four{{}};
    const core::PreparedFormat<char, Ref, Ref, Ref> utf8Three{{}};
    const core::PreparedFormat<char, Ref, Ref> utf8Two{{}};
    const core::PreparedFormat<char, Ref> utf8One{{}};

    builder.Append(Ref{});
    CATALOGUE_FORMAT_ARGUMENTS(REF_FORMAT_STRING)
    // The span-format entries: an empty span of characters as the format (no floats).
    const std::u16string_view emptyFormat;
    REF_FORMAT_SPAN(std::uint8_t)
    REF_FORMAT_SPAN(char16_t)
    REF_FORMAT_SPAN(std::int16_t)
    REF_FORMAT_SPAN(std::int32_t)
    REF_FORMAT_SPAN(std::int64_t)
    REF_FORMAT_SPAN(Ref)
    REF_FORMAT_SPAN(std::uint16_t)
    REF_FORMAT_SPAN(std::uint32_t)
    REF_FORMAT_SPAN(std::uint64_t)
    builder.AppendFormat(std::u16string_view(u""), Ref{}, Ref{});
    // Two and three arguments are separate argument lists for AppendFormat, so each is called in
    // both format forms; the macros above cover one argument only.
    builder.AppendFormat(emptyFormat, Ref{}, Ref{});
    builder.AppendFormat(std::u16string_view(u""), Ref{}, Ref{}, Ref{});
    builder.AppendFormat(emptyFormat, Ref{}, Ref{}, Ref{});
    builder.AppendLine(Ref{});

    static_cast<void>(core::Concat(Ref{}));
    static_cast<void>(core::Concat(Ref{}, Ref{}));
    static_cast<void>(core::Concat(Ref{}, Ref{}, Ref{}));
    // The const element type matters: a span of const Ref may bind to a temporary range, which
    // then lives until the call ends. The two calls differ in the separator's type, a view here
    // and a single character below.
    static_cast<void>(core::JoinToText(std::string_view{}, std::span<const Ref>(core::EmptyArray<Ref>())));
    static_cast<void>(core::JoinToText('\0', std::span<const Ref>(core::EmptyArray<Ref>())));
    // Stays after the last append, since everything above writes to this builder.
    builder.Dispose();
}

// Refuses every value: the count is zeroed, the destination is left untouched and the result is
// false. A caller that retries with a larger buffer gets the same answer.
bool RefTypes::TryFormat(Ref, std::span<std::uint8_t>, std::int32_t& written,
                         platform::core::StandardFormat) {
    written = 0;
    return false;
}

// Differs from the overload above in writing char16_t and taking its format as a span. The count
// is set before returning, so a caller never reads an unset value after the refusal.
template <typename T>
bool RefTypes::TryFormat(T, std::span<char16_t>, std::int32_t& charsWritten, std::span<const char16_t>) {
    charsWritten = 0;
    return false;
}

// The template's body is in this source file, so other sources can link only against the
// specializations instantiated here. Another T needs its own line.
template bool RefTypes::TryFormat<Ref>(Ref, std::span<char16_t>, std::int32_t&, std::span<const char16_t>);

}  // namespace game::catalogue
