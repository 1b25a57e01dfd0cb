// The table of the delegate holder's slots: one X-macro list per operation of RefTypes that
// reads cached delegates, and the list of those operations in slot order.
//
// Each slot entry is X(Name, Kind, Type): the slot's name (its SlotId), the SlotKind that says
// which catalogue function the delegate is bound to, and the delegate type. The holder's slots
// are the entries in this order, group after group, so appending or moving an entry moves the
// slots after it; callers name slots and never depend on positions, but DelegateSlots.h pins the
// counts and first slots so that such a move is seen. Every slot's type must be a shape the
// catalogue carries (catalogue/instantiations/Delegates.h, or a comparer's comparison), and
// every listed shape some slot's type: SlotShapes.cpp checks both when the catalogue builds, and
// the proof module uses each slot's type from a module that may not compile it.
//
// The types are written as seen from namespace game::catalogue; expand the lists there, or where
// its names are visible. CATALOGUE_SLOT_GROUPS(G) yields G(Group, List) for each operation.
#pragma once

#include "catalogue/CatalogueTypes.h"
#include "platform/pool/PoolTask.h"
#include "platform/scene/EngineEvent.h"
#include "platform/tasks/FireAndForget.h"
#include "platform/websocket/WebSocketClient.h"

// List names are passed without parentheses, so they stay unexpanded until G applies them to an
// entry macro; that is why the lists can be defined below. A new list joins the table only when it
// is named here, and its place here fixes its slots. If the single Misc slot has index n,
// Nullable's four start at n+1, Smoke's three at n+5 and WebSocket's four at n+8. ReadGroup walks
// from a group's first slot to its last, so a group must stay contiguous and hold at least one
// entry.
#define CATALOGUE_SLOT_GROUPS(G)                         \
    G(SystemTypes, CATALOGUE_SYSTEM_TYPES_SLOTS)         \
    G(Queries, CATALOGUE_QUERIES_SLOTS)                  \
    G(Comparison, CATALOGUE_COMPARISON_SLOTS)            \
    G(Funcs, CATALOGUE_FUNCS_SLOTS)                      \
    G(Predicate, CATALOGUE_PREDICATE_SLOTS)              \
    G(EngineCallbacks, CATALOGUE_ENGINE_CALLBACKS_SLOTS) \
    G(Misc, CATALOGUE_MISC_SLOTS)                        \
    G(Nullable, CATALOGUE_NULLABLE_SLOTS)                \
    G(Smoke, CATALOGUE_SMOKE_SLOTS)                      \
    G(WebSocket, CATALOGUE_WEB_SOCKET_SLOTS)

