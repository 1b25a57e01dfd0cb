// The asynchronous entries of the catalogue: frame-loop tasks and their builders (the coroutine
// promises), pool tasks and theirs, completion sources and the task combinators over their
// result kinds. Carried by the async task module (Core.Tasks).
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "catalogue/instantiations/StandardLibrary.h"
#include "platform/pool/FrameBridge.h"
#include "platform/pool/PoolTask.h"
#include "platform/tasks/Cancellation.h"
#include "platform/tasks/Combinators.h"
#include "platform/tasks/CompletionSource.h"
#include "platform/tasks/FireAndForget.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/WhenAll.h"

// Instantiates the coroutine tasks of two families, frame-loop tasks and pool tasks, with what
// produces and combines them. For each result type the task class, its promise and its coroutine
// handle are named together, since a coroutine returning the task uses all three. Completion
// sources and the combinators are built on those tasks, and ToPoolTask and ToFrameTask lead from
// one family to the other. CATALOGUE_TASKS() joins it all by running lists of result types through
// entry macros, and writes the void cases and a few single functions by hand.
#define CATALOGUE_NS ::game::catalogue
// Used as a qualifier right after return types, hence no leading ::. In `Task<K>
// ::platform::tasks::FromResult<K>(K)` the colons would attach to Task<K> and be read as a member
// of it.
#define CATALOGUE_T platform::tasks
// Follows the same rule as CATALOGUE_T. ToPoolTask, ToFrameTask and RunOnPool are qualified with
// this namespace, although the first two have frame-loop tasks in their signatures.
#define CATALOGUE_P platform::pool

namespace game::catalogue::detail {
// Pairs a bool with the result K. The alias also hides a comma: std::tuple<bool, float> written as
// a macro argument would be split in two, while Timed<float> passes as one.
template <typename K>
using Timed = std::tuple<bool, K>;
// The result type of WhenAny: a std::size_t beside a K. As with Timed, the alias keeps the comma
// of std::pair out of the macro arguments in CATALOGUE_FRAME_RESULTS.
template <typename K>
using Indexed = std::pair<std::size_t, K>;
}  // namespace game::catalogue::detail
// CATALOGUE_TIMED(float) becomes ::game::catalogue::detail::Timed<float>, which is
// std::tuple<bool, float>. An alias names the type itself and not a new one, so a tuple alias and
// a Timed that spell the same tuple would be one instantiation, and must not both be in a list of
// definitions.
#define CATALOGUE_TIMED(K) CATALOGUE_NS::detail::Timed<K>

// A frame-loop task of T and its builder; _RESULT adds the set-result step.
#define CATALOGUE_FRAME_TASK_WITHOUT_RESULT(T)                                        \
    CATALOGUE_EXPLICIT class CATALOGUE_T::Task<T>;                                    \
    CATALOGUE_EXPLICIT class CATALOGUE_T::detail::Promise<T>;                         \
    CATALOGUE_EXPLICIT struct std::coroutine_handle<CATALOGUE_T::detail::Promise<T>>; \
    CATALOGUE_EXPLICIT std::coroutine_handle<>                                        \
        CATALOGUE_T::detail::PromiseBase::FinalAwaiter::await_suspend(                \
            std::coroutine_handle<CATALOGUE_T::detail::Promise<T>>) noexcept;
// return_value is a member template, and instantiating the Promise class does not instantiate its
// member templates, so it needs this line. void cannot go through this macro, because T&& would be
// a reference to void; it uses the _WITHOUT_RESULT form.
#define CATALOGUE_FRAME_TASK(T)            \
    CATALOGUE_FRAME_TASK_WITHOUT_RESULT(T) \
    CATALOGUE_EXPLICIT void CATALOGUE_T::detail::Promise<T>::return_value<T>(T &&);

// A pool task needs more classes than a frame-loop one: PoolPromiseBase<T> and PoolState<T> are
// templates on the result type and so have an entry per T, whereas the frame-loop PromiseBase is
// not a template.
#define CATALOGUE_POOL_TASK_WITHOUT_RESULT(T)                         \
    CATALOGUE_EXPLICIT class CATALOGUE_P::PoolTask<T>;                \
    CATALOGUE_EXPLICIT class CATALOGUE_P::detail::PoolPromise<T>;     \
    CATALOGUE_EXPLICIT class CATALOGUE_P::detail::PoolPromiseBase<T>; \
    CATALOGUE_EXPLICIT class CATALOGUE_P::detail::PoolState<T>;       \
    CATALOGUE_EXPLICIT struct std::coroutine_handle<CATALOGUE_P::detail::PoolPromise<T>>;
