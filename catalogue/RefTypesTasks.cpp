// RefTypes' asynchronous entries: the builders of pool and frame-loop tasks driven on a
// MyStateMachine, completion sources, the task combinators and the loader shapes.
//
// A builder entry is a coroutine: its promise is the builder, and the compiler's code drives it
// through the same steps the entry names (start, await on an awaiter of the builder's own task
// type, the failure step, the result step). The 64-bit entries end by throwing instead of
// returning, so that their result step is not compiled.
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/RefTypes.h"
#include "platform/engine/Engine.h"
#include "platform/pool/FrameBridge.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/Combinators.h"
#include "platform/tasks/Delay.h"

namespace game::catalogue {

namespace tasks = platform::tasks;
namespace pool = platform::pool;

namespace {

// The coroutine frame keeps a reference to machine, not a copy, so the caller's object must
// outlive any resume. The co_await makes this a coroutine for each Result, even where no co_return
// is left in the body.
template <typename Result>
pool::PoolTask<Result> PoolBuilderEntry(MyStateMachine& machine) {
    machine.SetStateMachine({});
    co_await pool::PoolTask<Result>{};
    machine.MoveNext();
    // Three endings, chosen at compile time: int64_t throws, void runs off the end, which
    // completes a void coroutine, and the rest return a value-initialized Result, so bool gives
    // false and float 0. The discarded branches are not instantiated. Only int64_t is tested
    // because RefAsyncMethod lists no uint64_t; one added there would take the co_return branch.
    if constexpr (std::is_same_v<Result, std::int64_t>) {
        throw std::logic_error("a catalogue entry does not run");
    } else if constexpr (!std::is_void_v<Result>) {
        co_return Result{};
    }
}

// Same steps as PoolBuilderEntry with the frame-loop task as return type; machine is again held by
// reference across the await.
template <typename Result>
tasks::Task<Result> FrameBuilderEntry(MyStateMachine& machine) {
    machine.SetStateMachine({});
    // void needs its own branch because Result{} cannot be passed as an argument when Result is
    // void.
    if constexpr (std::is_void_v<Result>) {
        co_await tasks::CompletedTask();
    } else {
        co_await tasks::FromResult(Result{});
    }
    machine.MoveNext();
    // Both 64-bit types are listed by RefAsyncFrameTaskMethod, so both are kept away from the
    // co_return below. The throw also keeps control from running off the end of a coroutine that
    // owes a value.
    if constexpr (std::is_same_v<Result, std::int64_t> || std::is_same_v<Result, std::uint64_t>) {
        throw std::logic_error("a catalogue entry does not run");
    } else if constexpr (!std::is_void_v<Result>) {
        co_return Result{};
    }
}

// Not a template, since AsyncRoutine carries no result type; running off the end completes it.
pool::AsyncRoutine RoutineEntry(MyStateMachine& machine) {
    machine.SetStateMachine({});
    co_await pool::PoolTask<>{};
    machine.MoveNext();
}

tasks::FireAndForget FireAndForgetEntry(MyStateMachine& machine) {
    machine.SetStateMachine({});
    co_await tasks::CompletedTask();
    machine.MoveNext();
}

// The name is plain text, not derived from the type, so renaming a promise type means changing the
// literal at the call as well.
void WriteBuilder(const char* name) { platform::engine::Engine::Current().GetLog().Info(name); }

}  // namespace

// Expects a local called machine in the calling function and brings its own semicolon, so uses are
// written without one. The returned task is a temporary, destroyed at the end of its statement.
#define REF_POOL_BUILDER(T) static_cast<void>(PoolBuilderEntry<T>(machine));
#define REF_FRAME_BUILDER(T) static_cast<void>(FrameBuilderEntry<T>(machine));

void RefTypes::RefFrameTaskTypes() {
    const tasks::CompletionSource<std::uint8_t> bytes;
    const tasks::CompletionSource<Ref> references;
    static_cast<void>(tasks::AttachExternalCancellation(FrameTask<Ref>{}, tasks::CancellationToken{}));
}

// All entries share one machine, so whatever steps run act on the same object. The second void
// names the same specialization as the first and adds no new one.
void RefTypes::RefAsyncMethod() {
    MyStateMachine machine;
    REF_POOL_BUILDER(void)
    REF_POOL_BUILDER(void)
    REF_POOL_BUILDER(bool)
    REF_POOL_BUILDER(std::int32_t)
    REF_POOL_BUILDER(std::int64_t)
    REF_POOL_BUILDER(float)
    REF_POOL_BUILDER(double)
    REF_POOL_BUILDER(Ref)
    REF_POOL_BUILDER(IntEnum)
    REF_POOL_BUILDER(ByteEnum)
    RoutineEntry(machine);
    WriteBuilder("platform::pool::AsyncRoutine::promise_type");
}

// Covers the pool list's result types and adds uint8_t, Bytes, int16_t, uint16_t, uint32_t and
// uint64_t.
void RefTypes::RefAsyncFrameTaskMethod() {
    MyStateMachine machine;
    REF_FRAME_BUILDER(void)
    REF_FRAME_BUILDER(void)
    REF_FRAME_BUILDER(bool)
    REF_FRAME_BUILDER(std::uint8_t)
    REF_FRAME_BUILDER(Bytes)
    REF_FRAME_BUILDER(std::int16_t)
    REF_FRAME_BUILDER(std::uint16_t)
    REF_FRAME_BUILDER(std::int32_t)
    REF_FRAME_BUILDER(std::uint32_t)
    REF_FRAME_BUILDER(std::int64_t)
    REF_FRAME_BUILDER(std::uint64_t)
    REF_FRAME_BUILDER(float)
    REF_FRAME_BUILDER(double)
    REF_FRAME_BUILDER(Ref)
    REF_FRAME_BUILDER(IntEnum)
    REF_FRAME_BUILDER(ByteEnum)
    FireAndForgetEntry(machine).Forget();
    tasks::ReportUnobservedFailure(nullptr);
    WriteBuilder("platform::tasks::FireAndForget::promise_type");
}

// Each step takes over the task made by the one before, so the step's template arguments follow
// from the previous result type and a moved-from local must not be used again. The braces give
// every expansion its own scope; without them a list of several kinds would redeclare reported,
// failing, attached and lazy.
#define REF_TIMEOUT_CHAIN(K)                                                                               \
    {                                                                                                      \
        auto reported = tasks::TimeoutWithoutException(FrameTask<K>{}, tasks::FrameDuration{0});           \
        auto failing = tasks::Timeout(std::move(reported), tasks::FrameDuration{0});                       \
        auto attached = tasks::AttachExternalCancellation(std::move(failing), tasks::CancellationToken{}); \
        const tasks::AsyncLazy lazy(std::move(attached));                                                  \
        static_cast<void>(lazy.Task());                                                                    \
    }
// Takes a finished task to the pool type and back before continuing it. K must be a type that K{}
// can create, which rules out void; RefFrameTask therefore writes the void chain by hand.
#define REF_CONVERSION_CHAIN(K)                                                                    \
    {                                                                                              \
        auto pooled = pool::ToPoolTask(tasks::FromResult(K{}));                                    \
        auto back = pool::ToFrameTask(std::move(pooled));                                          \
        tasks::ContinueWith(std::move(back), platform::core::Delegate<FrameTask<>(K)>{}).Forget(); \
    }
// Contains co_await, so this and REF_WHEN_ANY can be expanded only inside a coroutine.
#define REF_WHEN_ALL(K) static_cast<void>(co_await tasks::WhenAll(std::vector<FrameTask<K>>{}));
#define REF_WHEN_ANY(K) static_cast<void>(co_await tasks::WhenAny(std::vector<FrameTask<K>>{}));

// A coroutine whose awaits run strictly one after another: a statement is reached only once every
// await above it has completed, though all of them are compiled regardless.
tasks::Task<> RefTypes::RefFrameTask() {
    CATALOGUE_TIMEOUT_KINDS(REF_TIMEOUT_CHAIN)
    CATALOGUE_COMBINATOR_KINDS(REF_CONVERSION_CHAIN)
    tasks::ContinueWith(pool::ToFrameTask(pool::ToPoolTask(tasks::WhenAll(std::vector<FrameTask<>>{}))),
                        platform::core::Delegate<FrameTask<>()>{})
        .Forget();
    CATALOGUE_COMBINATOR_KINDS(REF_WHEN_ALL)
    static_cast<void>(co_await tasks::WhenAny(std::vector<FrameTask<>>{}));
    CATALOGUE_COMBINATOR_KINDS(REF_WHEN_ANY)
    co_await tasks::Yield();
    // The longest duration the type can hold, so a run that got here would wait that long before
    // the statements below.
    co_await tasks::Delay(tasks::FrameDuration::max());
    co_await tasks::Delay(std::chrono::milliseconds(1));
    co_await tasks::NextFrame();
    const tasks::CompletionSource<bool> booleans;
    const tasks::CompletionSource<std::uint8_t> bytes;
    const tasks::CompletionSource<std::int32_t> integers;
    const tasks::CompletionSource<Ref> references;
    tasks::FireAndForget{}.Forget();
    // The temporary task lives until the end of the full expression, so it stays valid while the
    // coroutine is suspended on it.
    static_cast<void>(co_await FrameTask<Ref>{});
    static_cast<void>(co_await FrameTask<Bytes>{});
}

// This and the three loaders below are ordinary functions that hand back a default-constructed
// task. Adding a co_await to one turns it into a coroutine, and its return statement must then
// become co_return.
tasks::FireAndForget RefTypes::Load() { return {}; }

// The path is taken by value and ignored. Keep it by value if the body becomes a coroutine: the
// frame then owns the string, where a reference could dangle after the first suspension.
tasks::Task<> RefTypes::LoadAsync(std::string) { return {}; }

tasks::Task<Ref> RefTypes::LoadObjectAsync(std::string) { return {}; }

tasks::Task<Bytes> RefTypes::LoadBytesAsync(std::string) { return {}; }

}  // namespace game::catalogue