// Read by RefSystemTypes.
#define CATALOGUE_SYSTEM_TYPES_SLOTS(X)                                                              \
    X(SystemCallbackByteTask, Zero, Delegate<void(FrameTask<std::uint8_t>)>)                         \
    X(SystemCallbackTask, Zero, Delegate<void(FrameTask<>)>)                                         \
    X(SystemCallbackByteWindow, Zero, Delegate<void(ByteWindow)>)                                    \
    X(SystemCallbackTupleRefRef, Zero, Delegate<void(TupleRefRef)>)                                  \
    X(SystemCallbackInt2, Zero, Delegate<void(Int2)>)                                                \
    X(SystemCallbackFloat3, Zero, Delegate<void(Float3)>)                                            \
    X(SystemCallbackByteByte, Zero, Delegate<void(std::uint8_t, std::uint8_t)>)                      \
    X(SystemCallbackByte, Zero, Delegate<void(std::uint8_t)>)                                        \
    X(SystemCallbackFloat, Zero, Delegate<void(float)>)                                              \
    X(SystemCallbackInt32Byte, Zero, Delegate<void(std::int32_t, std::uint8_t)>)                     \
    X(SystemCallbackInt32, Zero, Delegate<void(std::int32_t)>)                                       \
    X(SystemCallbackInt32Int32, Zero, Delegate<void(std::int32_t, std::int32_t)>)                    \
    X(SystemCallbackInt32Int32Int32, Zero, Delegate<void(std::int32_t, std::int32_t, std::int32_t)>) \
    X(SystemCallbackInt64Int64, Zero, Delegate<void(std::int64_t, std::int64_t)>)                    \
    X(SystemCallbackRefInt32, Zero, Delegate<void(Ref, std::int32_t)>)                               \
    X(SystemCallbackByteEnum, Zero, Delegate<void(ByteEnum)>)                                        \
    X(SystemCallbackIntEnum, Zero, Delegate<void(IntEnum)>)                                          \
    X(SystemCallbackAnimationState, Zero, Delegate<void(AnimationState)>)                            \
    X(SystemCallbackFloat3Second, Zero, Delegate<void(Float3)>)                                      \
    X(SystemCallbackRef, Zero, Delegate<void(Ref)>)                                                  \
    X(SystemCallbackRefRef, Zero, Delegate<void(Ref, Ref)>)                                          \
    X(SystemCallbackRefRefRef, Zero, Delegate<void(Ref, Ref, Ref)>)                                  \
    X(SystemByteFromNothing, Zero, Delegate<std::uint8_t()>)                                         \
    X(SystemChar16FromNothing, Zero, Delegate<char16_t()>)                                           \
    X(SystemInt16FromNothing, Zero, Delegate<std::int16_t()>)                                        \
    X(SystemInt32FromNothing, Zero, Delegate<std::int32_t()>)                                        \
    X(SystemInt64FromNothing, Zero, Delegate<std::int64_t()>)                                        \
    X(SystemRefFromNothing, Zero, Delegate<Ref()>)                                                   \
    X(SystemUInt16FromNothing, Zero, Delegate<std::uint16_t()>)                                      \
    X(SystemUInt32FromNothing, Zero, Delegate<std::uint32_t()>)                                      \
    X(SystemUInt64FromNothing, Zero, Delegate<std::uint64_t()>)                                      \
    X(SystemByteFromByte, Zero, Delegate<std::uint8_t(std::uint8_t)>)                                \
    X(SystemDoubleFromDouble, Zero, Delegate<double(double)>)                                        \
    X(SystemFloatFromFloat, Zero, Delegate<float(float)>)                                            \
    X(SystemByteFromInt32, Zero, Delegate<std::uint8_t(std::int32_t)>)                               \
    X(SystemInt32FromInt32, Zero, Delegate<std::int32_t(std::int32_t)>)                              \
    X(SystemInt64FromInt64, Zero, Delegate<std::int64_t(std::int64_t)>)                              \
    X(SystemByteFromRef, Zero, Delegate<std::uint8_t(Ref)>)                                          \
    X(SystemInt32FromRef, Zero, Delegate<std::int32_t(Ref)>)                                         \
    X(SystemRefFromRef, Zero, Delegate<Ref(Ref)>)                                                    \
    X(SystemRefFromRefRef, Zero, Delegate<Ref(Ref, Ref)>)                                            \
    X(SystemPredicateByteTask, Zero, Delegate<bool(FrameTask<std::uint8_t>)>)                        \
    X(SystemPredicateTask, Zero, Delegate<bool(FrameTask<>)>)                                        \
    X(SystemPredicateTupleRefRef, Zero, Delegate<bool(TupleRefRef)>)                                 \
    X(SystemPredicateInt2, Zero, Delegate<bool(Int2)>)                                               \
    X(SystemPredicateFloat, Zero, Delegate<bool(float)>)                                             \
    X(SystemPredicateBool, Zero, Delegate<bool(bool)>)                                               \
    X(SystemPredicateByte, Zero, Delegate<bool(std::uint8_t)>)                                       \
    X(SystemPredicateInt32, Zero, Delegate<bool(std::int32_t)>)                                      \
    X(SystemPredicateRef, Zero, Delegate<bool(Ref)>)                                                 \
    X(SystemPredicateUInt16, Zero, Delegate<bool(std::uint16_t)>)

