// The query operators of the catalogue over its six element types, the reversals of the
// shared empty arrays and the integer range chain. Carried by the core library's extension
// module (Core.Query).
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "catalogue/instantiations/StandardLibrary.h"
#include "platform/core/Query.h"

// Instantiates the query operators, which read a std::span<const E> and return a value, a List or
// a Map. A vector enters through the span constructor entry, an operator reads the span, and
// sequence results come back as a List by value. CATALOGUE_QUERIES() applies a common set of
// operators to six element types, then adds narrower sets for ordering, keys and minimum, and
// finally single entries for particular types. The narrower lists are cut so that no instantiation
// is named twice, which would be an error where the entries are definitions.
#define CATALOGUE_NS ::game::catalogue
// Written without a leading ::, since it stands after return types such as
// platform::core::List<E>, which would otherwise swallow the colons as part of their own name.
#define CATALOGUE_Q platform::core::query
// The const element type means the operators cannot write to their source through the span.
// Entries must use this exact parameter type, because an explicit instantiation is matched against
// the template's signature without conversions.
#define CATALOGUE_SPAN_OF(E) std::span<const E>

// Types reach the entry macros as single arguments, so an element type with a comma in its
// spelling needs an alias. EntryIntInt and EntryIntRef pass as one argument each, where a pair
// written out in full would be split at its comma.
#define CATALOGUE_QUERY_ELEMENTS(X) \
    X(std::int32_t)                 \
    X(CATALOGUE_NS::Ref)            \
    X(CATALOGUE_NS::ByteEnum)       \
    X(CATALOGUE_NS::IntEnum) X(CATALOGUE_NS::EntryIntInt) X(CATALOGUE_NS::EntryIntRef)
// The element types whose column lists reverse, identity order and joining.
#define CATALOGUE_SCALAR_QUERY_ELEMENTS(X) \
    X(std::int32_t) X(CATALOGUE_NS::Ref) X(CATALOGUE_NS::ByteEnum) X(CATALOGUE_NS::IntEnum)
// The element types whose column lists the operators with an E -> 32-bit key or selector.
#define CATALOGUE_KEYED_QUERY_ELEMENTS(X) \
    X(CATALOGUE_NS::Ref)                  \
    X(CATALOGUE_NS::ByteEnum)             \
    X(CATALOGUE_NS::IntEnum) X(CATALOGUE_NS::EntryIntInt) X(CATALOGUE_NS::EntryIntRef)
// Minimum without a selector has a non-generic form for 32-bit signed.
#define CATALOGUE_GENERIC_MIN_ELEMENTS(X) \
    X(CATALOGUE_NS::Ref)                  \
    X(CATALOGUE_NS::ByteEnum)             \
    X(CATALOGUE_NS::IntEnum) X(CATALOGUE_NS::EntryIntInt) X(CATALOGUE_NS::EntryIntRef)

