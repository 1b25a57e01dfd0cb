// The distinct shapes of the catalogue's cached delegates (several slots may share a shape),
// with the delegate type of each. Carried by the core library's base module (runtime.base);
// the engine-callback shapes are the engine's (Engine.Core).
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "platform/pool/PoolTask.h"
#include "platform/scene/EngineEvent.h"
#include "platform/tasks/FireAndForget.h"
#include "platform/websocket/WebSocketClient.h"

// Repeats the definition in Collections.h token for token, which the preprocessor allows when both
// headers are included; changing only one of them makes that combination an error. Shapes in the
// lists below are told apart as function types, so the return type counts: bool(std::int32_t) and
// std::uint8_t(std::int32_t) are two delegates. A const on a by-value parameter does not count, so
// void(const std::int32_t) would repeat void(std::int32_t), whereas a const reference parameter
// does make a new shape. A repeated shape would instantiate the same delegate class twice, which
// the language forbids for definitions.
#define CATALOGUE_NS ::game::catalogue

// The comparisons of 32-bit integers and of references are the comparers' (Collections.h).
#define CATALOGUE_DELEGATE_SHAPES(X)                                              \
    X(void(CATALOGUE_NS::FrameTask<std::uint8_t>))                                \
    X(void(CATALOGUE_NS::FrameTask<>))                                            \
    X(void(CATALOGUE_NS::ByteWindow))                                             \
    X(void(CATALOGUE_NS::TupleRefRef))                                            \
    X(void(CATALOGUE_NS::Int2))                                                   \
    X(void(CATALOGUE_NS::Float3))                                                 \
    X(void(std::uint8_t, std::uint8_t))                                           \
    X(void(std::uint8_t))                                                         \
    X(void(float))                                                                \
    X(void(std::int32_t, std::uint8_t))                                           \
    X(void(std::int32_t))                                                         \
    X(void(std::int32_t, std::int32_t))                                           \
    X(void(std::int32_t, std::int32_t, std::int32_t))                             \
    X(void(std::int64_t, std::int64_t))                                           \
    X(void(CATALOGUE_NS::Ref, std::int32_t))                                      \
    X(void(CATALOGUE_NS::ByteEnum))                                               \
    X(void(CATALOGUE_NS::IntEnum))                                                \
    X(void(CATALOGUE_NS::AnimationState))                                         \
    X(void(CATALOGUE_NS::Ref))                                                    \
    X(void(CATALOGUE_NS::Ref, CATALOGUE_NS::Ref))                                 \
    X(void(CATALOGUE_NS::Ref, CATALOGUE_NS::Ref, CATALOGUE_NS::Ref))              \
    X(std::uint8_t())                                                             \
    X(char16_t())                                                                 \
    X(std::int16_t())                                                             \
    X(std::int32_t())                                                             \
    X(std::int64_t())                                                             \
    X(CATALOGUE_NS::Ref())                                                        \
    X(std::uint16_t())                                                            \
    X(std::uint32_t())                                                            \
    X(std::uint64_t())                                                            \
    X(std::uint8_t(std::uint8_t))                                                 \
    X(double(double))                                                             \
    X(float(float))                                                               \
    X(std::uint8_t(std::int32_t))                                                 \
    X(std::int32_t(std::int32_t))                                                 \
    X(std::int64_t(std::int64_t))                                                 \
    X(std::uint8_t(CATALOGUE_NS::Ref))                                            \
    X(std::int32_t(CATALOGUE_NS::Ref))                                            \
    X(CATALOGUE_NS::Ref(CATALOGUE_NS::Ref))                                       \
    X(CATALOGUE_NS::Ref(CATALOGUE_NS::Ref, CATALOGUE_NS::Ref))                    \
    X(bool(CATALOGUE_NS::FrameTask<std::uint8_t>))                                \
    X(bool(CATALOGUE_NS::FrameTask<>))                                            \
    X(bool(CATALOGUE_NS::TupleRefRef))                                            \
    X(bool(CATALOGUE_NS::Int2))                                                   \
    X(bool(float))                                                                \
    X(bool(bool))                                                                 \
    X(bool(std::uint8_t))                                                         \
    X(bool(std::int32_t))                                                         \
    X(bool(CATALOGUE_NS::Ref))                                                    \
    X(bool(std::uint16_t))                                                        \
    X(bool(CATALOGUE_NS::ByteEnum))                                               \
    X(bool(CATALOGUE_NS::IntEnum))                                                \
    X(bool(CATALOGUE_NS::EntryIntInt))                                            \
    X(bool(CATALOGUE_NS::EntryIntRef))                                            \
    X(std::int32_t(CATALOGUE_NS::ByteEnum))                                       \
    X(std::int32_t(CATALOGUE_NS::IntEnum))                                        \
    X(std::int32_t(CATALOGUE_NS::EntryIntInt))                                    \
    X(std::int32_t(CATALOGUE_NS::EntryIntRef))                                    \
    X(CATALOGUE_NS::ByteEnum(CATALOGUE_NS::ByteEnum))                             \
    X(CATALOGUE_NS::IntEnum(CATALOGUE_NS::IntEnum))                               \
    X(CATALOGUE_NS::EntryIntInt(CATALOGUE_NS::EntryIntInt))                       \
    X(CATALOGUE_NS::EntryIntRef(CATALOGUE_NS::EntryIntRef))                       \
    X(bool(std::int32_t, std::int32_t))                                           \
    X(bool(CATALOGUE_NS::Ref, std::int32_t))                                      \
    X(bool(CATALOGUE_NS::ByteEnum, std::int32_t))                                 \
    X(bool(CATALOGUE_NS::IntEnum, std::int32_t))                                  \
    X(bool(CATALOGUE_NS::EntryIntInt, std::int32_t))                              \
    X(bool(CATALOGUE_NS::EntryIntRef, std::int32_t))                              \
    X(std::int32_t(const CATALOGUE_NS::ByteEnum&, const CATALOGUE_NS::ByteEnum&)) \
    X(std::int32_t(const CATALOGUE_NS::IntEnum&, const CATALOGUE_NS::IntEnum&))   \
    X(CATALOGUE_NS::FrameTask<>())                                                \
    X(platform::tasks::FireAndForget())                                           \
    X(std::uint8_t(CATALOGUE_NS::IntEnum))                                        \
    X(CATALOGUE_NS::Ref(CATALOGUE_NS::IntEnum))                                   \
    X(CATALOGUE_NS::Ref(CATALOGUE_NS::ByteEnum))                                  \
    X(std::uint8_t(CATALOGUE_NS::EntryIntRef))                                    \
    X(CATALOGUE_NS::FrameTask<>(std::int32_t))                                    \
    X(CATALOGUE_NS::FrameTask<>(CATALOGUE_NS::Ref))                               \
    X(std::uint8_t(CATALOGUE_NS::Ref, std::int32_t))                              \
    X(bool(CATALOGUE_NS::EntryRefRef))                                            \
    X(bool())                                                                     \
    X(platform::pool::PoolTask<>())                                               \
    X(platform::pool::PoolTask<std::int32_t>())                                   \
    X(void(CATALOGUE_NS::Ref, platform::websocket::OpenEventArgs))                \
    X(void(CATALOGUE_NS::Ref, platform::websocket::CloseEventArgs))               \
    X(void(CATALOGUE_NS::Ref, platform::websocket::MessageEventArgs))             \
    X(void(CATALOGUE_NS::Ref, platform::websocket::ErrorEventArgs))