// Read by RefQueries.
#define CATALOGUE_QUERIES_SLOTS(X)                                                   \
    X(QueryAggregateRef, Zero, Delegate<Ref(Ref, Ref)>)                              \
    X(QueryAggregateSeedRef, Zero, Delegate<Ref(Ref, Ref)>)                          \
    X(QueryAllInt32, Zero, Delegate<bool(std::int32_t)>)                             \
    X(QueryAllRef, Zero, Delegate<bool(Ref)>)                                        \
    X(QueryAllByteEnum, Zero, Delegate<bool(ByteEnum)>)                              \
    X(QueryAllIntEnum, Zero, Delegate<bool(IntEnum)>)                                \
    X(QueryAllEntryIntInt, Zero, Delegate<bool(EntryIntInt)>)                        \
    X(QueryAllEntryIntRef, Zero, Delegate<bool(EntryIntRef)>)                        \
    X(QueryAnyInt32, Zero, Delegate<bool(std::int32_t)>)                             \
    X(QueryAnyRef, Zero, Delegate<bool(Ref)>)                                        \
    X(QueryAnyByteEnum, Zero, Delegate<bool(ByteEnum)>)                              \
    X(QueryAnyIntEnum, Zero, Delegate<bool(IntEnum)>)                                \
    X(QueryAnyEntryIntInt, Zero, Delegate<bool(EntryIntInt)>)                        \
    X(QueryAnyEntryIntRef, Zero, Delegate<bool(EntryIntRef)>)                        \
    X(QueryCountInt32, Zero, Delegate<bool(std::int32_t)>)                           \
    X(QueryCountRef, Zero, Delegate<bool(Ref)>)                                      \
    X(QueryCountByteEnum, Zero, Delegate<bool(ByteEnum)>)                            \
    X(QueryCountIntEnum, Zero, Delegate<bool(IntEnum)>)                              \
    X(QueryCountEntryIntInt, Zero, Delegate<bool(EntryIntInt)>)                      \
    X(QueryCountEntryIntRef, Zero, Delegate<bool(EntryIntRef)>)                      \
    X(QueryFirstInt32, Zero, Delegate<bool(std::int32_t)>)                           \
    X(QueryFirstRef, Zero, Delegate<bool(Ref)>)                                      \
    X(QueryFirstByteEnum, Zero, Delegate<bool(ByteEnum)>)                            \
    X(QueryFirstIntEnum, Zero, Delegate<bool(IntEnum)>)                              \
    X(QueryFirstEntryIntInt, Zero, Delegate<bool(EntryIntInt)>)                      \
    X(QueryFirstEntryIntRef, Zero, Delegate<bool(EntryIntRef)>)                      \
    X(QueryFirstOrDefaultInt32, Zero, Delegate<bool(std::int32_t)>)                  \
    X(QueryFirstOrDefaultRef, Zero, Delegate<bool(Ref)>)                             \
    X(QueryFirstOrDefaultByteEnum, Zero, Delegate<bool(ByteEnum)>)                   \
    X(QueryFirstOrDefaultIntEnum, Zero, Delegate<bool(IntEnum)>)                     \
    X(QueryFirstOrDefaultEntryIntInt, Zero, Delegate<bool(EntryIntInt)>)             \
    X(QueryFirstOrDefaultEntryIntRef, Zero, Delegate<bool(EntryIntRef)>)             \
    X(QueryLastInt32, Zero, Delegate<bool(std::int32_t)>)                            \
    X(QueryLastRef, Zero, Delegate<bool(Ref)>)                                       \
    X(QueryLastByteEnum, Zero, Delegate<bool(ByteEnum)>)                             \
    X(QueryLastIntEnum, Zero, Delegate<bool(IntEnum)>)                               \
    X(QueryLastEntryIntInt, Zero, Delegate<bool(EntryIntInt)>)                       \
    X(QueryLastEntryIntRef, Zero, Delegate<bool(EntryIntRef)>)                       \
    X(QueryMinInt32, Zero, Delegate<std::int32_t(std::int32_t)>)                     \
    X(QueryMinRef, Zero, Delegate<std::int32_t(Ref)>)                                \
    X(QueryMinByteEnum, Zero, Delegate<std::int32_t(ByteEnum)>)                      \
    X(QueryMinIntEnum, Zero, Delegate<std::int32_t(IntEnum)>)                        \
    X(QueryMinEntryIntInt, Zero, Delegate<std::int32_t(EntryIntInt)>)                \
    X(QueryMinEntryIntRef, Zero, Delegate<std::int32_t(EntryIntRef)>)                \
    X(QueryOrderByInt32, Identity, Delegate<std::int32_t(std::int32_t)>)             \
    X(QueryOrderByRef, Identity, Delegate<Ref(Ref)>)                                 \
    X(QueryOrderByByteEnum, Identity, Delegate<ByteEnum(ByteEnum)>)                  \
    X(QueryOrderByIntEnum, Identity, Delegate<IntEnum(IntEnum)>)                     \
    X(QueryOrderByKeyOfRef, Zero, Delegate<std::int32_t(Ref)>)                       \
    X(QueryOrderByKeyOfByteEnum, Zero, Delegate<std::int32_t(ByteEnum)>)             \
    X(QueryOrderByKeyOfIntEnum, Zero, Delegate<std::int32_t(IntEnum)>)               \
    X(QueryOrderByKeyOfEntryIntInt, Zero, Delegate<std::int32_t(EntryIntInt)>)       \
    X(QueryOrderByKeyOfEntryIntRef, Zero, Delegate<std::int32_t(EntryIntRef)>)       \
    X(QuerySelectInt32, Identity, Delegate<std::int32_t(std::int32_t)>)              \
    X(QuerySelectRef, Identity, Delegate<Ref(Ref)>)                                  \
    X(QuerySelectByteEnum, Identity, Delegate<ByteEnum(ByteEnum)>)                   \
    X(QuerySelectIntEnum, Identity, Delegate<IntEnum(IntEnum)>)                      \
    X(QuerySelectEntryIntInt, Identity, Delegate<EntryIntInt(EntryIntInt)>)          \
    X(QuerySelectEntryIntRef, Identity, Delegate<EntryIntRef(EntryIntRef)>)          \
    X(QuerySelectKeyOfRef, Zero, Delegate<std::int32_t(Ref)>)                        \
    X(QuerySelectKeyOfByteEnum, Zero, Delegate<std::int32_t(ByteEnum)>)              \
    X(QuerySelectKeyOfIntEnum, Zero, Delegate<std::int32_t(IntEnum)>)                \
    X(QuerySelectKeyOfEntryIntInt, Zero, Delegate<std::int32_t(EntryIntInt)>)        \
    X(QuerySelectKeyOfEntryIntRef, Zero, Delegate<std::int32_t(EntryIntRef)>)        \
    X(QuerySumInt32, Zero, Delegate<std::int32_t(std::int32_t)>)                     \
    X(QuerySumRef, Zero, Delegate<std::int32_t(Ref)>)                                \
    X(QuerySumByteEnum, Zero, Delegate<std::int32_t(ByteEnum)>)                      \
    X(QuerySumIntEnum, Zero, Delegate<std::int32_t(IntEnum)>)                        \
    X(QuerySumEntryIntInt, Zero, Delegate<std::int32_t(EntryIntInt)>)                \
    X(QuerySumEntryIntRef, Zero, Delegate<std::int32_t(EntryIntRef)>)                \
    X(QueryToMapKey, Zero, Delegate<std::int32_t(Ref)>)                              \
    X(QueryToMapPairKey, Zero, Delegate<std::int32_t(Ref)>)                          \
    X(QueryToMapPairValue, Zero, Delegate<std::int32_t(Ref)>)                        \
    X(QueryWhereInt32, Zero, Delegate<bool(std::int32_t)>)                           \
    X(QueryWhereRef, Zero, Delegate<bool(Ref)>)                                      \
    X(QueryWhereByteEnum, Zero, Delegate<bool(ByteEnum)>)                            \
    X(QueryWhereIntEnum, Zero, Delegate<bool(IntEnum)>)                              \
    X(QueryWhereEntryIntInt, Zero, Delegate<bool(EntryIntInt)>)                      \
    X(QueryWhereEntryIntRef, Zero, Delegate<bool(EntryIntRef)>)                      \
    X(QueryWhereIndexedInt32, Zero, Delegate<bool(std::int32_t, std::int32_t)>)      \
    X(QueryWhereIndexedRef, Zero, Delegate<bool(Ref, std::int32_t)>)                 \
    X(QueryWhereIndexedByteEnum, Zero, Delegate<bool(ByteEnum, std::int32_t)>)       \
    X(QueryWhereIndexedIntEnum, Zero, Delegate<bool(IntEnum, std::int32_t)>)         \
    X(QueryWhereIndexedEntryIntInt, Zero, Delegate<bool(EntryIntInt, std::int32_t)>) \
    X(QueryWhereIndexedEntryIntRef, Zero, Delegate<bool(EntryIntRef, std::int32_t)>)

