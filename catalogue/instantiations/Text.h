// The string-builder entries of the catalogue: the UTF-16 and UTF-8 builders and the member
// forms the entries name, prepared formats with one to six reference arguments, concatenation
// and joining. Carried by the string-builder module (Text.Format).
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "platform/core/StringBuilder.h"

// Lists, as macros, the text templates to be compiled once for the catalogue. Nothing is emitted
// on inclusion: a module source includes this header, defines CATALOGUE_EXPLICIT and then expands
// CATALOGUE_TEXT(), which pulls in the smaller lists below. TextFormat.cpp defines it as
// `template`, so each entry becomes an explicit instantiation definition. The expansion has to
// stand at global scope, because C++ allows these entries only in a namespace that encloses the
// templates.
#define CATALOGUE_NS ::game::catalogue
#define CATALOGUE_B16 platform::core::StringBuilder<char16_t>
#define CATALOGUE_R CATALOGUE_NS::Ref

// Append-format with one argument (the span-format entries are the same instantiations: a
// format is a string view either way).
#define CATALOGUE_FORMAT_ARGUMENTS(X)                                                                   \
    X(std::uint8_t)                                                                                     \
    X(char16_t)                                                                                         \
    X(std::int16_t)                                                                                     \
    X(std::int32_t) X(std::int64_t) X(float) X(double) X(CATALOGUE_R) X(std::uint16_t) X(std::uint32_t) \
        X(std::uint64_t)
// Each entry brings its own semicolon, so the type list needs no separators: X(float) becomes
// `template void ...AppendFormat<float>(View, const float&);`. A type may stand in the list only
// once, since a program may hold just one explicit instantiation definition of a specialization;
// char16_t and std::uint16_t are distinct types and do not clash.
#define CATALOGUE_FORMAT_ENTRY(T) \
    CATALOGUE_EXPLICIT void CATALOGUE_B16::AppendFormat<T>(CATALOGUE_B16::View, const T&);

// Every argument count is a separate specialization, so each needs its own line. The first
// parameter is the character type, and the references after it are the format arguments.
#define CATALOGUE_PREPARED(CHAR)                                                                          \
    CATALOGUE_EXPLICIT class platform::core::PreparedFormat<CHAR, CATALOGUE_R>;                           \
    CATALOGUE_EXPLICIT class platform::core::PreparedFormat<CHAR, CATALOGUE_R, CATALOGUE_R>;              \
    CATALOGUE_EXPLICIT class platform::core::PreparedFormat<CHAR, CATALOGUE_R, CATALOGUE_R, CATALOGUE_R>; \
    CATALOGUE_EXPLICIT class platform::core::PreparedFormat<CHAR, CATALOGUE_R, CATALOGUE_R, CATALOGUE_R,  \
                                                            CATALOGUE_R>;                                 \
    CATALOGUE_EXPLICIT class platform::core::PreparedFormat<CHAR, CATALOGUE_R, CATALOGUE_R, CATALOGUE_R,  \
                                                            CATALOGUE_R, CATALOGUE_R>;                    \
    CATALOGUE_EXPLICIT class platform::core::PreparedFormat<CHAR, CATALOGUE_R, CATALOGUE_R, CATALOGUE_R,  \
                                                            CATALOGUE_R, CATALOGUE_R, CATALOGUE_R>;

// Two overloads per element type, told apart by the separator: for std::int32_t, one takes a
// std::string_view and one a single char, both over std::span<const std::int32_t>.
#define CATALOGUE_JOIN_ENTRY(E)                                                                         \
    CATALOGUE_EXPLICIT std::string platform::core::JoinToText<E>(std::string_view, std::span<const E>); \
    CATALOGUE_EXPLICIT std::string platform::core::JoinToText<E>(char, std::span<const E>);
// A type added here gains both separator forms; the three present give six functions.
#define CATALOGUE_JOIN_ELEMENTS(X) X(std::int32_t) X(CATALOGUE_NS::ByteEnum) X(CATALOGUE_NS::IntEnum)

// Instantiating a builder class compiles its ordinary members but not its member templates, so
// Append, AppendLine and AppendFormat are named one by one, and for the char16_t builder only. The
// argument list already covers one CATALOGUE_R, which is why the separate AppendFormat entries
// start at two.
#define CATALOGUE_TEXT()                                                                                 \
    CATALOGUE_EXPLICIT class std::basic_string_view<char16_t>;                                           \
    CATALOGUE_EXPLICIT class std::basic_string_view<char>;                                               \
    CATALOGUE_EXPLICIT class platform::core::StringBuilder<char16_t>;                                    \
    CATALOGUE_EXPLICIT class platform::core::StringBuilder<char>;                                        \
    CATALOGUE_EXPLICIT void CATALOGUE_B16::Append<CATALOGUE_R>(const CATALOGUE_R&);                      \
    CATALOGUE_EXPLICIT void CATALOGUE_B16::AppendLine<CATALOGUE_R>(const CATALOGUE_R&);                  \
    CATALOGUE_FORMAT_ARGUMENTS(CATALOGUE_FORMAT_ENTRY)                                                   \
    CATALOGUE_EXPLICIT void CATALOGUE_B16::AppendFormat<CATALOGUE_R, CATALOGUE_R>(                       \
        CATALOGUE_B16::View, const CATALOGUE_R&, const CATALOGUE_R&);                                    \
    CATALOGUE_EXPLICIT void CATALOGUE_B16::AppendFormat<CATALOGUE_R, CATALOGUE_R, CATALOGUE_R>(          \
        CATALOGUE_B16::View, const CATALOGUE_R&, const CATALOGUE_R&, const CATALOGUE_R&);                \
    CATALOGUE_PREPARED(char16_t)                                                                         \
    CATALOGUE_PREPARED(char)                                                                             \
    CATALOGUE_EXPLICIT std::string platform::core::Concat<CATALOGUE_R>(const CATALOGUE_R&);              \
    CATALOGUE_EXPLICIT std::string platform::core::Concat<CATALOGUE_R, CATALOGUE_R>(const CATALOGUE_R&,  \
                                                                                    const CATALOGUE_R&); \
    CATALOGUE_EXPLICIT std::string platform::core::Concat<CATALOGUE_R, CATALOGUE_R, CATALOGUE_R>(        \
        const CATALOGUE_R&, const CATALOGUE_R&, const CATALOGUE_R&);                                     \
    CATALOGUE_JOIN_ELEMENTS(CATALOGUE_JOIN_ENTRY)