// Adds the store of a co_return value to the classes above. With T fixed as std::int32_t, the
// parameter is std::int32_t&&, so this entry covers returning a temporary; returning a named
// variable as an lvalue would deduce a different instantiation.
#define CATALOGUE_POOL_TASK(T)            \
    CATALOGUE_POOL_TASK_WITHOUT_RESULT(T) \
    CATALOGUE_EXPLICIT void CATALOGUE_P::detail::PoolPromise<T>::return_value<T>(T &&);

// Results of the frame-loop builders (with the set-result step), and the other frame-loop
// task results the combinators yield.
#define CATALOGUE_FRAME_RESULTS(X)                                                                          \
    X(bool)                                                                                                 \
    X(std::uint8_t)                                                                                         \
    X(CATALOGUE_NS::Bytes)                                                                                  \
    X(std::int16_t) X(std::uint16_t) X(std::int32_t) X(std::uint32_t) X(float) X(double) X(                 \
        CATALOGUE_NS::Ref) X(CATALOGUE_NS::IntEnum) X(CATALOGUE_NS::ByteEnum) X(CATALOGUE_NS::TupleByteInt) \
        X(CATALOGUE_NS::TupleBoolInt) X(CATALOGUE_NS::Refs) X(CATALOGUE_TIMED(bool))                        \
            X(CATALOGUE_TIMED(std::uint8_t)) X(CATALOGUE_TIMED(CATALOGUE_NS::Bytes))                        \
                X(CATALOGUE_TIMED(std::int64_t)) X(CATALOGUE_TIMED(float)) X(CATALOGUE_TIMED(double))       \
                    X(CATALOGUE_TIMED(CATALOGUE_NS::Ref)) X(CATALOGUE_TIMED(CATALOGUE_NS::TupleByteInt)) X( \
                        CATALOGUE_TIMED(CATALOGUE_NS::TupleBoolInt)) X(CATALOGUE_TIMED(CATALOGUE_NS::Refs)) \
                        X(std::vector<bool>) X(std::vector<CATALOGUE_NS::Bytes>)                            \
                            X(std::vector<std::int32_t>) X(std::vector<std::int64_t>) X(std::vector<float>) \
                                X(std::vector<double>) X(CATALOGUE_NS::detail::Indexed<bool>)               \
                                    X(CATALOGUE_NS::detail::Indexed<std::uint8_t>)                          \
                                        X(CATALOGUE_NS::detail::Indexed<CATALOGUE_NS::Bytes>)               \
                                            X(CATALOGUE_NS::detail::Indexed<std::int32_t>)                  \
                                                X(CATALOGUE_NS::detail::Indexed<std::int64_t>)              \
                                                    X(CATALOGUE_NS::detail::Indexed<float>) X(              \
                                                        CATALOGUE_NS::detail::Indexed<double>)              \
                                                        X(CATALOGUE_NS::detail::Indexed<CATALOGUE_NS::Ref>)
// The 64-bit builders have no set-result step.
#define CATALOGUE_FRAME_RESULTS_WITHOUT_RESULT_STEP(X) X(std::int64_t) X(std::uint64_t)

// Each type here is also a frame-loop result type, in CATALOGUE_FRAME_RESULTS.
#define CATALOGUE_POOL_RESULTS(X)                                                                     \
    X(bool)                                                                                           \
    X(std::int32_t)                                                                                   \
    X(float)                                                                                          \
    X(double) X(CATALOGUE_NS::Ref) X(CATALOGUE_NS::IntEnum) X(CATALOGUE_NS::ByteEnum) X(std::uint8_t) \
        X(CATALOGUE_NS::Bytes)
// PoolTask<std::int64_t> still gets its task, promise, state and handle entries; just
// return_value<std::int64_t> is absent. Moving the type into CATALOGUE_POOL_RESULTS would add it,
// and the type must then leave this list, or its class entries would be named twice.
#define CATALOGUE_POOL_RESULTS_WITHOUT_RESULT_STEP(X) X(std::int64_t)

// The eleven result kinds of the timeout chain and the eight of the other combinators.
#define CATALOGUE_TIMEOUT_KINDS(X)                                                                        \
    X(bool)                                                                                               \
    X(std::uint8_t)                                                                                       \
    X(CATALOGUE_NS::Bytes)                                                                                \
    X(std::int32_t) X(std::int64_t) X(float) X(double) X(CATALOGUE_NS::Ref) X(CATALOGUE_NS::TupleByteInt) \
        X(CATALOGUE_NS::TupleBoolInt) X(CATALOGUE_NS::Refs)
