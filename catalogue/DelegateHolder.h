// RefTypes::DelegateHolder: the one process-wide object that keeps the catalogue's cached
// delegates, 203 slots of fixed shapes. A slot is named by its SlotId; the slots, their shapes
// and kinds come from the slot table (catalogue/SlotTable.h, derived in DelegateSlots.h).
//
// Each slot is empty until it is first read; the read makes the delegate, bound to the holder
// and to the slot's catalogue function, and keeps it, so every later read yields the same
// delegate. The catalogue functions ignore their arguments: one without a result does nothing,
// one with a result returns the zero value of its type, except the identity selectors (they
// return their argument), the four conditions of RefNullable (they return true) and the three
// functions of the smoke routines (they await delays on the pool, see RefTypes.h).
//
// The holder is made on the first call of Instance(); IsCreated() tells whether that happened
// without making it. Slots may be read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <tuple>
#include <type_traits>

#include "catalogue/DelegateSlots.h"
#include "catalogue/RefTypes.h"
#include "platform/pool/PoolTask.h"
#include "platform/scene/EngineEvent.h"

namespace game::catalogue {

class RefTypes::DelegateHolder final : public platform::core::Object {
public:
    static constexpr std::size_t SlotCount = std::tuple_size_v<DelegateSlots>;
    template <SlotId Id>
    using SlotType = typename std::tuple_element_t<IndexOf(Id), DelegateSlots>::Delegate;

    static DelegateHolder& Instance();
    static bool IsCreated() noexcept { return _created.load(); }

    // The delegate of slot Id, made on first use.
    template <SlotId Id>
    const SlotType<Id>& Slot() {
        std::lock_guard lock(_mutex);
        auto& slot = std::get<IndexOf(Id)>(_slots);
        if (!slot) slot = Make<Id>();
        return slot;
    }
    template <SlotId Id>
    bool IsFilled() {
        std::lock_guard lock(_mutex);
        return static_cast<bool>(std::get<IndexOf(Id)>(_slots));
    }

private:
    template <typename... S>
    static std::tuple<typename S::Delegate...> StorageOf(std::tuple<S...>*);
    using Storage = decltype(StorageOf(static_cast<DelegateSlots*>(nullptr)));

    DelegateHolder() { _created.store(true); }

    template <SlotId Id>
    SlotType<Id> Make();
    template <typename Base>
    struct Binder;

    template <typename R, typename... A>
    R Zero(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
    template <typename E>
    E Identity(E value) {
        return value;
    }
    template <typename... A>
    bool True(A...) {
        return true;
    }
    platform::pool::PoolTask<> Main1Function();
    platform::pool::PoolTask<> TestAsyncFunction();
    platform::pool::PoolTask<std::int32_t> TestAsyncValueFunction();

    static inline std::atomic<bool> _created{false};
    std::mutex _mutex;
    Storage _slots;
};

template <typename R, typename... A>
struct RefTypes::DelegateHolder::Binder<platform::core::Delegate<R(A...)>> {
    using Delegate = platform::core::Delegate<R(A...)>;
    template <SlotKind Kind>
    static Delegate Bind(platform::core::Ref<DelegateHolder> holder) {
        if constexpr (Kind == SlotKind::Zero) {
            return Delegate::template Bind<&DelegateHolder::template Zero<R, A...>>(std::move(holder));
        } else if constexpr (Kind == SlotKind::Identity) {
            return Delegate::template Bind<&DelegateHolder::template Identity<R>>(std::move(holder));
        } else if constexpr (Kind == SlotKind::True) {
            return Delegate::template Bind<&DelegateHolder::template True<A...>>(std::move(holder));
        } else if constexpr (Kind == SlotKind::Main1Function) {
            return Delegate::template Bind<&DelegateHolder::Main1Function>(std::move(holder));
        } else if constexpr (Kind == SlotKind::TestAsyncFunction) {
            return Delegate::template Bind<&DelegateHolder::TestAsyncFunction>(std::move(holder));
        } else {
            return Delegate::template Bind<&DelegateHolder::TestAsyncValueFunction>(std::move(holder));
        }
    }
};

template <typename... A>
struct RefTypes::DelegateHolder::Binder<platform::scene::EngineCallback<A...>> {
    template <SlotKind Kind>
    static platform::scene::EngineCallback<A...> Bind(platform::core::Ref<DelegateHolder> holder) {
        return Binder<platform::core::Delegate<void(A...)>>::template Bind<Kind>(std::move(holder));
    }
};

template <SlotId Id>
RefTypes::DelegateHolder::SlotType<Id> RefTypes::DelegateHolder::Make() {
    return Binder<SlotType<Id>>::template Bind<KindOf<Id>>(platform::core::Ref<DelegateHolder>(this));
}

}  // namespace game::catalogue