// Read by Comparison.
#define CATALOGUE_COMPARISON_SLOTS(X)                                                          \
    X(ComparisonByteEnum, Zero, Delegate<std::int32_t(const ByteEnum&, const ByteEnum&)>)      \
    X(ComparisonIntEnum, Zero, Delegate<std::int32_t(const IntEnum&, const IntEnum&)>)         \
    X(ComparisonInt32, Zero, Delegate<std::int32_t(const std::int32_t&, const std::int32_t&)>) \
    X(ComparisonRef, Zero, Delegate<std::int32_t(const Ref&, const Ref&)>)

// Read by Funcs.
#define CATALOGUE_FUNCS_SLOTS(X)                                                      \
    X(FuncTaskFromNothing, Zero, Delegate<FrameTask<>()>)                             \
    X(FuncFireAndForgetFromNothing, Zero, Delegate<platform::tasks::FireAndForget()>) \
    X(FuncIntEnumFromIntEnum, Zero, Delegate<IntEnum(IntEnum)>)                       \
    X(FuncByteFromIntEnum, Zero, Delegate<std::uint8_t(IntEnum)>)                     \
    X(FuncInt32FromIntEnum, Zero, Delegate<std::int32_t(IntEnum)>)                    \
    X(FuncRefFromIntEnum, Zero, Delegate<Ref(IntEnum)>)                               \
    X(FuncByteEnumFromByteEnum, Zero, Delegate<ByteEnum(ByteEnum)>)                   \
    X(FuncInt32FromByteEnum, Zero, Delegate<std::int32_t(ByteEnum)>)                  \
    X(FuncRefFromByteEnum, Zero, Delegate<Ref(ByteEnum)>)                             \
    X(FuncByteFromByte, Zero, Delegate<std::uint8_t(std::uint8_t)>)                   \
    X(FuncByteFromNothing, Zero, Delegate<std::uint8_t()>)                            \
    X(FuncInt32FromEntryIntInt, Zero, Delegate<std::int32_t(EntryIntInt)>)            \
    X(FuncByteFromEntryIntRef, Zero, Delegate<std::uint8_t(EntryIntRef)>)             \
    X(FuncDoubleFromDouble, Zero, Delegate<double(double)>)                           \
    X(FuncInt16FromNothing, Zero, Delegate<std::int16_t()>)                           \
    X(FuncTaskFromInt32, Zero, Delegate<FrameTask<>(std::int32_t)>)                   \
    X(FuncByteFromInt32, Zero, Delegate<std::uint8_t(std::int32_t)>)                  \
    X(FuncInt32FromInt32, Zero, Delegate<std::int32_t(std::int32_t)>)                 \
    X(FuncInt32FromNothing, Zero, Delegate<std::int32_t()>)                           \
    X(FuncInt64FromInt64, Zero, Delegate<std::int64_t(std::int64_t)>)                 \
    X(FuncInt64FromNothing, Zero, Delegate<std::int64_t()>)                           \
    X(FuncTaskFromRef, Zero, Delegate<FrameTask<>(Ref)>)                              \
    X(FuncByteFromRef, Zero, Delegate<std::uint8_t(Ref)>)                             \
    X(FuncByteFromRefInt32, Zero, Delegate<std::uint8_t(Ref, std::int32_t)>)          \
    X(FuncInt32FromRef, Zero, Delegate<std::int32_t(Ref)>)                            \
    X(FuncRefFromRefRef, Zero, Delegate<Ref(Ref, Ref)>)                               \
    X(FuncRefFromRef, Zero, Delegate<Ref(Ref)>)                                       \
    X(FuncRefFromNothing, Zero, Delegate<Ref()>)                                      \
    X(FuncFloatFromFloat, Zero, Delegate<float(float)>)

