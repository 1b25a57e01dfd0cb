// Small helpers the bodies of RefTypes' operations share: reading runs of cached delegate
// slots, enumerating a range, handing a container's boxed enumerator to the frame-loop awaiter.
// Private to the catalogue's sources.
#pragma once

#include <cstddef>
#include <utility>

#include "catalogue/DelegateHolder.h"
#include "platform/core/Containers.h"
#include "platform/tasks/EnumeratorTask.h"

namespace game::catalogue {

inline RefTypes::DelegateHolder& Holder() { return RefTypes::DelegateHolder::Instance(); }

template <SlotId First, std::size_t... I>
void ReadSlots(std::index_sequence<I...>) {
    auto& holder = Holder();
    (static_cast<void>(holder.Slot<static_cast<SlotId>(IndexOf(First) + I)>()), ...);
}
// Reads the slots from First through Last, in table order.
template <SlotId First, SlotId Last>
void ReadSlots() {
    static_assert(IndexOf(First) <= IndexOf(Last));
    ReadSlots<First>(std::make_index_sequence<IndexOf(Last) - IndexOf(First) + 1>{});
}
// Reads every slot of Group, in table order.
template <SlotGroup Group>
void ReadGroup() {
    ReadSlots<FirstOf(Group), LastOf(Group)>();
}

template <typename Range>
void Enumerate(const Range& range) {
    for (const auto& item : range) static_cast<void>(item);
}

// The awaiting task is dropped at once, which abandons it after its first step.
template <typename Range>
void AwaitItems(const Range& range) {
    static_cast<void>(platform::tasks::AwaitEnumerator(platform::core::Box(range)));
}

}  // namespace game::catalogue
