// A game module that uses every entry of the instantiation catalogue and is built so that it
// cannot compile an instantiation of its own: everything it calls of a listed instantiation
// must come from the host. Loading it with immediate binding therefore fails, naming the
// symbol, when the host lacks any of them. Built a second time without the catalogue's
// declarations (CATALOGUE_PROOF_PLAIN) to show what the catalogue saves a module.
//
// Nothing here is run: the functions exist for their calls. The module writes no templates of
// its own, since it could not instantiate them either; the per-type code is spelled out by the
// catalogue's own type lists.
#ifndef CATALOGUE_PROOF_PLAIN
#include "catalogue/Catalogue.h"
#endif

#include <google/protobuf/message.h>
#include <google/protobuf/repeated_field.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/CatalogueTypes.h"
#include "catalogue/RefTypes.h"
#include "catalogue/SlotTable.h"
#include "catalogue/instantiations/Collections.h"
#include "catalogue/instantiations/Delegates.h"
#include "catalogue/instantiations/Engine.h"
#include "catalogue/instantiations/Json.h"
#include "catalogue/instantiations/Memory.h"
#include "catalogue/instantiations/Protobuf.h"
#include "catalogue/instantiations/Queries.h"
#include "catalogue/instantiations/Tasks.h"
#include "catalogue/instantiations/Text.h"
#include "platform/protobuf/MessageCodec.h"
#include "platform/tasks/EnumeratorTask.h"

using namespace game::catalogue;
namespace core = platform::core;
namespace query = platform::core::query;
namespace tasks = platform::tasks;
namespace pool = platform::pool;
namespace scene = platform::scene;

// Walks the range by reference, then boxes it and awaits it as an enumerator, so both the
// iterators and the boxed form have to come from the host. RANGE is written out twice, so an
// argument such as core::KeysOf(map) is called twice. The outer braces let the macro be repeated
// without semicolons or clashing names.
#define USE_ITEMS(RANGE)                                             \
    {                                                                \
        for (const auto& item : RANGE) static_cast<void>(item);      \
        static_cast<void>(tasks::AwaitEnumerator(core::Box(RANGE))); \
    }