// Read by Predicate.
#define CATALOGUE_PREDICATE_SLOTS(X)                           \
    X(PredicateByteEnum, Zero, Delegate<bool(ByteEnum)>)       \
    X(PredicateIntEnum, Zero, Delegate<bool(IntEnum)>)         \
    X(PredicateEntryRefRef, Zero, Delegate<bool(EntryRefRef)>) \
    X(PredicateRef, Zero, Delegate<bool(Ref)>)

// Read by EngineCallbacks.
#define CATALOGUE_ENGINE_CALLBACKS_SLOTS(X)                                                                \
    X(EngineCallbackByteEnum, Zero, platform::scene::EngineCallback<ByteEnum>)                             \
    X(EngineCallbackIntEnum, Zero, platform::scene::EngineCallback<IntEnum>)                               \
    X(EngineCallbackByteRef, Zero, platform::scene::EngineCallback<std::uint8_t, Ref>)                     \
    X(EngineCallbackByte, Zero, platform::scene::EngineCallback<std::uint8_t>)                             \
    X(EngineCallbackDouble, Zero, platform::scene::EngineCallback<double>)                                 \
    X(EngineCallbackInt32Byte, Zero, platform::scene::EngineCallback<std::int32_t, std::uint8_t>)          \
    X(EngineCallbackInt32Int32Int32, Zero,                                                                 \
      platform::scene::EngineCallback<std::int32_t, std::int32_t, std::int32_t>)                           \
    X(EngineCallbackInt32, Zero, platform::scene::EngineCallback<std::int32_t>)                            \
    X(EngineCallbackInt64, Zero, platform::scene::EngineCallback<std::int64_t>)                            \
    X(EngineCallbackRefIntEnum, Zero, platform::scene::EngineCallback<Ref, IntEnum>)                       \
    X(EngineCallbackRefDouble, Zero, platform::scene::EngineCallback<Ref, double>)                         \
    X(EngineCallbackRefInt32Int32, Zero, platform::scene::EngineCallback<Ref, std::int32_t, std::int32_t>) \
    X(EngineCallbackRefInt32, Zero, platform::scene::EngineCallback<Ref, std::int32_t>)                    \
    X(EngineCallbackRefRef, Zero, platform::scene::EngineCallback<Ref, Ref>)                               \
    X(EngineCallbackRefAnimationState, Zero, platform::scene::EngineCallback<Ref, AnimationState>)         \
    X(EngineCallbackRef, Zero, platform::scene::EngineCallback<Ref>)                                       \
    X(EngineCallbackFloat, Zero, platform::scene::EngineCallback<float>)                                   \
    X(EngineCallbackInt3, Zero, platform::scene::EngineCallback<Int3>)

