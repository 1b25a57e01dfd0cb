// DelegateSlots: what the delegate holder's slots are, derived from the one slot table
// (catalogue/SlotTable.h): a name for each slot, its delegate type and kind, and the operation
// groups with their sizes and first slots.
//
// Callers name a slot by its SlotId (holder.Slot<SlotId::QuerySelectInt32>()), a run of slots by
// its first and last SlotId, and a whole operation's slots by its SlotGroup. The numbers behind
// the names are positions in DelegateSlots and mean nothing to a caller. Compile-time only.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>

#include "catalogue/SlotTable.h"

namespace game::catalogue {

// Which catalogue function a slot's delegate is bound to (see DelegateHolder.h).
enum class SlotKind { Zero, Identity, True, Main1Function, TestAsyncFunction, TestAsyncValueFunction };

template <typename D, SlotKind K>
struct Slot {
    using Delegate = D;
    static constexpr SlotKind Kind = K;
};

#define CATALOGUE_SLOT_ID(name, kind, ...) name,
#define CATALOGUE_GROUP_SLOT_IDS(group, slots) slots(CATALOGUE_SLOT_ID)
enum class SlotId : std::size_t { CATALOGUE_SLOT_GROUPS(CATALOGUE_GROUP_SLOT_IDS) };
#undef CATALOGUE_GROUP_SLOT_IDS
#undef CATALOGUE_SLOT_ID

#define CATALOGUE_GROUP_NAME(group, slots) group,
enum class SlotGroup : std::size_t { CATALOGUE_SLOT_GROUPS(CATALOGUE_GROUP_NAME) };
#undef CATALOGUE_GROUP_NAME

namespace detail {
template <typename Leading, typename... S>
using TupleAfter = std::tuple<S...>;
}  // namespace detail

// Each entry expands with a leading comma, so the list needs one type ahead of it to drop.
#define CATALOGUE_SLOT_ENTRY(name, kind, ...) , Slot<__VA_ARGS__, SlotKind::kind>
#define CATALOGUE_GROUP_SLOT_ENTRIES(group, slots) slots(CATALOGUE_SLOT_ENTRY)
using DelegateSlots = detail::TupleAfter<void CATALOGUE_SLOT_GROUPS(CATALOGUE_GROUP_SLOT_ENTRIES)>;
#undef CATALOGUE_GROUP_SLOT_ENTRIES
#undef CATALOGUE_SLOT_ENTRY

#define CATALOGUE_COUNT_SLOT(...) +1
#define CATALOGUE_GROUP_SIZE(group, slots) std::size_t{0 slots(CATALOGUE_COUNT_SLOT)},
inline constexpr std::array GroupSizes{CATALOGUE_SLOT_GROUPS(CATALOGUE_GROUP_SIZE)};
#undef CATALOGUE_GROUP_SIZE
#undef CATALOGUE_COUNT_SLOT

constexpr std::size_t IndexOf(SlotId id) noexcept { return static_cast<std::size_t>(id); }

constexpr std::size_t SizeOf(SlotGroup group) noexcept { return GroupSizes[static_cast<std::size_t>(group)]; }

constexpr SlotId FirstOf(SlotGroup group) noexcept {
    std::size_t first = 0;
    for (std::size_t g = 0; g < static_cast<std::size_t>(group); ++g) first += GroupSizes[g];
    return static_cast<SlotId>(first);
}

constexpr SlotId LastOf(SlotGroup group) noexcept {
    return static_cast<SlotId>(IndexOf(FirstOf(group)) + SizeOf(group) - 1);
}

template <SlotId Id>
inline constexpr SlotKind KindOf = std::tuple_element_t<IndexOf(Id), DelegateSlots>::Kind;

namespace detail {
constexpr bool Spans(SlotGroup group, SlotId first, std::size_t firstIndex, std::size_t size) noexcept {
    return FirstOf(group) == first && IndexOf(first) == firstIndex && SizeOf(group) == size;
}
}  // namespace detail

// The holder's layout: a slot added, dropped or moved shows here first.
static_assert(std::tuple_size_v<DelegateSlots> == 203);
static_assert(IndexOf(SlotId::WebSocketErrorOccurred) + 1 == std::tuple_size_v<DelegateSlots>);
static_assert(detail::Spans(SlotGroup::SystemTypes, SlotId::SystemCallbackByteTask, 0, 51));
static_assert(detail::Spans(SlotGroup::Queries, SlotId::QueryAggregateRef, 51, 85));
static_assert(detail::Spans(SlotGroup::Comparison, SlotId::ComparisonByteEnum, 136, 4));
static_assert(detail::Spans(SlotGroup::Funcs, SlotId::FuncTaskFromNothing, 140, 29));
static_assert(detail::Spans(SlotGroup::Predicate, SlotId::PredicateByteEnum, 169, 4));
static_assert(detail::Spans(SlotGroup::EngineCallbacks, SlotId::EngineCallbackByteEnum, 173, 18));
static_assert(detail::Spans(SlotGroup::Misc, SlotId::MiscCallbackRefRef, 191, 1));
static_assert(detail::Spans(SlotGroup::Nullable, SlotId::NullableTakeWhile, 192, 4));
static_assert(detail::Spans(SlotGroup::Smoke, SlotId::SmokeMain1, 196, 3));
static_assert(detail::Spans(SlotGroup::WebSocket, SlotId::WebSocketOpened, 199, 4));
static_assert(LastOf(SlotGroup::WebSocket) == SlotId::WebSocketErrorOccurred);

}  // namespace game::catalogue