namespace proof {

// The functions take their values from the caller, through `values`: the module may not compile
// the constructors of tuples and pairs (they are not the catalogue's), so it makes none.
#define VALUE(...) (*static_cast<const __VA_ARGS__*>(values))

// The element is copied in from VALUE, so this macro suits only copyable element types. A type
// with a bare comma in it cannot be passed as T, because the preprocessor would split it into two
// arguments.
#define USE_LIST(T)               \
    {                             \
        core::List<T> list;       \
        list.push_back(VALUE(T)); \
        USE_ITEMS(list)           \
    }
// Fills the list from a temporary and walks it without USE_ITEMS. Unlike USE_LIST, it therefore
// asks for neither a copy of an element nor a boxed list.
#define USE_TASK_LIST(T)                                 \
    {                                                    \
        core::List<T> list;                              \
        list.push_back(T());                             \
        for (auto& task : list) static_cast<void>(task); \
    }
// The set stays empty: walking and boxing it needs no element. The call of key_eq adds the set's
// equality object to what is used.
#define USE_SET(T)                       \
    {                                    \
        core::Set<T> set;                \
        USE_ITEMS(set)                   \
        static_cast<void>(set.key_eq()); \
    }
// A queue is walked through core::ItemsOf, and it is that view, not the queue, that gets boxed.
// USE_STACK does the same for stacks.
#define USE_QUEUE(T)                    \
    {                                   \
        core::Queue<T> queue;           \
        USE_ITEMS(core::ItemsOf(queue)) \
    }
#define USE_STACK(T)                    \
    {                                   \
        core::Stack<T> stack;           \
        USE_ITEMS(core::ItemsOf(stack)) \
    }
// The entries, the keys and the values are three ranges of different types, so each is walked and
// boxed separately.
#define USE_MAP(K, V)                  \
    {                                  \
        core::Map<K, V> map;           \
        USE_ITEMS(map)                 \
        USE_ITEMS(core::KeysOf(map))   \
        USE_ITEMS(core::ValuesOf(map)) \
    }

// The single pointer is read as a different type by each VALUE, which is acceptable only because
// the function exists to be compiled. Calling it with a real object would be undefined behaviour
// for nearly all of the types.
void UseCollections(const void* values) {
    // Each list macro applies the macro it is given to its entries in turn. A type added to a
    // catalogue list is thus used here without an edit, and the host must then provide its
    // instantiation.
    CATALOGUE_COPYABLE_LIST_ELEMENTS(USE_LIST)
    CATALOGUE_TASK_LIST_ELEMENTS(USE_TASK_LIST)
    CATALOGUE_BASIC_ELEMENTS(USE_SET)
    CATALOGUE_QUEUE_ELEMENTS(USE_QUEUE)
    CATALOGUE_BASIC_ELEMENTS(USE_STACK)
    CATALOGUE_MAPS(USE_MAP)
}

// The comparer is made from an empty comparison, which is enough to name Create and Compare for T.
// Compare is reached through the pointer that Create returns.
#define USE_COMPARISON(T) \
    static_cast<void>(core::Comparer<T>::Create(core::Comparison<T>{})->Compare(VALUE(T), VALUE(T)));
// Default hands out a comparer by reference. Equals and GetHashCode are both called, since a keyed
// collection needs the two together.
#define USE_EQUALITY(T)                                              \
    {                                                                \
        const auto& comparer = core::EqualityComparer<T>::Default(); \
        static_cast<void>(comparer.Equals(VALUE(T), VALUE(T)));      \
        static_cast<void>(comparer.GetHashCode(VALUE(T)));           \
    }
// Uses T{} where the macros above use VALUE, so a type in this list must be one that can be
// value-initialised without a constructor outside the catalogue. The catalogue's own MyComparer
// and the default comparer are both called for the same T.
#define USE_MY_COMPARER(T)                                                 \
    {                                                                      \
        const MyComparer<T> comparer;                                      \
        static_cast<void>(comparer.Compare(T{}, T{}));                     \
        static_cast<void>(core::Comparer<T>::Default().Compare(T{}, T{})); \
    }
// Every cached delegate's type, through the holder's slot table. catalogue/SlotShapes.cpp checks
// that the table covers every listed delegate and engine-callback shape, so this stands for them.
#define USE_SLOT(name, kind, ...)                   \
    {                                               \
        const __VA_ARGS__ none;                     \
        const __VA_ARGS__ copy = none;              \
        static_cast<void>(copy == none);            \
        static_cast<void>(static_cast<bool>(copy)); \
    }
// The slot table has two levels: each entry passes a group name and the macro that lists the
// group's slots, and that inner list is expanded here with USE_SLOT. The group name is not needed.
// USE_SLOT takes the delegate type as its variadic tail because a signature with several
// parameters contains commas.
#define USE_SLOT_GROUP(group, slots) slots(USE_SLOT)

void UseComparersAndDelegates(const void* values) {
    CATALOGUE_COMPARISON_COMPARERS(USE_COMPARISON)
    CATALOGUE_EQUALITY_COMPARERS(USE_EQUALITY)
    CATALOGUE_MY_COMPARERS(USE_MY_COMPARER)
    CATALOGUE_SLOT_GROUPS(USE_SLOT_GROUP)
    static_cast<void>(core::HashCode::Combine(Ref{}));
    // Combine for one reference, for two integers and for two references are separate
    // instantiations, so each is spelled out.
    static_cast<void>(core::HashCode::Combine(std::int32_t{}, std::int32_t{}));
    static_cast<void>(core::HashCode::Combine(Ref{}, Ref{}));
}

// Covers three kinds of view over T: a writable span, a read-only span and the span of a read-only
// memory. All are empty, so no element has to be constructed.
#define USE_VIEW(T)                                                                            \
    {                                                                                          \
        for (const T& item : std::span<T>{}) static_cast<void>(item);                          \
        for (const T& item : std::span<const T>{}) static_cast<void>(item);                    \
        for (const T& item : core::ReadOnlyMemory<T>::Empty().Span()) static_cast<void>(item); \
    }
#define USE_SEGMENT(T) \
    for (const T& item : core::ArraySegment<T>{}) static_cast<void>(item);
// A length of 0 is enough here, since the aim is to name Create and Rent for T and not to use the
// array.
#define USE_POOL(T) static_cast<void>(core::ArrayPool<T>::Create()->Rent(0));
// Walking a sequence gives windows, not elements, so the loop takes the span of each window.
#define USE_SEQUENCE(T) \
    for (const auto& window : core::ReadOnlySequence<T>{}) static_cast<void>(window.Span());
// The writable Memory is a different type from the ReadOnlyMemory in USE_VIEW and has an element
// list of its own.
#define USE_WINDOW(T) \
    for (const T& item : core::Memory<T>::Empty().Span()) static_cast<void>(item);
// Two unrelated operations share this macro because they share an element list: the empty array of
// T and the reversal of a span in place.
#define USE_EMPTY_ARRAY(T)                        \
    {                                             \
        static_cast<void>(core::EmptyArray<T>()); \
        query::ReverseInPlace<T>(std::span<T>{}); \
    }

// Takes no values pointer, unlike the functions above, because each view, pool and sequence here
// can be made without an element.
void UseMemory() {
    CATALOGUE_VIEW_ELEMENTS(USE_VIEW)
    CATALOGUE_SEGMENT_ELEMENTS(USE_SEGMENT)
    CATALOGUE_POOL_ELEMENTS(USE_POOL)
    CATALOGUE_SEQUENCE_ELEMENTS(USE_SEQUENCE)
    CATALOGUE_WINDOW_ELEMENTS(USE_WINDOW)
    CATALOGUE_EMPTY_ARRAY_ELEMENTS(USE_EMPTY_ARRAY)
}

// Calls each operator with its type arguments written out, so the instantiation does not depend on
// deduction. Forms with and without a predicate are different functions, and so are the two forms
// of Where, the second of which also passes a 32-bit index. Min and Sum take a selector to 32-bit
// integers here; Min over the elements themselves is in USE_GENERIC_MIN.
#define USE_QUERY(E)                                                                         \
    {                                                                                        \
        const std::span<const E> source(VALUE(core::List<E>));                               \
        const core::Predicate<E> predicate;                                                  \
        const core::Delegate<std::int32_t(E)> selector;                                      \
        static_cast<void>(query::All<E>(source, predicate));                                 \
        static_cast<void>(query::Any<E>(source));                                            \
        static_cast<void>(query::Any<E>(source, predicate));                                 \
        static_cast<void>(query::Contains<E>(source, VALUE(E)));                             \
        static_cast<void>(query::Count<E>(source));                                          \
        static_cast<void>(query::Count<E>(source, predicate));                               \
        static_cast<void>(query::First<E>(source));                                          \
        static_cast<void>(query::First<E>(source, predicate));                               \
        static_cast<void>(query::FirstOrDefault<E>(source));                                 \
        static_cast<void>(query::FirstOrDefault<E>(source, predicate));                      \
        static_cast<void>(query::Last<E>(source));                                           \
        static_cast<void>(query::Last<E>(source, predicate));                                \
        static_cast<void>(query::Min<E>(source, selector));                                  \
        static_cast<void>(query::Select<E, E>(source, core::Delegate<E(E)>{}));              \
        static_cast<void>(query::Sum<E>(source, selector));                                  \
        static_cast<void>(query::ToList<E>(source));                                         \
        static_cast<void>(query::Where<E>(source, predicate));                               \
        static_cast<void>(query::Where<E>(source, core::Delegate<bool(E, std::int32_t)>{})); \
    }
// The key type of OrderBy is the element type itself, so it needs elements that can be ordered
// directly. USE_KEYED_QUERY covers ordering by a 32-bit key.
#define USE_SCALAR_QUERY(E)                                                      \
    {                                                                            \
        const std::span<const E> source;                                         \
        static_cast<void>(query::Reverse<E>(source));                            \
        static_cast<void>(query::OrderBy<E, E>(source, core::Delegate<E(E)>{})); \
    }
// Both operators go from E to a 32-bit integer, one as the sort key and one as the result.
// USE_QUERY has only the Select that stays within E.
#define USE_KEYED_QUERY(E)                                                                             \
    {                                                                                                  \
        const std::span<const E> source;                                                               \
        static_cast<void>(query::OrderBy<E, std::int32_t>(source, core::Delegate<std::int32_t(E)>{})); \
        static_cast<void>(query::Select<E, std::int32_t>(source, core::Delegate<std::int32_t(E)>{}));  \
    }
// This Min has no selector and compares the elements themselves, a different overload from the one
// in USE_QUERY.
#define USE_GENERIC_MIN(E)                        \
    {                                             \
        const std::span<const E> source;          \
        static_cast<void>(query::Min<E>(source)); \
    }

// The type lists cover the operators used with many element types. The calls below them are those
// listed for a single combination, and these have to be kept in step with the catalogue by hand.
void UseQueries(const void* values) {
    CATALOGUE_QUERY_ELEMENTS(USE_QUERY)
    CATALOGUE_SCALAR_QUERY_ELEMENTS(USE_SCALAR_QUERY)
    CATALOGUE_KEYED_QUERY_ELEMENTS(USE_KEYED_QUERY)
    CATALOGUE_GENERIC_MIN_ELEMENTS(USE_GENERIC_MIN)
    const std::span<const Ref> references;
    const core::Delegate<Ref(Ref, Ref)> combine;
    static_cast<void>(query::Aggregate<Ref>(references, combine));
    // The seeded form has a second type argument for the accumulated value. Here it is also Ref,
    // but it is still a different function from the unseeded call above.
    static_cast<void>(query::Aggregate<Ref, Ref>(references, Ref{}, combine));
    // With two type arguments there is only a key selector. The call below adds a third type and a
    // second selector, for the values.
    static_cast<void>(query::ToMap<Ref, std::int32_t>(references, core::Delegate<std::int32_t(Ref)>{}));
    static_cast<void>(query::ToMap<Ref, std::int32_t, std::int32_t>(
        references, core::Delegate<std::int32_t(Ref)>{}, core::Delegate<std::int32_t(Ref)>{}));
    const std::span<const std::int32_t> integers;
    static_cast<void>(query::Min(integers));
    static_cast<void>(query::Sum(integers));
    // Reversal is the only query listed for bytes. Another byte operator called here would stop
    // the module from loading, which is what OutsideModule.cpp shows with Any over the same type.
    static_cast<void>(query::Reverse<std::uint8_t>(std::span<const std::uint8_t>{}));
    static_cast<void>(query::Range(0, 1));
    static_cast<void>(query::TakeWhile<std::int32_t>(
        std::span<const std::int32_t>(VALUE(core::List<std::int32_t>)), core::Predicate<std::int32_t>{}));
    static_cast<void>(query::Skip<std::int32_t>(integers, 1));
}

// Relies on a local named builder where it is expanded and brings its own semicolon. The format
// text can be empty, since only the argument's type selects the instantiation.
#define USE_FORMAT(T) builder.AppendFormat(std::u16string_view(u""), T{});
// Joining with a single character and joining with a text are separate overloads. The name values
// is a local span here, not the pointer that VALUE reads.
#define USE_JOIN(E)                                                            \
    {                                                                          \
        const std::span<const E> values;                                       \
        static_cast<void>(core::JoinToText<E>(',', values));                   \
        static_cast<void>(core::JoinToText<E>(std::string_view(","), values)); \
    }

void UseText() {
    core::StringBuilder<char16_t> builder;
    builder.Append(Ref{});
    CATALOGUE_FORMAT_ARGUMENTS(USE_FORMAT)
    builder.AppendFormat(std::u16string_view(u""), Ref{}, Ref{});
    // Each number of arguments is an instantiation of its own. One argument is covered for every
    // type in the format list, two and three only for references.
    builder.AppendFormat(std::u16string_view(u""), Ref{}, Ref{}, Ref{});
    builder.AppendLine(Ref{});
    static_cast<void>(builder.ToString());
    // A prepared format has its argument types in its own type, so FormatTo accepts just those.
    // This one writes into an existing builder, while the calls of Format below return their
    // result.
    const core::PreparedFormat<char16_t, Ref> one{std::u16string_view(u"{0}")};
    one.FormatTo(builder, Ref{});
    static_cast<void>(core::PreparedFormat<char16_t, Ref, Ref, Ref, Ref, Ref, Ref>{{}}.Format(
        Ref{}, Ref{}, Ref{}, Ref{}, Ref{}, Ref{}));
    // This is the only use of char as the character type here; the formats above and the builder
    // work on char16_t.
    static_cast<void>(core::PreparedFormat<char, Ref, Ref>{{}}.Format(Ref{}, Ref{}));
    static_cast<void>(core::Concat(Ref{}));
    // Concat is written out for one, two and three references, as each count is a separate
    // function.
    static_cast<void>(core::Concat(Ref{}, Ref{}));
    static_cast<void>(core::Concat(Ref{}, Ref{}, Ref{}));
    CATALOGUE_JOIN_ELEMENTS(USE_JOIN)
    builder.Dispose();
}

// A default-constructed task has no coroutine behind it, and asking IsDone is enough to use Task
// for this result type.
#define USE_FRAME_RESULT(T)               \
    {                                     \
        const tasks::Task<T> task;        \
        static_cast<void>(task.IsDone()); \
    }
// Serves two lists in UseTasks, the ordinary pool results and those the catalogue lists without a
// result step, because both are used in the same way from outside.
#define USE_POOL_RESULT(T) static_cast<void>(pool::PoolTask<T>{}.Result());
// Each step wraps the task of the step before, and auto carries the growing result type along: the
// first timeout reports through its result, the second wraps that result, then come cancellation
// and AsyncLazy, whose type argument is deduced. Changing the order would ask the host for other
// instantiations. The moves are needed because each step takes over the task.
#define USE_TIMEOUT(K)                                                                                     \
    {                                                                                                      \
        auto reported = tasks::TimeoutWithoutException(tasks::Task<K>{}, tasks::FrameDuration{0});         \
        auto failing = tasks::Timeout(std::move(reported), tasks::FrameDuration{0});                       \
        auto attached = tasks::AttachExternalCancellation(std::move(failing), tasks::CancellationToken{}); \
        const tasks::AsyncLazy lazy(std::move(attached));                                                  \
        static_cast<void>(lazy.Task());                                                                    \
    }
// Sends a finished task to the pool kind and back, then continues it with a delegate that takes K
// and returns a task without a result. Forget ends the chain, as nothing awaits it. WhenAll and
// WhenAny get empty vectors, so no further tasks of K are made.
#define USE_COMBINATOR(K)                                                                  \
    {                                                                                      \
        auto back = pool::ToFrameTask(pool::ToPoolTask(tasks::FromResult(K{})));           \
        tasks::ContinueWith(std::move(back), core::Delegate<tasks::Task<>(K)>{}).Forget(); \
        static_cast<void>(tasks::WhenAll(std::vector<tasks::Task<K>>{}));                  \
        static_cast<void>(tasks::WhenAny(std::vector<tasks::Task<K>>{}));                  \
    }
// TrySetResult and SetResult are separate members, so both are called on the one source. The order
// means nothing here, as only the calls matter.
#define USE_SOURCE(K)                      \
    {                                      \
        tasks::CompletionSource<K> source; \
        source.TrySetResult(K{});          \
        source.SetResult(K{});             \
        static_cast<void>(source.Task());  \
    }

// A coroutine's frame and body are compiled where it is written, so this part belongs to the
// module. What it calls on the promise and the awaiters of Task has to come from the host. It
// awaits one task with a result and one Yield.
tasks::Task<std::int32_t> FrameCoroutine() {
    co_await tasks::FromResult(std::int32_t{});
    co_await tasks::Yield();
    co_return 1;
}

// The counterpart for pool tasks: it awaits a task without a result and a delay, and returns a
// value through the pool task's promise.
pool::PoolTask<std::int32_t> PoolCoroutine() {
    co_await pool::PoolTask<>{};
    co_await pool::PoolDelay(1);
    co_return 1;
}

// Three groups follow one another: the type lists, single result types and combinations outside
// those lists, and the two coroutines above.
void UseTasks() {
    CATALOGUE_FRAME_RESULTS(USE_FRAME_RESULT)
    CATALOGUE_POOL_RESULTS(USE_POOL_RESULT)
    CATALOGUE_POOL_RESULTS_WITHOUT_RESULT_STEP(USE_POOL_RESULT)
    CATALOGUE_TIMEOUT_KINDS(USE_TIMEOUT)
    CATALOGUE_COMBINATOR_KINDS(USE_COMBINATOR)
    CATALOGUE_SOURCE_KINDS(USE_SOURCE)
    CATALOGUE_TASK_LISTS(USE_TASK_LIST)
    static_cast<void>(tasks::Task<std::int64_t>{}.IsDone());
    // Signed and unsigned 64-bit results are different types to the linker, so one does not stand
    // for the other.
    static_cast<void>(tasks::Task<std::uint64_t>{}.IsDone());
    // WhenAll over tasks without results has its own return type, and that type then makes the
    // trip to the pool kind and back.
    static_cast<void>(pool::ToFrameTask(pool::ToPoolTask(tasks::WhenAll(std::vector<tasks::Task<>>{}))));
    static_cast<void>(tasks::AttachExternalCancellation(tasks::Task<Ref>{}, tasks::CancellationToken{}));
    // The form without a result is finished with Wait, the integer form below with Result. Each
    // names its return type explicitly and takes a delegate that makes the matching pool task.
    pool::RunOnPool<void>(core::Delegate<pool::PoolTask<>()>{}).Wait();
    static_cast<void>(
        pool::RunOnPool<std::int32_t>(core::Delegate<pool::PoolTask<std::int32_t>()>{}).Result());
    static_cast<void>(FrameCoroutine());
    static_cast<void>(PoolCoroutine());
}

void UseEngine(platform::engine::GameObject& object) {
    using platform::engine::Component;
    using platform::engine::GameObject;
    // Clone deduces its type from its argument, so the null pointers are given a type here. A bare
    // nullptr would leave nothing to deduce from.
    const GameObject* none = nullptr;
    GameObject* noParent = nullptr;
    static_cast<void>(scene::Clone(none));
    static_cast<void>(scene::Clone(none, noParent));
    // The overloads of Clone are gone through one by one: alone, under a parent, with the extra
    // flag, at a position and rotation, and at both with a parent. Dropping a line drops the check
    // of that overload.
    static_cast<void>(scene::Clone(none, noParent, false));
    static_cast<void>(scene::Clone(none, scene::Float3{}, scene::Rotation{}));
    static_cast<void>(scene::Clone(none, scene::Float3{}, scene::Rotation{}, noParent));
    // The same template for a second type, again with a typed null in place of an object.
    static_cast<void>(scene::Clone(static_cast<const scene::TimelineDirector*>(nullptr)));
    static_cast<void>(scene::GetComponent<Component>(object));
    static_cast<void>(scene::GetComponentInParent<Component>(object));
    static_cast<void>(scene::GetComponentInChildren<Component>(object));
    static_cast<void>(scene::GetComponentsInChildren<Component>(object, true));
    // AddComponent and GetComponent are members of the object here. They are separate templates
    // from the free functions of scene used above.
    static_cast<void>(object.AddComponent<Component>());
    static_cast<void>(object.GetComponent<Component>());
    static_cast<void>(scene::CreateDataAsset<scene::DataAsset>());
    // The listener and the values given to Invoke have to match the event's three type arguments,
    // a reference and two 32-bit integers.
    scene::EngineEvent<Ref, std::int32_t, std::int32_t> event;
    event.AddListener(EventCallback{});
    event.Invoke(Ref{}, 0, 0);
    static_cast<void>(scene::Playable<scene::PlayableBehaviour>::Create(scene::PlayableGraph{}, 0));
    scene::GraphicsHolder graphics(nullptr);
    static_cast<void>(graphics.GetMeshFactory<scene::RectMesh>());
}

void UsePackages() {
    using google::protobuf::Message;
    // Reading and writing are separate templates over the record type, so both are called for
    // TestTable.
    static_cast<void>(platform::json::ReadRecord<RefTypes::TestTable>(""));
    static_cast<void>(platform::json::WriteRecord(RefTypes::TestTable{}));
    // Message is an abstract class, so the field stays empty and is walked by reference. Walking
    // it by value would not compile.
    google::protobuf::RepeatedPtrField<Message> messages;
    for (Message& message : messages) static_cast<void>(message);
    static_cast<void>(messages.size());
    // Fields of plain numbers use a different container, RepeatedField, whose elements can be
    // taken by value.
    const google::protobuf::RepeatedField<std::int32_t> integers;
    for (const std::int32_t value : integers) static_cast<void>(value);
    const platform::protobuf::MessageParser<Message> parser(nullptr);
    // The codec is built from the parser above, so the parser has to be declared first. Reading
    // through it uses the message form of the codec.
    const auto codec = platform::protobuf::FieldCodec<Message>::ForMessage(0, parser);
    static_cast<void>(codec.Read({}));
    static_cast<void>(platform::protobuf::CheckNotNull(Ref{}, nullptr));
}

}  // namespace proof

// The loader test looks this up to see that the module is in.
extern "C" int CatalogueProofFamilies() { return 8; }