// Read by RefMisc.
#define CATALOGUE_MISC_SLOTS(X) X(MiscCallbackRefRef, Zero, Delegate<void(Ref, Ref)>)

// Read by RefNullable.
#define CATALOGUE_NULLABLE_SLOTS(X)                          \
    X(NullableTakeWhile, True, Delegate<bool(std::int32_t)>) \
    X(NullableAll, True, Delegate<bool(std::int32_t)>)       \
    X(NullableWaitWhile, True, Delegate<bool()>)             \
    X(NullableWaitUntil, True, Delegate<bool()>)

// Read by the smoke routines.
#define CATALOGUE_SMOKE_SLOTS(X)                                                 \
    X(SmokeMain1, Main1Function, Delegate<platform::pool::PoolTask<>()>)         \
    X(SmokeTestAsync, TestAsyncFunction, Delegate<platform::pool::PoolTask<>()>) \
    X(SmokeTestAsyncValue, TestAsyncValueFunction, Delegate<platform::pool::PoolTask<std::int32_t>()>)

// Read by WebSocketRef.
#define CATALOGUE_WEB_SOCKET_SLOTS(X)                                                             \
    X(WebSocketOpened, Zero, Delegate<void(Ref, platform::websocket::OpenEventArgs)>)             \
    X(WebSocketClosed, Zero, Delegate<void(Ref, platform::websocket::CloseEventArgs)>)            \
    X(WebSocketMessageReceived, Zero, Delegate<void(Ref, platform::websocket::MessageEventArgs)>) \
    X(WebSocketErrorOccurred, Zero, Delegate<void(Ref, platform::websocket::ErrorEventArgs)>)