// Holds bare argument lists without a return type, each pairing with a delegate shape that returns
// void: X(std::int32_t, std::uint8_t) pairs with void(std::int32_t, std::uint8_t). Of the 18
// lists, ten find that shape in CATALOGUE_DELEGATE_SHAPES, and the other eight find it in
// CATALOGUE_ENGINE_ONLY_DELEGATE_SHAPES below. A new callback therefore needs a check of the first
// list: if its shape is there, add nothing more, otherwise add it to the engine-only list. When a
// cached delegate later takes on an engine-only shape, move the shape across instead of copying
// it, so that it stays in one list.
#define CATALOGUE_ENGINE_CALLBACK_SHAPES(X)            \
    X(CATALOGUE_NS::ByteEnum)                          \
    X(CATALOGUE_NS::IntEnum)                           \
    X(std::uint8_t, CATALOGUE_NS::Ref)                 \
    X(std::uint8_t)                                    \
    X(double)                                          \
    X(std::int32_t, std::uint8_t)                      \
    X(std::int32_t, std::int32_t, std::int32_t)        \
    X(std::int32_t)                                    \
    X(std::int64_t)                                    \
    X(CATALOGUE_NS::Ref, CATALOGUE_NS::IntEnum)        \
    X(CATALOGUE_NS::Ref, double)                       \
    X(CATALOGUE_NS::Ref, std::int32_t, std::int32_t)   \
    X(CATALOGUE_NS::Ref, std::int32_t)                 \
    X(CATALOGUE_NS::Ref, CATALOGUE_NS::Ref)            \
    X(CATALOGUE_NS::Ref, CATALOGUE_NS::AnimationState) \
    X(CATALOGUE_NS::Ref)                               \
    X(float)                                           \
    X(CATALOGUE_NS::Int3)

