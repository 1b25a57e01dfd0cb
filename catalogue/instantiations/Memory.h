// The memory views of the catalogue: spans, read-only spans, memory windows, array segments,
// segment sequences, array pools and the shared empty arrays. Carried by the low-level memory
// module (Core.RawMemory).
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "catalogue/instantiations/StandardLibrary.h"
#include "platform/core/Query.h"

// Crosses lists of element types with entry macros to produce the instantiations of the memory
// views. CATALOGUE_MEMORY() passes an entry macro's name to a list, which calls it once per
// element type; the name arrives intact because a function-like macro is not expanded without
// parentheses. The lists are independent, so adding a type to one family leaves the others
// unchanged.
#define CATALOGUE_NS ::game::catalogue

// The widest list: the element types of the segment, pool, sequence, window and empty-array lists
// all occur here too.
#define CATALOGUE_VIEW_ELEMENTS(X) \
    X(std::uint8_t)                \
    X(char16_t)                    \
    X(std::int16_t)                \
    X(std::uint16_t) X(std::int32_t) X(std::uint32_t) X(std::int64_t) X(std::uint64_t) X(CATALOGUE_NS::Ref)
#define CATALOGUE_SEGMENT_ELEMENTS(X) \
    X(std::uint8_t)                   \
    X(char16_t)                       \
    X(std::int16_t) X(std::uint16_t) X(std::int32_t) X(std::uint32_t) X(std::int64_t) X(CATALOGUE_NS::Ref)
#define CATALOGUE_POOL_ELEMENTS(X) \
    X(std::uint8_t) X(char16_t) X(std::uint16_t) X(std::int32_t) X(CATALOGUE_NS::Ref)
#define CATALOGUE_SEQUENCE_ELEMENTS(X) X(std::uint8_t) X(char16_t) X(CATALOGUE_NS::Ref)
#define CATALOGUE_WINDOW_ELEMENTS(X) X(std::uint8_t) X(char16_t) X(CATALOGUE_NS::Ref)
#define CATALOGUE_EMPTY_ARRAY_ELEMENTS(X) X(std::uint8_t) X(std::int32_t) X(CATALOGUE_NS::Ref)

// Spans, read-only spans and read-only windows (and the window base of every view).
#define CATALOGUE_VIEW_ENTRY(T)                                 \
    CATALOGUE_SPAN(T)                                           \
    CATALOGUE_SPAN(const T)                                     \
    CATALOGUE_EXPLICIT class platform::core::detail::Window<T>; \
    CATALOGUE_EXPLICIT class platform::core::ReadOnlyMemory<T>;
#define CATALOGUE_SEGMENT_ENTRY(T) CATALOGUE_EXPLICIT class platform::core::ArraySegment<T>;
#define CATALOGUE_POOL_ENTRY(T)                            \
    CATALOGUE_EXPLICIT class platform::core::ArrayPool<T>; \
    CATALOGUE_EXPLICIT class platform::core::Ref<platform::core::ArrayPool<T>>;
// The vector stores ReadOnlyMemory<T>, whose own class entry comes from CATALOGUE_VIEW_ENTRY, so a
// type added to the sequence list belongs in the view list as well.
#define CATALOGUE_SEQUENCE_ENTRY(T)                               \
    CATALOGUE_EXPLICIT class platform::core::ReadOnlySequence<T>; \
    CATALOGUE_VECTOR(platform::core::ReadOnlyMemory<T>)
#define CATALOGUE_WINDOW_ENTRY(T) CATALOGUE_EXPLICIT class platform::core::Memory<T>;
#define CATALOGUE_EMPTY_ARRAY_ENTRY(T)                                                 \
    CATALOGUE_EXPLICIT const std::vector<T>& platform::core::EmptyArray<T>() noexcept; \
    CATALOGUE_EXPLICIT void platform::core::query::ReverseInPlace<T>(std::span<T>) noexcept;

// An explicit instantiation definition may occur once in a program, so no type may be repeated
// within a list.
#define CATALOGUE_MEMORY()                                \
    CATALOGUE_VIEW_ELEMENTS(CATALOGUE_VIEW_ENTRY)         \
    CATALOGUE_SEGMENT_ELEMENTS(CATALOGUE_SEGMENT_ENTRY)   \
    CATALOGUE_POOL_ELEMENTS(CATALOGUE_POOL_ENTRY)         \
    CATALOGUE_SEQUENCE_ELEMENTS(CATALOGUE_SEQUENCE_ENTRY) \
    CATALOGUE_WINDOW_ELEMENTS(CATALOGUE_WINDOW_ENTRY)     \
    CATALOGUE_EMPTY_ARRAY_ELEMENTS(CATALOGUE_EMPTY_ARRAY_ENTRY)
