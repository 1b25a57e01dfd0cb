// The collections, comparers and delegates of the catalogue: the lists of element types of
// each container, the maps, the comparers and the distinct delegate shapes of the cached
// delegates. Carried by the core library's base module (runtime.base).
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "catalogue/instantiations/StandardLibrary.h"

// The leading :: starts lookup at the global namespace, so the lists name the same types wherever
// they are expanded. The entry macros below write explicit instantiations of templates from both
// platform::core and game::catalogue, and the language accepts one only in a namespace that
// encloses its template, so they belong at global scope.
#define CATALOGUE_NS ::game::catalogue

// Element types shared by lists, sets, queues and stacks.
#define CATALOGUE_BASIC_ELEMENTS(X)                                                               \
    X(CATALOGUE_NS::ByteEnum)                                                                     \
    X(CATALOGUE_NS::IntEnum)                                                                      \
    X(std::uint8_t)                                                                               \
    X(char16_t) X(std::int16_t) X(std::uint16_t) X(std::int32_t) X(std::uint32_t) X(std::int64_t) \
        X(std::uint64_t) X(CATALOGUE_NS::Ref)

// CATALOGUE_SEQUENCES walks this list twice, once for the item enumerators and once for the
// vectors, so a type added here gets both. A type that moves here from CATALOGUE_EXTRA_ITEMS has
// to leave that list, or its enumerator is instantiated twice. The six types after the basic ones
// get no set, queue or stack.
#define CATALOGUE_COPYABLE_LIST_ELEMENTS(X) \
    CATALOGUE_BASIC_ELEMENTS(X)             \
    X(CATALOGUE_NS::Float2)                 \
    X(CATALOGUE_NS::Float3)                 \
    X(CATALOGUE_NS::Int2) X(CATALOGUE_NS::Int3) X(CATALOGUE_NS::EntryRefRef) X(CATALOGUE_NS::TupleRefRef)

// Kept apart from the copyable elements because explicitly instantiating a class template
// instantiates its members too, and the copying members of a vector do not compile for an element
// that cannot be copied.
#define CATALOGUE_TASK_LIST_ELEMENTS(X)      \
    X(CATALOGUE_NS::FrameTask<>)             \
    X(CATALOGUE_NS::FrameTask<bool>)         \
    X(CATALOGUE_NS::FrameTask<std::uint8_t>) \
    X(CATALOGUE_NS::FrameTask<std::int32_t>) X(CATALOGUE_NS::FrameTask<CATALOGUE_NS::Ref>)

// ByteWindow is queued but is no list element, so its enumerator comes from CATALOGUE_EXTRA_ITEMS
// and not from the list elements.
#define CATALOGUE_QUEUE_ELEMENTS(X) CATALOGUE_BASIC_ELEMENTS(X) X(CATALOGUE_NS::ByteWindow)

// The eleven maps, key and value.
#define CATALOGUE_MAPS(X)                                                               \
    X(CATALOGUE_NS::TupleKey6, CATALOGUE_NS::Ref)                                       \
    X(CATALOGUE_NS::TupleIntInt, std::int32_t)                                          \
    X(std::int32_t, std::uint8_t)                                                       \
    X(std::int32_t, float) X(std::int32_t, std::int32_t) X(std::int32_t, std::int64_t)  \
        X(std::int32_t, CATALOGUE_NS::Ref) X(CATALOGUE_NS::Ref, std::int32_t)           \
            X(CATALOGUE_NS::Ref, CATALOGUE_NS::Ref) X(std::uint32_t, CATALOGUE_NS::Ref) \
                X(std::uint16_t, CATALOGUE_NS::Ref)