// Overloads that share a name, such as the two forms of Any, Count, First and Where, are separate
// instantiations, so each has its own line. The second Where differs in its delegate, which
// receives a std::int32_t beside the element. Min and Sum here go through a selector: for
// ByteEnum, Sum takes a Delegate<std::int32_t(ByteEnum)> and returns a std::int32_t, whatever the
// element type. First, FirstOrDefault and Last return E by value, so the result is no reference
// into the span.
#define CATALOGUE_QUERY_ENTRY(E)                                                                             \
    CATALOGUE_EXPLICIT bool CATALOGUE_Q::All<E>(CATALOGUE_SPAN_OF(E), platform::core::Predicate<E>);         \
    CATALOGUE_EXPLICIT bool CATALOGUE_Q::Any<E>(CATALOGUE_SPAN_OF(E)) noexcept;                              \
    CATALOGUE_EXPLICIT bool CATALOGUE_Q::Any<E>(CATALOGUE_SPAN_OF(E), platform::core::Predicate<E>);         \
    CATALOGUE_EXPLICIT bool CATALOGUE_Q::Contains<E>(CATALOGUE_SPAN_OF(E), const E&);                        \
    CATALOGUE_EXPLICIT std::int32_t CATALOGUE_Q::Count<E>(CATALOGUE_SPAN_OF(E)) noexcept;                    \
    CATALOGUE_EXPLICIT std::int32_t CATALOGUE_Q::Count<E>(CATALOGUE_SPAN_OF(E),                              \
                                                          platform::core::Predicate<E>);                     \
    CATALOGUE_EXPLICIT E CATALOGUE_Q::First<E>(CATALOGUE_SPAN_OF(E));                                        \
    CATALOGUE_EXPLICIT E CATALOGUE_Q::First<E>(CATALOGUE_SPAN_OF(E), platform::core::Predicate<E>);          \
    CATALOGUE_EXPLICIT E CATALOGUE_Q::FirstOrDefault<E>(CATALOGUE_SPAN_OF(E));                               \
    CATALOGUE_EXPLICIT E CATALOGUE_Q::FirstOrDefault<E>(CATALOGUE_SPAN_OF(E), platform::core::Predicate<E>); \
    CATALOGUE_EXPLICIT E CATALOGUE_Q::Last<E>(CATALOGUE_SPAN_OF(E));                                         \
    CATALOGUE_EXPLICIT E CATALOGUE_Q::Last<E>(CATALOGUE_SPAN_OF(E), platform::core::Predicate<E>);           \
    CATALOGUE_EXPLICIT std::int32_t CATALOGUE_Q::Min<E>(CATALOGUE_SPAN_OF(E),                                \
                                                        platform::core::Delegate<std::int32_t(E)>);          \
    CATALOGUE_EXPLICIT platform::core::List<E> CATALOGUE_Q::Select<E, E>(CATALOGUE_SPAN_OF(E),               \
                                                                         platform::core::Delegate<E(E)>);    \
    CATALOGUE_EXPLICIT std::int32_t CATALOGUE_Q::Sum<E>(CATALOGUE_SPAN_OF(E),                                \
                                                        platform::core::Delegate<std::int32_t(E)>);          \
    CATALOGUE_EXPLICIT platform::core::List<E> CATALOGUE_Q::ToList<E>(CATALOGUE_SPAN_OF(E));                 \
    CATALOGUE_EXPLICIT platform::core::List<E> CATALOGUE_Q::Where<E>(CATALOGUE_SPAN_OF(E),                   \
                                                                     platform::core::Predicate<E>);          \
    CATALOGUE_EXPLICIT platform::core::List<E> CATALOGUE_Q::Where<E>(                                        \
        CATALOGUE_SPAN_OF(E), platform::core::Delegate<bool(E, std::int32_t)>);

// OrderBy<E, E> uses the element type as its own key type, so its delegate maps E to E. The two
// Entry types are absent from the scalar list and therefore get neither this ordering nor Reverse.
#define CATALOGUE_SCALAR_QUERY_ENTRY(E)                                                         \
    CATALOGUE_EXPLICIT platform::core::List<E> CATALOGUE_Q::Reverse<E>(CATALOGUE_SPAN_OF(E));   \
    CATALOGUE_EXPLICIT platform::core::List<E> CATALOGUE_Q::OrderBy<E, E>(CATALOGUE_SPAN_OF(E), \
                                                                          platform::core::Delegate<E(E)>);

// std::int32_t is left out of the keyed list because its instantiations exist already. With E =
// std::int32_t, OrderBy<E, std::int32_t> would be the OrderBy<E, E> of
// CATALOGUE_SCALAR_QUERY_ENTRY, and Select<E, std::int32_t> would be the Select<E, E> of
// CATALOGUE_QUERY_ENTRY.
#define CATALOGUE_KEYED_QUERY_ENTRY(E)                                                          \
    CATALOGUE_EXPLICIT platform::core::List<E> CATALOGUE_Q::OrderBy<E, std::int32_t>(           \
        CATALOGUE_SPAN_OF(E), platform::core::Delegate<std::int32_t(E)>);                       \
    CATALOGUE_EXPLICIT platform::core::List<std::int32_t> CATALOGUE_Q::Select<E, std::int32_t>( \
        CATALOGUE_SPAN_OF(E), platform::core::Delegate<std::int32_t(E)>);

// Returns the element type itself, unlike the Min<E> in CATALOGUE_QUERY_ENTRY, which takes a
// selector and returns std::int32_t. Both are named Min<E>, and the parameter list alone separates
// them.
#define CATALOGUE_GENERIC_MIN_ENTRY(E) CATALOGUE_EXPLICIT E CATALOGUE_Q::Min<E>(CATALOGUE_SPAN_OF(E));

// The spans of the element types that the memory views do not have.
#define CATALOGUE_QUERY_ONLY_SPANS(X) \
    X(CATALOGUE_NS::ByteEnum)         \
    X(CATALOGUE_NS::IntEnum) X(CATALOGUE_NS::EntryIntInt) X(CATALOGUE_NS::EntryIntRef)
