// The types the instantiation catalogue is written in, and how each family of generic
// instantiations that the game's code modules need maps onto the C++ types of this build.
//
// | Family                        | C++ type of this build                                        |
// |-------------------------------|---------------------------------------------------------------|
// | list / set / queue / stack    | std::vector / std::unordered_set / std::queue / std::stack     |
// |                               | (platform/core/Containers.h: List, Set, Queue, Stack)          |
// | map, its key and value views  | std::unordered_map (Map), std::views::keys / values            |
// | entry (K, V), tuple (A, B...) | std::pair (Entry), std::tuple                                  |
// | enumerator, boxed enumerator  | the container's iterator; Ref<IEnumeratorOf<T>> from Box()     |
// | enumerator awaiter            | platform::tasks::AwaitEnumerator                               |
// | array of X                    | std::vector<X>; shared empty array: EmptyArray<X>()            |
// | span / read-only span         | std::span<T> / std::span<const T>                              |
// | memory window (read-only)     | Memory<T> / ReadOnlyMemory<T> (platform/core/Buffers.h)        |
// | array segment / segment seq.  | ArraySegment<T> / ReadOnlySequence<T>                          |
// | array pool                    | ArrayPool<T>                                                   |
// | comparison, ordering,         | Comparison<T>, Comparer<T>, EqualityComparer<T>                |
// |   equality comparer           |   (platform/core/Comparer.h)                                   |
// | callback / function /         | Delegate<void(A...)> / Delegate<R(A...)> / Predicate<T>        |
// |   predicate / event handler   |   / EventHandler<X> (platform/core/Delegate.h)                 |
// | engine callback, engine event | EngineCallback<A...>, EngineEvent<A...> (platform/scene)       |
// | query operators               | platform::core::query over spans (platform/core/Query.h)       |
// | string builder, prepared      | StringBuilder<char16_t / char>, PreparedFormat<Char, A...>     |
// |   format, concatenate, join   |   Concat, JoinToText (platform/core/StringBuilder.h, on fmt)   |
// | frame-loop task (of X)        | platform::tasks::Task<X>                                       |
// | its builder                   | the coroutine promise Task<X>::promise_type                    |
// | fire-and-forget task          | platform::tasks::FireAndForget                                 |
// | completion source of X        | platform::tasks::CompletionSource<X>                           |
// | task combinators              | WhenAll, WhenAny, Timeout, TimeoutWithoutException,            |
// |                               |   AttachExternalCancellation, AsyncLazy, ContinueWith,         |
// |                               |   FromResult, ToPoolTask, ToFrameTask, Yield, Delay, NextFrame |
// | thread-pool task (of X)       | platform::pool::PoolTask<X>, its promise the builder          |
// | routine without a task        | platform::pool::AsyncRoutine                                  |
// | optional value                | std::optional                                                  |
// | engine wait objects           | WaitScaledSeconds, WaitRealSeconds, WaitFixedStep,             |
// |                               |   WaitFrameEnd, WaitWhile, WaitUntil (platform/scene/Waits.h)  |
// | scene-object operations       | Clone, GetComponent..., AddComponent (platform/scene)          |
// | Protocol Buffers runtime      | libprotobuf; MessageParser, FieldCodec (platform/protobuf)     |
// | web-socket client             | platform::websocket::WebSocketClient (on websocketpp)          |
// | skeletal animation, timeline  | platform::skeleton, platform::scene::Timeline                  |
// | arbitrary-precision integer   | mpz_class (libgmp)                                             |
// | JSON reader                   | platform::json::ReadRecord                                     |
//
// Type arguments keep their widths: boolean bool; 8-bit unsigned std::uint8_t; 16-bit character
// char16_t; 16/32/64-bit signed and unsigned the std::intN_t / std::uintN_t types; pointer-sized
// unsigned std::uintptr_t, which is one of those on every target, so its entries are that
// type's; 32/64-bit float float and double; string std::string; reference Ref (Ref<Object>),
// the one handle type that serves every reference type; ByteEnum and IntEnum, the companions.
// Instantiations over another enumeration are that enumeration's own, not ByteEnum's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "catalogue/Companions.h"
#include "platform/core/Buffers.h"
#include "platform/core/Comparer.h"
#include "platform/core/Containers.h"
#include "platform/core/Delegate.h"
#include "platform/core/Object.h"
#include "platform/scene/Animation.h"
#include "platform/scene/EngineEvent.h"
#include "platform/scene/Vectors.h"
#include "platform/tasks/Task.h"
#include "platform/websocket/WebSocketClient.h"

namespace game::catalogue {

using Ref = platform::core::Ref<>;
using platform::core::Delegate;

using TupleRefRef = std::tuple<Ref, Ref>;
using TupleIntInt = std::tuple<std::int32_t, std::int32_t>;
using TupleByteByte = std::tuple<std::uint8_t, std::uint8_t>;
using TupleByteLong = std::tuple<std::uint8_t, std::int64_t>;
using TupleByteRef = std::tuple<std::uint8_t, Ref>;
using TupleByteInt = std::tuple<std::uint8_t, std::int32_t>;
using TupleBoolInt = std::tuple<bool, std::int32_t>;
using TupleKey6 =
    std::tuple<std::int32_t, std::uint8_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>;
using EntryRefRef = std::pair<Ref, Ref>;
using EntryIntInt = std::pair<std::int32_t, std::int32_t>;
using EntryIntRef = std::pair<std::int32_t, Ref>;
using Bytes = std::vector<std::uint8_t>;
using Refs = std::vector<Ref>;
using ByteWindow = platform::core::ReadOnlyMemory<std::uint8_t>;

using platform::scene::AnimationState;
using platform::scene::Float2;
using platform::scene::Float3;
using platform::scene::Int2;
using platform::scene::Int3;
using platform::websocket::SocketReceiveResult;

template <typename T = void>
using FrameTask = platform::tasks::Task<T>;
// The callback of the catalogue's one engine event.
using EventCallback = platform::scene::EngineCallback<Ref, std::int32_t, std::int32_t>;

}  // namespace game::catalogue