// Comparers made from a comparison; pointer-sized unsigned is std::uint64_t or std::uint32_t.
#define CATALOGUE_COMPARISON_COMPARERS(X)                                                                 \
    X(std::uint8_t)                                                                                       \
    X(char16_t)                                                                                           \
    X(std::int16_t)                                                                                       \
    X(std::uint16_t) X(std::int32_t) X(std::uint32_t) X(std::int64_t) X(std::uint64_t) X(float) X(double) \
        X(CATALOGUE_NS::Ref) X(CATALOGUE_NS::Int2) X(CATALOGUE_NS::TupleByteByte)                         \
            X(CATALOGUE_NS::TupleByteLong) X(CATALOGUE_NS::TupleByteRef) X(CATALOGUE_NS::TupleRefRef)     \
                X(CATALOGUE_NS::FrameTask<>) X(CATALOGUE_NS::FrameTask<std::uint8_t>)                     \
                    X(CATALOGUE_NS::SocketReceiveResult)

// Default equality comparers (both lists of the catalogue together).
#define CATALOGUE_EQUALITY_COMPARERS(X)                                                             \
    X(std::uint8_t)                                                                                 \
    X(std::uint16_t)                                                                                \
    X(std::int32_t)                                                                                 \
    X(std::uint32_t) X(std::int64_t) X(std::uintptr_t) X(float) X(double) X(CATALOGUE_NS::Ref)      \
        X(CATALOGUE_NS::TupleByteByte) X(CATALOGUE_NS::TupleByteLong) X(CATALOGUE_NS::TupleByteRef) \
            X(CATALOGUE_NS::TupleIntInt) X(CATALOGUE_NS::TupleKey6) X(CATALOGUE_NS::SocketReceiveResult)

// The six types also stand in CATALOGUE_COMPARISON_COMPARERS, whose entry instantiates Comparer<T>
// itself. A type added only here would get DefaultComparer<T> without that base entry.
#define CATALOGUE_MY_COMPARERS(X) \
    X(std::uint8_t) X(std::int32_t) X(std::int64_t) X(float) X(double) X(CATALOGUE_NS::Ref)

// Takes one parameter, so the preprocessor splits a type with a comma outside parentheses into two
// arguments and rejects it. Angle brackets do not protect a comma: Foo<A, B> counts as two
// arguments. The same limit reaches whatever CATALOGUE_ITEM receives, since it passes ITEM on to
// this macro.
#define CATALOGUE_REF_OF(T) CATALOGUE_EXPLICIT class platform::core::Ref<T>;

// The enumerator of an item type as an object, and its handle.
#define CATALOGUE_ITEM(ITEM)                                                       \
    CATALOGUE_EXPLICIT class platform::core::IEnumeratorOf<ITEM>;                  \
    CATALOGUE_REF_OF(platform::core::IEnumeratorOf<ITEM>)                          \
    CATALOGUE_EXPLICIT platform::core::Ref<platform::core::IEnumerator>::Ref(      \
        const platform::core::Ref<platform::core::IEnumeratorOf<ITEM>>&) noexcept; \
    CATALOGUE_EXPLICIT platform::core::Ref<platform::core::IEnumerator>::Ref(      \
        platform::core::Ref<platform::core::IEnumeratorOf<ITEM>>&&) noexcept;
// Item types the containers enumerate beyond their element types: a queued window, the map
// keys and values that are no element type.
#define CATALOGUE_EXTRA_ITEMS(X) \
    X(CATALOGUE_NS::ByteWindow) X(CATALOGUE_NS::TupleKey6) X(CATALOGUE_NS::TupleIntInt) X(float)

// Instantiates what turns one container into an enumerator object: the walker over its
// const_iterator and the Box overload that returns it as an IEnumeratorOf<ITEM> handle.
// IEnumeratorOf<ITEM> is left to CATALOGUE_ITEM because containers share item types; std::int32_t
// comes from a vector, a set, a deque and several maps, but may be instantiated only once.
#define CATALOGUE_ENUMERABLE(CONTAINER, ITEM)                                            \
    CATALOGUE_EXPLICIT class platform::core::RangeEnumerator<CONTAINER::const_iterator>; \
    CATALOGUE_EXPLICIT platform::core::Ref<platform::core::IEnumeratorOf<ITEM>>          \
    platform::core::Box<CONTAINER>(const CONTAINER&);