// Adapts CATALOGUE_SPAN to a list of plain element types by adding the const. IntEnum becomes
// std::span<const IntEnum> and its iterator; no mutable span is produced, as the query operators
// do not take one.
#define CATALOGUE_CONST_SPAN(E) CATALOGUE_SPAN(const E)
// A query source made from a list.
#define CATALOGUE_SPAN_OF_LIST(E) CATALOGUE_EXPLICIT std::span<const E>::span(const std::vector<E>&);

// The span classes of std::int32_t and Ref are absent here because CATALOGUE_VIEW_ENTRY names
// them, while the constructor from a vector is listed for all six types: it is a member template,
// which a class instantiation does not cover. Aggregate<Ref> folds the elements alone, and
// Aggregate<Ref, Ref> takes a starting Ref as well. ToMap's template arguments run source, key,
// value: with two, the Ref elements become the map's values; with three, a second delegate
// supplies them. Reverse<std::uint8_t> is written singly because bytes are not among the six query
// element types.
#define CATALOGUE_QUERIES()                                                                                  \
    CATALOGUE_QUERY_ONLY_SPANS(CATALOGUE_CONST_SPAN)                                                         \
    CATALOGUE_QUERY_ELEMENTS(CATALOGUE_SPAN_OF_LIST)                                                         \
    CATALOGUE_QUERY_ELEMENTS(CATALOGUE_QUERY_ENTRY)                                                          \
    CATALOGUE_SCALAR_QUERY_ELEMENTS(CATALOGUE_SCALAR_QUERY_ENTRY)                                            \
    CATALOGUE_KEYED_QUERY_ELEMENTS(CATALOGUE_KEYED_QUERY_ENTRY)                                              \
    CATALOGUE_GENERIC_MIN_ELEMENTS(CATALOGUE_GENERIC_MIN_ENTRY)                                              \
    CATALOGUE_VECTOR(CATALOGUE_NS::EntryIntInt)                                                              \
    CATALOGUE_VECTOR(CATALOGUE_NS::EntryIntRef)                                                              \
    CATALOGUE_EXPLICIT CATALOGUE_NS::Ref CATALOGUE_Q::Aggregate<CATALOGUE_NS::Ref>(                          \
        CATALOGUE_SPAN_OF(CATALOGUE_NS::Ref),                                                                \
        platform::core::Delegate<CATALOGUE_NS::Ref(CATALOGUE_NS::Ref, CATALOGUE_NS::Ref)>);                  \
    CATALOGUE_EXPLICIT CATALOGUE_NS::Ref CATALOGUE_Q::Aggregate<CATALOGUE_NS::Ref, CATALOGUE_NS::Ref>(       \
        CATALOGUE_SPAN_OF(CATALOGUE_NS::Ref), CATALOGUE_NS::Ref,                                             \
        platform::core::Delegate<CATALOGUE_NS::Ref(CATALOGUE_NS::Ref, CATALOGUE_NS::Ref)>);                  \
    CATALOGUE_EXPLICIT platform::core::Map<std::int32_t, CATALOGUE_NS::Ref>                                  \
        CATALOGUE_Q::ToMap<CATALOGUE_NS::Ref, std::int32_t>(                                                 \
            CATALOGUE_SPAN_OF(CATALOGUE_NS::Ref),                                                            \
            platform::core::Delegate<std::int32_t(CATALOGUE_NS::Ref)>);                                      \
    CATALOGUE_EXPLICIT platform::core::Map<std::int32_t, std::int32_t>                                       \
        CATALOGUE_Q::ToMap<CATALOGUE_NS::Ref, std::int32_t, std::int32_t>(                                   \
            CATALOGUE_SPAN_OF(CATALOGUE_NS::Ref), platform::core::Delegate<std::int32_t(CATALOGUE_NS::Ref)>, \
            platform::core::Delegate<std::int32_t(CATALOGUE_NS::Ref)>);                                      \
    CATALOGUE_EXPLICIT platform::core::List<std::uint8_t> CATALOGUE_Q::Reverse<std::uint8_t>(                \
        CATALOGUE_SPAN_OF(std::uint8_t));                                                                    \
    CATALOGUE_EXPLICIT platform::core::List<std::int32_t> CATALOGUE_Q::TakeWhile<std::int32_t>(              \
        CATALOGUE_SPAN_OF(std::int32_t), platform::core::Predicate<std::int32_t>);                           \
    CATALOGUE_EXPLICIT platform::core::List<std::int32_t> CATALOGUE_Q::Skip<std::int32_t>(                   \
        CATALOGUE_SPAN_OF(std::int32_t), std::int32_t);