// These are the first eight timeout kinds; TupleByteInt, TupleBoolInt and Refs take part in the
// timeout chain alone. A kind added here also needs its Indexed<K> and its vector of K among the
// frame results, since WhenAny and WhenAll return tasks of those.
#define CATALOGUE_COMBINATOR_KINDS(X) \
    X(bool)                           \
    X(std::uint8_t)                   \
    X(CATALOGUE_NS::Bytes) X(std::int32_t) X(std::int64_t) X(float) X(double) X(CATALOGUE_NS::Ref)
// The continuation shapes that no cached delegate has already.
#define CATALOGUE_CONTINUATION_KINDS(X) \
    X(bool) X(std::uint8_t) X(CATALOGUE_NS::Bytes) X(std::int64_t) X(float) X(double)
// Lists of tasks that the collections module does not carry.
#define CATALOGUE_TASK_LISTS(X)                     \
    X(CATALOGUE_NS::FrameTask<CATALOGUE_NS::Bytes>) \
    X(CATALOGUE_NS::FrameTask<std::int64_t>)        \
    X(CATALOGUE_NS::FrameTask<float>) X(CATALOGUE_NS::FrameTask<double>)
// Independent of the combinator list: a type can have combinators without a completion source, as
// float and double do.
#define CATALOGUE_SOURCE_KINDS(X) X(bool) X(std::uint8_t) X(std::int32_t) X(CATALOGUE_NS::Ref)

// Covers a chain in which the first step changes the result type. For K = float,
// TimeoutWithoutException<float> takes a Task<float> and returns a Task<std::tuple<bool, float>>;
// Timeout, AttachExternalCancellation and AsyncLazy are then instantiated for that tuple and not
// for float. The tuple therefore has to be a frame-loop result type as well.
#define CATALOGUE_TIMEOUT_ENTRY(K)                                                                         \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<CATALOGUE_TIMED(K)> CATALOGUE_T::TimeoutWithoutException<K>(      \
        CATALOGUE_T::Task<K>, CATALOGUE_T::FrameDuration);                                                 \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<CATALOGUE_TIMED(K)> CATALOGUE_T::Timeout<CATALOGUE_TIMED(K)>(     \
        CATALOGUE_T::Task<CATALOGUE_TIMED(K)>, CATALOGUE_T::FrameDuration);                                \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<CATALOGUE_TIMED(K)>                                               \
        CATALOGUE_T::AttachExternalCancellation<CATALOGUE_TIMED(K)>(CATALOGUE_T::Task<CATALOGUE_TIMED(K)>, \
                                                                    CATALOGUE_T::CancellationToken);       \
    CATALOGUE_EXPLICIT class CATALOGUE_T::AsyncLazy<CATALOGUE_TIMED(K)>;

// The tasks are taken by value, so a caller hands over its task object. ToPoolTask and ToFrameTask
// have mirrored signatures and keep K unchanged. For K = std::int32_t, WhenAll turns a vector of
// Task<std::int32_t> into one Task<std::vector<std::int32_t>>, while WhenAny turns the same vector
// into a Task<std::pair<std::size_t, std::int32_t>>. ContinueWith drops the result type: its
// delegate receives the K and returns a plain Task<>, as does the function.
#define CATALOGUE_COMBINATOR_ENTRY(K)                                                               \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<K> CATALOGUE_T::FromResult<K>(K);                          \
    CATALOGUE_EXPLICIT CATALOGUE_P::PoolTask<K> CATALOGUE_P::ToPoolTask<K>(CATALOGUE_T::Task<K>);   \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<K> CATALOGUE_P::ToFrameTask<K>(CATALOGUE_P::PoolTask<K>);  \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<> CATALOGUE_T::ContinueWith<K>(                            \
        CATALOGUE_T::Task<K>, platform::core::Delegate<CATALOGUE_T::Task<>(K)>);                    \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<std::vector<K>> CATALOGUE_T::WhenAll<K>(                   \
        std::vector<CATALOGUE_T::Task<K>>);                                                         \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<CATALOGUE_NS::detail::Indexed<K>> CATALOGUE_T::WhenAny<K>( \
        std::vector<CATALOGUE_T::Task<K>>);

// This is the delegate type that ContinueWith<K> takes. The combinator kinds std::int32_t and Ref
// are missing from its list, because naming a delegate again that has an entry elsewhere would
// define it twice.
#define CATALOGUE_CONTINUATION_ENTRY(K) \
    CATALOGUE_EXPLICIT class platform::core::Delegate<CATALOGUE_T::Task<>(K)>;