// For Int3 this gives Box<std::vector<Int3>>, which returns a Ref<IEnumeratorOf<Int3>>; the
// enumerator type behind that handle comes from running CATALOGUE_ITEM over the same list.
#define CATALOGUE_LIST_ENTRY(T) \
    CATALOGUE_VECTOR(T)         \
    CATALOGUE_ENUMERABLE(std::vector<T>, T)

// Adds no CATALOGUE_ENUMERABLE, so vectors of tasks get no Box instantiation here, and the task
// types need no CATALOGUE_ITEM either.
#define CATALOGUE_TASK_LIST_ENTRY(T) CATALOGUE_VECTOR_OF_MOVABLE(T)

// Each set element is also a hash key, because CATALOGUE_HASH_KEYS starts from the same basic
// list. An element given to sets by another route would need its own place there.
#define CATALOGUE_SET_ENTRY(T) \
    CATALOGUE_SET(T)           \
    CATALOGUE_ENUMERABLE(CATALOGUE_SET_TYPE(T), T)

// The enumerator is built on std::deque<T> because std::queue exposes no iterators. The deque is
// also the default container beneath std::queue, so both are instantiated for the same T.
#define CATALOGUE_QUEUE_ENTRY(T) \
    CATALOGUE_DEQUE(T)           \
    CATALOGUE_QUEUE(T)           \
    CATALOGUE_ENUMERABLE(std::deque<T>, T)

// The map's own item, its key and value together, gets its enumerator here because it differs for
// each map, while plain keys and values rely on CATALOGUE_SEQUENCES. For std::int32_t to float,
// the map enumerates entries, the KeysOf view std::int32_t and the ValuesOf view float, whose
// enumerator is in CATALOGUE_EXTRA_ITEMS. The bool argument keeps the two views distinct types
// even when key and value types match, as in std::int32_t to std::int32_t.
#define CATALOGUE_MAP_ENTRY(K, V)                                                                         \
    CATALOGUE_MAP(K, V)                                                                                   \
    CATALOGUE_ITEM(CATALOGUE_MAP_VALUE(K, V))                                                             \
    CATALOGUE_ENUMERABLE(CATALOGUE_MAP_TYPE(K, V), CATALOGUE_MAP_VALUE(K, V))                             \
    CATALOGUE_EXPLICIT class platform::core::MapView<CATALOGUE_MAP_TYPE(K, V), true>;                     \
    CATALOGUE_EXPLICIT class platform::core::MapView<CATALOGUE_MAP_TYPE(K, V), false>;                    \
    CATALOGUE_EXPLICIT platform::core::MapView<CATALOGUE_MAP_TYPE(K, V), true> platform::core::KeysOf(    \
        const CATALOGUE_MAP_TYPE(K, V)&) noexcept;                                                        \
    CATALOGUE_EXPLICIT platform::core::MapView<CATALOGUE_MAP_TYPE(K, V), false> platform::core::ValuesOf( \
        const CATALOGUE_MAP_TYPE(K, V)&) noexcept;                                                        \
    CATALOGUE_ENUMERABLE(CATALOGUE_KEYS_TYPE(K, V), std::remove_const_t<K>)                               \
    CATALOGUE_ENUMERABLE(CATALOGUE_VALUES_TYPE(K, V), V)

// Also instantiates the comparison delegate of T, so that shape must stay out of
// CATALOGUE_DELEGATE_SHAPES. ByteEnum and IntEnum are absent from the comparison list, which is
// why their comparison shapes appear there instead; moving either one here means removing its
// shape there.
#define CATALOGUE_COMPARISON_ENTRY(T)                                                    \
    CATALOGUE_EXPLICIT class platform::core::Delegate<std::int32_t(const T&, const T&)>; \
    CATALOGUE_EXPLICIT class platform::core::Comparer<T>;                                \
    CATALOGUE_EXPLICIT struct platform::core::detail::ComparisonComparer<T>;             \
    CATALOGUE_REF_OF(platform::core::Comparer<T>)

