// RefTypes::DelegateHolder: the one process-wide object that keeps the catalogue's cached
// delegates, 203 slots of fixed shapes.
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

#include "catalogue/RefTypes.h"
#include "platform/pool/PoolTask.h"
#include "platform/scene/EngineEvent.h"
#include "platform/tasks/FireAndForget.h"
#include "platform/websocket/WebSocketClient.h"

namespace game::launcher {

namespace catalogue {

enum class SlotKind { Zero, Identity, True, Main1Function, TestAsyncFunction, TestAsyncValueFunction };

template <typename D, SlotKind K>
struct Slot {
    using Delegate = D;
    static constexpr SlotKind Kind = K;
};

using platform::scene::EngineCallback;

// The slots in order; the comments name the operation that reads them.
using DelegateSlots = std::tuple<
    // RefSystemTypes
    Slot<Delegate<void(FrameTask<std::uint8_t>)>, SlotKind::Zero>,
    Slot<Delegate<void(FrameTask<>)>, SlotKind::Zero>, Slot<Delegate<void(ByteWindow)>, SlotKind::Zero>,
    Slot<Delegate<void(TupleRefRef)>, SlotKind::Zero>, Slot<Delegate<void(Int2)>, SlotKind::Zero>,
    Slot<Delegate<void(Float3)>, SlotKind::Zero>,
    Slot<Delegate<void(std::uint8_t, std::uint8_t)>, SlotKind::Zero>,
    Slot<Delegate<void(std::uint8_t)>, SlotKind::Zero>, Slot<Delegate<void(float)>, SlotKind::Zero>,
    Slot<Delegate<void(std::int32_t, std::uint8_t)>, SlotKind::Zero>,
    Slot<Delegate<void(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<void(std::int32_t, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<void(std::int32_t, std::int32_t, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<void(std::int64_t, std::int64_t)>, SlotKind::Zero>,
    Slot<Delegate<void(Ref, std::int32_t)>, SlotKind::Zero>, Slot<Delegate<void(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<void(IntEnum)>, SlotKind::Zero>, Slot<Delegate<void(AnimationState)>, SlotKind::Zero>,
    Slot<Delegate<void(Float3)>, SlotKind::Zero>, Slot<Delegate<void(Ref)>, SlotKind::Zero>,
    Slot<Delegate<void(Ref, Ref)>, SlotKind::Zero>, Slot<Delegate<void(Ref, Ref, Ref)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t()>, SlotKind::Zero>, Slot<Delegate<char16_t()>, SlotKind::Zero>,
    Slot<Delegate<std::int16_t()>, SlotKind::Zero>, Slot<Delegate<std::int32_t()>, SlotKind::Zero>,
    Slot<Delegate<std::int64_t()>, SlotKind::Zero>, Slot<Delegate<Ref()>, SlotKind::Zero>,
    Slot<Delegate<std::uint16_t()>, SlotKind::Zero>, Slot<Delegate<std::uint32_t()>, SlotKind::Zero>,
    Slot<Delegate<std::uint64_t()>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(std::uint8_t)>, SlotKind::Zero>,
    Slot<Delegate<double(double)>, SlotKind::Zero>, Slot<Delegate<float(float)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int64_t(std::int64_t)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(Ref)>, SlotKind::Zero>, Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>,
    Slot<Delegate<Ref(Ref)>, SlotKind::Zero>, Slot<Delegate<Ref(Ref, Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(FrameTask<std::uint8_t>)>, SlotKind::Zero>,
    Slot<Delegate<bool(FrameTask<>)>, SlotKind::Zero>, Slot<Delegate<bool(TupleRefRef)>, SlotKind::Zero>,
    Slot<Delegate<bool(Int2)>, SlotKind::Zero>, Slot<Delegate<bool(float)>, SlotKind::Zero>,
    Slot<Delegate<bool(bool)>, SlotKind::Zero>, Slot<Delegate<bool(std::uint8_t)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::uint16_t)>, SlotKind::Zero>,
    // RefQueries
    Slot<Delegate<Ref(Ref, Ref)>, SlotKind::Zero>, Slot<Delegate<Ref(Ref, Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntInt)>, SlotKind::Zero>, Slot<Delegate<bool(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntInt)>, SlotKind::Zero>, Slot<Delegate<bool(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntInt)>, SlotKind::Zero>, Slot<Delegate<bool(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntInt)>, SlotKind::Zero>, Slot<Delegate<bool(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntInt)>, SlotKind::Zero>, Slot<Delegate<bool(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntInt)>, SlotKind::Zero>, Slot<Delegate<bool(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>, Slot<Delegate<std::int32_t(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntInt)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(std::int32_t)>, SlotKind::Identity>,
    Slot<Delegate<Ref(Ref)>, SlotKind::Identity>, Slot<Delegate<ByteEnum(ByteEnum)>, SlotKind::Identity>,
    Slot<Delegate<IntEnum(IntEnum)>, SlotKind::Identity>, Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntInt)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(std::int32_t)>, SlotKind::Identity>,
    Slot<Delegate<Ref(Ref)>, SlotKind::Identity>, Slot<Delegate<ByteEnum(ByteEnum)>, SlotKind::Identity>,
    Slot<Delegate<IntEnum(IntEnum)>, SlotKind::Identity>,
    Slot<Delegate<EntryIntInt(EntryIntInt)>, SlotKind::Identity>,
    Slot<Delegate<EntryIntRef(EntryIntRef)>, SlotKind::Identity>,
    Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>, Slot<Delegate<std::int32_t(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntInt)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>, Slot<Delegate<std::int32_t(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntInt)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>, Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>, Slot<Delegate<bool(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<bool(Ref)>, SlotKind::Zero>, Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>, Slot<Delegate<bool(EntryIntInt)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntRef)>, SlotKind::Zero>,
    Slot<Delegate<bool(std::int32_t, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<bool(Ref, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<bool(ByteEnum, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<bool(IntEnum, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntInt, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryIntRef, std::int32_t)>, SlotKind::Zero>,
    // Comparison
    Slot<Delegate<std::int32_t(const ByteEnum&, const ByteEnum&)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(const IntEnum&, const IntEnum&)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(const std::int32_t&, const std::int32_t&)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(const Ref&, const Ref&)>, SlotKind::Zero>,
    // Funcs
    Slot<Delegate<FrameTask<>()>, SlotKind::Zero>,
    Slot<Delegate<platform::tasks::FireAndForget()>, SlotKind::Zero>,
    Slot<Delegate<IntEnum(IntEnum)>, SlotKind::Zero>, Slot<Delegate<std::uint8_t(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(IntEnum)>, SlotKind::Zero>, Slot<Delegate<Ref(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<ByteEnum(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<Ref(ByteEnum)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(std::uint8_t)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t()>, SlotKind::Zero>, Slot<Delegate<std::int32_t(EntryIntInt)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(EntryIntRef)>, SlotKind::Zero>, Slot<Delegate<double(double)>, SlotKind::Zero>,
    Slot<Delegate<std::int16_t()>, SlotKind::Zero>, Slot<Delegate<FrameTask<>(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t()>, SlotKind::Zero>,
    Slot<Delegate<std::int64_t(std::int64_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int64_t()>, SlotKind::Zero>, Slot<Delegate<FrameTask<>(Ref)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(Ref)>, SlotKind::Zero>,
    Slot<Delegate<std::uint8_t(Ref, std::int32_t)>, SlotKind::Zero>,
    Slot<Delegate<std::int32_t(Ref)>, SlotKind::Zero>, Slot<Delegate<Ref(Ref, Ref)>, SlotKind::Zero>,
    Slot<Delegate<Ref(Ref)>, SlotKind::Zero>, Slot<Delegate<Ref()>, SlotKind::Zero>,
    Slot<Delegate<float(float)>, SlotKind::Zero>,
    // Predicate
    Slot<Delegate<bool(ByteEnum)>, SlotKind::Zero>, Slot<Delegate<bool(IntEnum)>, SlotKind::Zero>,
    Slot<Delegate<bool(EntryRefRef)>, SlotKind::Zero>, Slot<Delegate<bool(Ref)>, SlotKind::Zero>,
    // EngineCallbacks
    Slot<EngineCallback<ByteEnum>, SlotKind::Zero>, Slot<EngineCallback<IntEnum>, SlotKind::Zero>,
    Slot<EngineCallback<std::uint8_t, Ref>, SlotKind::Zero>,
    Slot<EngineCallback<std::uint8_t>, SlotKind::Zero>, Slot<EngineCallback<double>, SlotKind::Zero>,
    Slot<EngineCallback<std::int32_t, std::uint8_t>, SlotKind::Zero>,
    Slot<EngineCallback<std::int32_t, std::int32_t, std::int32_t>, SlotKind::Zero>,
    Slot<EngineCallback<std::int32_t>, SlotKind::Zero>, Slot<EngineCallback<std::int64_t>, SlotKind::Zero>,
    Slot<EngineCallback<Ref, IntEnum>, SlotKind::Zero>, Slot<EngineCallback<Ref, double>, SlotKind::Zero>,
    Slot<EngineCallback<Ref, std::int32_t, std::int32_t>, SlotKind::Zero>,
    Slot<EngineCallback<Ref, std::int32_t>, SlotKind::Zero>, Slot<EngineCallback<Ref, Ref>, SlotKind::Zero>,
    Slot<EngineCallback<Ref, AnimationState>, SlotKind::Zero>, Slot<EngineCallback<Ref>, SlotKind::Zero>,
    Slot<EngineCallback<float>, SlotKind::Zero>, Slot<EngineCallback<Int3>, SlotKind::Zero>,
    // RefMisc
    Slot<Delegate<void(Ref, Ref)>, SlotKind::Zero>,
    // RefNullable
    Slot<Delegate<bool(std::int32_t)>, SlotKind::True>, Slot<Delegate<bool(std::int32_t)>, SlotKind::True>,
    Slot<Delegate<bool()>, SlotKind::True>, Slot<Delegate<bool()>, SlotKind::True>,
    // Smoke
    Slot<Delegate<platform::pool::PoolTask<>()>, SlotKind::Main1Function>,
    Slot<Delegate<platform::pool::PoolTask<>()>, SlotKind::TestAsyncFunction>,
    Slot<Delegate<platform::pool::PoolTask<std::int32_t>()>, SlotKind::TestAsyncValueFunction>,
    // WebSocketRef
    Slot<Delegate<void(Ref, platform::websocket::OpenEventArgs)>, SlotKind::Zero>,
    Slot<Delegate<void(Ref, platform::websocket::CloseEventArgs)>, SlotKind::Zero>,
    Slot<Delegate<void(Ref, platform::websocket::MessageEventArgs)>, SlotKind::Zero>,
    Slot<Delegate<void(Ref, platform::websocket::ErrorEventArgs)>, SlotKind::Zero>>;

// The first slot of each operation's cached delegates.
struct SlotBase {
    static constexpr std::size_t SystemTypes = 0, Queries = 51, Comparison = 136, Funcs = 140,
                                 Predicate = 169, EngineCallbacks = 173, Misc = 191, Nullable = 192,
                                 Smoke = 196, WebSocket = 199;
};

}  // namespace catalogue

class RefTypes::DelegateHolder final : public platform::core::Object {
public:
    static constexpr std::size_t SlotCount = std::tuple_size_v<catalogue::DelegateSlots>;
    template <std::size_t I>
    using SlotType = typename std::tuple_element_t<I, catalogue::DelegateSlots>::Delegate;

    static DelegateHolder& Instance();
    static bool IsCreated() noexcept { return _created.load(); }

    // The delegate of slot I, made on first use.
    template <std::size_t I>
    const SlotType<I>& Slot() {
        std::lock_guard lock(_mutex);
        auto& slot = std::get<I>(_slots);
        if (!slot) slot = Make<I>();
        return slot;
    }
    template <std::size_t I>
    bool IsFilled() {
        std::lock_guard lock(_mutex);
        return static_cast<bool>(std::get<I>(_slots));
    }

private:
    template <typename... S>
    static std::tuple<typename S::Delegate...> StorageOf(std::tuple<S...>*);
    using Storage = decltype(StorageOf(static_cast<catalogue::DelegateSlots*>(nullptr)));

    DelegateHolder() { _created.store(true); }

    template <std::size_t I>
    SlotType<I> Make();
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
    template <catalogue::SlotKind Kind>
    static Delegate Bind(platform::core::Ref<DelegateHolder> holder) {
        using catalogue::SlotKind;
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
    template <catalogue::SlotKind Kind>
    static platform::scene::EngineCallback<A...> Bind(platform::core::Ref<DelegateHolder> holder) {
        return Binder<platform::core::Delegate<void(A...)>>::template Bind<Kind>(std::move(holder));
    }
};

template <std::size_t I>
RefTypes::DelegateHolder::SlotType<I> RefTypes::DelegateHolder::Make() {
    constexpr auto kind = std::tuple_element_t<I, catalogue::DelegateSlots>::Kind;
    return Binder<SlotType<I>>::template Bind<kind>(platform::core::Ref<DelegateHolder>(this));
}

}  // namespace game::launcher
