// RefTypes' collection, memory-view, comparer and cached-delegate entries.
#include <any>
#include <optional>
#include <span>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/RefTypesSupport.h"
#include "platform/core/Query.h"
#include "platform/scene/Graphics.h"
#include "platform/scene/Waits.h"

namespace game::catalogue {

namespace core = platform::core;

// The catalogue lists in RefSystemTypes call these macros once per entry with nothing in between,
// so each expands to a complete statement or block that carries its own ending. Without the
// semicolon, the second entry of a list would no longer parse.
#define REF_SEGMENT(T) Enumerate(core::ArraySegment<T>{});
#define REF_POOL(T) static_cast<void>(core::ArrayPool<T>::Create()->Rent(0));
#define REF_SEQUENCE(T) Enumerate(core::ReadOnlySequence<T>{});
// Create turns a comparison delegate into a comparer and Compare calls through it, so both steps
// are compiled for T. The delegate and the two operands are zero values.
#define REF_COMPARISON(T) \
    static_cast<void>(core::Comparer<T>::Create(core::Comparison<T>{})->Compare(T{}, T{}));
#define REF_EQUALITY(T) static_cast<void>(core::EqualityComparer<T>::Default());
// The braces give each map a scope of its own. Without them the second pair of the list would
// declare the name map again in the same function.
#define REF_MAP(K, V)        \
    {                        \
        core::Map<K, V> map; \
        AwaitItems(map);     \
    }
#define REF_MAP_KEYS(K, V)             \
    {                                  \
        core::Map<K, V> map;           \
        AwaitItems(core::KeysOf(map)); \
    }
#define REF_MAP_VALUES(K, V)             \
    {                                    \
        core::Map<K, V> map;             \
        AwaitItems(core::ValuesOf(map)); \
    }
#define REF_SET(T)        \
    {                     \
        core::Set<T> set; \
        AwaitItems(set);  \
    }
// Takes the equality function from a temporary set, so the set's comparer type is used without an
// element being added.
#define REF_SET_COMPARER(T) static_cast<void>(core::Set<T>{}.key_eq());
#define REF_LIST(T)         \
    {                       \
        core::List<T> list; \
        AwaitItems(list);   \
    }
// Queues and stacks pass through ItemsOf first, whereas lists, sets and maps are handed to
// AwaitItems directly.
#define REF_QUEUE(T)                      \
    {                                     \
        core::Queue<T> queue;             \
        AwaitItems(core::ItemsOf(queue)); \
    }
#define REF_STACK(T)                      \
    {                                     \
        core::Stack<T> stack;             \
        AwaitItems(core::ItemsOf(stack)); \
    }
#define REF_WINDOW(T) Enumerate(core::Memory<T>::Empty().Span());
#define REF_READ_ONLY_WINDOW(T) Enumerate(core::ReadOnlyMemory<T>::Empty().Span());
#define REF_READ_ONLY_SPAN(T) Enumerate(std::span<const T>{});
#define REF_SPAN(T) Enumerate(std::span<T>{});

// Slots are read in runs placed between the container entries. A run is named by its two end
// slots, so a slot inserted between them in the table is picked up without a change here, while
// one placed outside the ends is not.
void RefTypes::RefSystemTypes() {
    ReadSlots<SlotId::SystemCallbackByteTask, SlotId::SystemCallbackRefRefRef>();
    CATALOGUE_SEGMENT_ELEMENTS(REF_SEGMENT)
    REF_POOL(std::uint8_t)
    REF_POOL(char16_t)
    REF_POOL(std::uint16_t)
    REF_POOL(std::int32_t)
    REF_POOL(std::int32_t)
    REF_POOL(Ref)
    CATALOGUE_SEQUENCE_ELEMENTS(REF_SEQUENCE)
    CATALOGUE_COMPARISON_COMPARERS(REF_COMPARISON)
    CATALOGUE_MAPS(REF_MAP)
    CATALOGUE_MAPS(REF_MAP_KEYS)
    CATALOGUE_MAPS(REF_MAP_VALUES)
    CATALOGUE_EQUALITY_COMPARERS(REF_EQUALITY)
    CATALOGUE_BASIC_ELEMENTS(REF_SET)
    CATALOGUE_BASIC_ELEMENTS(REF_SET_COMPARER)
    CATALOGUE_COPYABLE_LIST_ELEMENTS(REF_LIST)
    CATALOGUE_TASK_LIST_ELEMENTS(REF_LIST)
    CATALOGUE_QUEUE_ELEMENTS(REF_QUEUE)
    CATALOGUE_BASIC_ELEMENTS(REF_STACK)
    ReadSlots<SlotId::SystemByteFromNothing, SlotId::SystemRefFromRefRef>();
    CATALOGUE_WINDOW_ELEMENTS(REF_WINDOW)
    ReadSlots<SlotId::SystemPredicateByteTask, SlotId::SystemPredicateUInt16>();
    CATALOGUE_VIEW_ELEMENTS(REF_READ_ONLY_WINDOW)
    CATALOGUE_VIEW_ELEMENTS(REF_READ_ONLY_SPAN)
    CATALOGUE_VIEW_ELEMENTS(REF_SPAN)
}

// Covers both ways to reverse: Reverse takes an empty array and its result is dropped, while
// ReverseInPlace changes its argument and so gets a named, non-const vector.
void RefTypes::RefArray() {
    static_cast<void>(core::query::Reverse<std::int32_t>(core::EmptyArray<std::int32_t>()));
    static_cast<void>(core::query::Reverse<std::uint8_t>(core::EmptyArray<std::uint8_t>()));
    static_cast<void>(core::query::Reverse<Ref>(core::EmptyArray<Ref>()));
    std::vector<std::int32_t> integers;
    core::query::ReverseInPlace<std::int32_t>(integers);
    std::vector<std::uint8_t> bytes;
    core::query::ReverseInPlace<std::uint8_t>(bytes);
    std::vector<Ref> references;
    core::query::ReverseInPlace<Ref>(references);
}

// ReadGroup needs only the group, because DelegateSlots.h derives its ends: this one starts at 136
// and has 4 slots, so its last is 136 + 4 - 1 = 139.
void RefTypes::Comparison() { ReadGroup<SlotGroup::Comparison>(); }

void RefTypes::Funcs() { ReadGroup<SlotGroup::Funcs>(); }

void RefTypes::Predicate() { ReadGroup<SlotGroup::Predicate>(); }

// The Misc group holds a single slot, so its first and last are both 191. The calls after it cover
// Combine with one and with two arguments, which are separate instantiations.
void RefTypes::RefMisc() {
    ReadGroup<SlotGroup::Misc>();
    static_cast<void>(core::CreateInstance<Ref>());
    static_cast<void>(core::HashCode::Combine(Ref{}));
    static_cast<void>(core::HashCode::Combine(std::int32_t{}, std::int32_t{}));
    static_cast<void>(core::HashCode::Combine(Ref{}, Ref{}));
    platform::scene::GraphicsHolder graphics(nullptr);
    static_cast<void>(graphics.GetMeshFactory<platform::scene::RectMesh>());
}

// Ends in a comma because the entries become the elements of one braced list; C++ allows the comma
// left after the last.
#define REF_MY_COMPARER(T) Ref(new MyComparer<T>()),
#define REF_MY_COMPARE(T) static_cast<void>(MyComparer<T>().Compare(T{}, T{}));
#define REF_DEFAULT_ORDER(T) static_cast<void>(core::Comparer<T>::Default().Compare(T{}, T{}));

void RefTypes::RefComparers() {
    const Refs comparers{CATALOGUE_MY_COMPARERS(REF_MY_COMPARER)};
    static_cast<void>(comparers);
    // Each comparison uses a new temporary MyComparer, so nothing carries over between passes. A
    // template is instantiated once per type, so the number of passes does not change what is
    // compiled.
    for (int pass = 0; pass < 2; ++pass) {
        CATALOGUE_MY_COMPARERS(REF_MY_COMPARE)
    }
    CATALOGUE_MY_COMPARERS(REF_DEFAULT_ORDER)
    CATALOGUE_MY_COMPARERS(REF_EQUALITY)
}

// Takes an optional through a type-erased box and back, then chains query operators and constructs
// the wait types with delegates from the cached slots.
void RefTypes::RefNullable() {
    const std::optional<std::int32_t> five = 5;
    // The box holds the optional itself, not its number, so the cast below must name the optional
    // type; asking for std::int32_t would throw std::bad_any_cast. Here five comes back as 5, so
    // value_or(7) yields 5, which is wrapped in an optional again.
    const std::any boxed = five;
    const auto unboxed = std::any_cast<std::optional<std::int32_t>>(boxed);
    const std::optional<std::int32_t> value = unboxed.value_or(7);
    static_cast<void>(value);

    auto& holder = Holder();
    const auto range = core::query::Range(0, 1);
    const auto reversed = core::query::Reverse<std::int32_t>(range);
    static_cast<void>(core::query::First<std::int32_t>(reversed));
    // The operators are chained: the elements taken feed Skip, and what Skip leaves feeds All.
    // Each result is a named local, which keeps it alive while the next operator uses it.
    const auto taken = core::query::TakeWhile<std::int32_t>(range, holder.Slot<SlotId::NullableTakeWhile>());
    const auto rest = core::query::Skip<std::int32_t>(taken, 1);
    static_cast<void>(core::query::All<std::int32_t>(rest, holder.Slot<SlotId::NullableAll>()));

    static_cast<void>(platform::scene::WaitScaledSeconds{1});
    static_cast<void>(platform::scene::WaitRealSeconds{1});
    static_cast<void>(platform::scene::WaitFixedStep{});
    static_cast<void>(platform::scene::WaitFrameEnd{});
    static_cast<void>(platform::scene::WaitWhile{holder.Slot<SlotId::NullableWaitWhile>()});
    static_cast<void>(platform::scene::WaitUntil{holder.Slot<SlotId::NullableWaitUntil>()});
}

}  // namespace game::catalogue