// Equality<T> and Hasher<T> are instantiated for the same T because a hashed container needs both,
// and values that compare equal must hash equally.
#define CATALOGUE_EQUALITY_ENTRY(T)                                               \
    CATALOGUE_EXPLICIT class platform::core::EqualityComparer<T>;                 \
    CATALOGUE_EXPLICIT struct platform::core::detail::DefaultEqualityComparer<T>; \
    CATALOGUE_EXPLICIT struct platform::core::Equality<T>;                        \
    CATALOGUE_EXPLICIT struct platform::core::Hasher<T>;

// DefaultComparer<T> is instantiated only through this entry, whereas Comparer<T> comes from
// CATALOGUE_COMPARISON_ENTRY.
#define CATALOGUE_MY_COMPARER_ENTRY(T)                    \
    CATALOGUE_EXPLICIT class CATALOGUE_NS::MyComparer<T>; \
    CATALOGUE_EXPLICIT struct platform::core::detail::DefaultComparer<T>;

// Lists, sets, queues and stacks.
#define CATALOGUE_SEQUENCES()                               \
    CATALOGUE_COPYABLE_LIST_ELEMENTS(CATALOGUE_ITEM)        \
    CATALOGUE_EXTRA_ITEMS(CATALOGUE_ITEM)                   \
    CATALOGUE_COPYABLE_LIST_ELEMENTS(CATALOGUE_LIST_ENTRY)  \
    CATALOGUE_TASK_LIST_ELEMENTS(CATALOGUE_TASK_LIST_ENTRY) \
    CATALOGUE_BASIC_ELEMENTS(CATALOGUE_SET_ENTRY)           \
    CATALOGUE_QUEUE_ELEMENTS(CATALOGUE_QUEUE_ENTRY)         \
    CATALOGUE_BASIC_ELEMENTS(CATALOGUE_STACK)

// The key types of the sets and maps.
#define CATALOGUE_HASH_KEYS(X) \
    CATALOGUE_BASIC_ELEMENTS(X) X(CATALOGUE_NS::TupleKey6) X(CATALOGUE_NS::TupleIntInt)

// Needs two companions for a new map: its key type belongs in CATALOGUE_HASH_KEYS, and its key and
// value types need an enumerator from the list elements or CATALOGUE_EXTRA_ITEMS. The pair of
// types itself must be new, since a repeated pair would repeat each instantiation of the entry.
#define CATALOGUE_ALL_MAPS() CATALOGUE_MAPS(CATALOGUE_MAP_ENTRY)

// Comparers, handles and hash combination.
#define CATALOGUE_COMPARERS()                                                                               \
    CATALOGUE_COMPARISON_COMPARERS(CATALOGUE_COMPARISON_ENTRY)                                              \
    CATALOGUE_EQUALITY_COMPARERS(CATALOGUE_EQUALITY_ENTRY)                                                  \
    CATALOGUE_MY_COMPARERS(CATALOGUE_MY_COMPARER_ENTRY)                                                     \
    CATALOGUE_HASH_KEYS(CATALOGUE_HASH_KEY)                                                                 \
    CATALOGUE_REF_OF(platform::core::Object)                                                                \
    CATALOGUE_REF_OF(platform::core::IEnumerator)                                                           \
    CATALOGUE_EXPLICIT std::size_t platform::core::HashCode::Combine<CATALOGUE_NS::Ref>(                    \
        const CATALOGUE_NS::Ref&);                                                                          \
    CATALOGUE_EXPLICIT std::size_t platform::core::HashCode::Combine<std::int32_t, std::int32_t>(           \
        const std::int32_t&, const std::int32_t&);                                                          \
    CATALOGUE_EXPLICIT std::size_t platform::core::HashCode::Combine<CATALOGUE_NS::Ref, CATALOGUE_NS::Ref>( \
        const CATALOGUE_NS::Ref&, const CATALOGUE_NS::Ref&);