// The engine callbacks whose delegate shape no cached delegate of the base module has.
#define CATALOGUE_ENGINE_ONLY_DELEGATE_SHAPES(X)             \
    X(void(std::uint8_t, CATALOGUE_NS::Ref))                 \
    X(void(double))                                          \
    X(void(std::int64_t))                                    \
    X(void(CATALOGUE_NS::Ref, CATALOGUE_NS::IntEnum))        \
    X(void(CATALOGUE_NS::Ref, double))                       \
    X(void(CATALOGUE_NS::Ref, std::int32_t, std::int32_t))   \
    X(void(CATALOGUE_NS::Ref, CATALOGUE_NS::AnimationState)) \
    X(void(CATALOGUE_NS::Int3))

// Serves both delegate lists, which hold whole function types. X(void(std::int32_t, std::uint8_t))
// arrives as one argument, because the parentheses protect its comma, and becomes
// Delegate<void(std::int32_t, std::uint8_t)>. The variadic form also puts back together a shape
// whose comma stands only inside angle brackets, which would otherwise count as two arguments.
// Explicit instantiation reaches the members of the class as well as its declaration, so types
// passed or returned by value should be complete where this expands; the pool, task and websocket
// headers included above supply those used in the last shapes of the list.
#define CATALOGUE_DELEGATE_ENTRY(...) CATALOGUE_EXPLICIT class platform::core::Delegate<__VA_ARGS__>;
// Needs the variadic form, because the callback lists pass their types without enclosing
// parentheses: X(CATALOGUE_NS::Ref, std::int32_t, std::int32_t) arrives as three arguments, and
// __VA_ARGS__ restores them with their commas as EngineCallback<Ref, std::int32_t, std::int32_t>.
// The order of the types is part of the class, so the same types in another order name another
// callback. Use it with CATALOGUE_ENGINE_CALLBACK_SHAPES only; a function type from the delegate
// lists would become a single template argument, giving a callback that takes a function instead
// of the listed values. It instantiates no delegate, so the matching void shape has to come from
// CATALOGUE_DELEGATE_ENTRY.
#define CATALOGUE_ENGINE_CALLBACK_ENTRY(...) \
    CATALOGUE_EXPLICIT class platform::scene::EngineCallback<__VA_ARGS__>;