// TrySetResult and SetResult are member templates, so the class entry does not bring them in and
// they are listed separately. TrySetResult reports through its bool, whereas SetResult returns
// nothing. The state and awaiter classes are named as well, because each is a template with
// members of its own.
#define CATALOGUE_SOURCE_ENTRY(K)                                                 \
    CATALOGUE_EXPLICIT class CATALOGUE_T::CompletionSource<K>;                    \
    CATALOGUE_EXPLICIT struct CATALOGUE_T::detail::CompletionState<K>;            \
    CATALOGUE_EXPLICIT class CATALOGUE_T::detail::CompletionAwaiter<K>;           \
    CATALOGUE_EXPLICIT bool CATALOGUE_T::CompletionSource<K>::TrySetResult<K>(K); \
    CATALOGUE_EXPLICIT void CATALOGUE_T::CompletionSource<K>::SetResult<K>(K);

// void is spelled out for both families: the frame-loop form skips return_value, and the pool form
// names the base, the state and the handle of PoolPromise<void> but has no class entry for that
// promise. AttachExternalCancellation<Ref> is a single entry because the timeout chain
// instantiates that function for tuples. In RunOnPool the first template argument is the result
// inside the delegate's task, not the delegate's return type: a delegate returning
// PoolTask<std::int32_t> goes with std::int32_t, and one returning PoolTask<> goes with void.
#define CATALOGUE_TASKS()                                                                                \
    CATALOGUE_FRAME_TASK_WITHOUT_RESULT(void)                                                            \
    CATALOGUE_EXPLICIT class std::shared_ptr<CATALOGUE_T::detail::CancellationState>;                    \
    CATALOGUE_FRAME_RESULTS(CATALOGUE_FRAME_TASK)                                                        \
    CATALOGUE_FRAME_RESULTS_WITHOUT_RESULT_STEP(CATALOGUE_FRAME_TASK_WITHOUT_RESULT)                     \
    CATALOGUE_EXPLICIT class CATALOGUE_P::PoolTask<void>;                                                \
    CATALOGUE_EXPLICIT class CATALOGUE_P::detail::PoolPromiseBase<void>;                                 \
    CATALOGUE_EXPLICIT class CATALOGUE_P::detail::PoolState<void>;                                       \
    CATALOGUE_EXPLICIT struct std::coroutine_handle<CATALOGUE_P::detail::PoolPromise<void>>;             \
    CATALOGUE_POOL_RESULTS(CATALOGUE_POOL_TASK)                                                          \
    CATALOGUE_POOL_RESULTS_WITHOUT_RESULT_STEP(CATALOGUE_POOL_TASK_WITHOUT_RESULT)                       \
    CATALOGUE_TIMEOUT_KINDS(CATALOGUE_TIMEOUT_ENTRY)                                                     \
    CATALOGUE_COMBINATOR_KINDS(CATALOGUE_COMBINATOR_ENTRY)                                               \
    CATALOGUE_CONTINUATION_KINDS(CATALOGUE_CONTINUATION_ENTRY)                                           \
    CATALOGUE_TASK_LISTS(CATALOGUE_VECTOR_OF_MOVABLE)                                                    \
    CATALOGUE_SOURCE_KINDS(CATALOGUE_SOURCE_ENTRY)                                                       \
    CATALOGUE_EXPLICIT CATALOGUE_P::PoolTask<> CATALOGUE_P::ToPoolTask<void>(CATALOGUE_T::Task<>);       \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<> CATALOGUE_P::ToFrameTask<void>(CATALOGUE_P::PoolTask<>);      \
    CATALOGUE_EXPLICIT CATALOGUE_T::Task<CATALOGUE_NS::Ref>                                              \
        CATALOGUE_T::AttachExternalCancellation<CATALOGUE_NS::Ref>(CATALOGUE_T::Task<CATALOGUE_NS::Ref>, \
                                                                   CATALOGUE_T::CancellationToken);      \
    CATALOGUE_EXPLICIT CATALOGUE_P::PoolTask<>                                                           \
        CATALOGUE_P::RunOnPool<void, platform::core::Delegate<CATALOGUE_P::PoolTask<>()>>(               \
            platform::core::Delegate<CATALOGUE_P::PoolTask<>()>);                                        \
    CATALOGUE_EXPLICIT CATALOGUE_P::PoolTask<std::int32_t> CATALOGUE_P::RunOnPool<                       \
        std::int32_t, platform::core::Delegate<CATALOGUE_P::PoolTask<std::int32_t>()>>(                  \
        platform::core::Delegate<CATALOGUE_P::PoolTask<std::int32_t>()>);
