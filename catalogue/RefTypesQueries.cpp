// RefTypes' query-operator entries: each operator of the catalogue applied to an empty array of
// each of its element types, its function arguments read from the cached slots named after it.
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/RefTypesSupport.h"
#include "platform/core/Query.h"
#include "platform/core/StringBuilder.h"

namespace game::catalogue {

namespace core = platform::core;
namespace query = platform::core::query;

// Works through one operator at a time, first without a delegate where that form is listed, then
// with one. The calls read 85 slots, the size of the Queries group: 2 for Aggregate, 6 each for
// All, Any, Count, First, FirstOrDefault, Last, Min and Sum, 9 for OrderBy, 11 for Select, 3 for
// ToMap and 12 for Where. A slot added to that group therefore needs its own call here, as well as
// new numbers in the layout checks of DelegateSlots.h.
void RefTypes::RefQueries() {
    // One vector for each element type: two enums, an integer, a reference and two key-value
    // entries. They are const and stay empty, and every operator below shares them.
    const std::vector<ByteEnum> bytes;
    const std::vector<IntEnum> ints;
    const std::vector<std::int32_t> integers;
    const std::vector<Ref> references;
    const std::vector<EntryIntInt> intEntries;
    const std::vector<EntryIntRef> refEntries;
    // The holder is bound once by reference and serves all the slot reads below.
    auto& holder = Holder();
    // Aggregate is listed for references alone. The form without a seed names one type; the seeded
    // form names two and takes its starting value ahead of the delegate.
    static_cast<void>(query::Aggregate<Ref>(references, holder.Slot<SlotId::QueryAggregateRef>()));
    static_cast<void>(
        query::Aggregate<Ref, Ref>(references, Ref{}, holder.Slot<SlotId::QueryAggregateSeedRef>()));
    // From here on a slot's name is built from the operator and the element type, as in
    // QueryAllInt32. The vector, the template argument and the slot must agree on that type, so
    // change all three together when copying a line.
    static_cast<void>(query::All<std::int32_t>(integers, holder.Slot<SlotId::QueryAllInt32>()));
    static_cast<void>(query::All<Ref>(references, holder.Slot<SlotId::QueryAllRef>()));
    static_cast<void>(query::All<ByteEnum>(bytes, holder.Slot<SlotId::QueryAllByteEnum>()));
    static_cast<void>(query::All<IntEnum>(ints, holder.Slot<SlotId::QueryAllIntEnum>()));
    static_cast<void>(query::All<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryAllEntryIntInt>()));
    static_cast<void>(query::All<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryAllEntryIntRef>()));
    // Reverse leaves out the two entry types. Int32 and Ref are also reversed in RefArray, so the
    // enums are what this block adds.
    static_cast<void>(query::Reverse<std::int32_t>(integers));
    static_cast<void>(query::Reverse<Ref>(references));
    static_cast<void>(query::Reverse<ByteEnum>(bytes));
    static_cast<void>(query::Reverse<IntEnum>(ints));
    // Without a delegate Any needs no slot. The six calls after these pass one, and the number of
    // arguments alone selects the form.
    static_cast<void>(query::Any<std::int32_t>(integers));
    static_cast<void>(query::Any<Ref>(references));
    static_cast<void>(query::Any<ByteEnum>(bytes));
    static_cast<void>(query::Any<IntEnum>(ints));
    static_cast<void>(query::Any<EntryIntInt>(intEntries));
    static_cast<void>(query::Any<EntryIntRef>(refEntries));
    static_cast<void>(query::Any<std::int32_t>(integers, holder.Slot<SlotId::QueryAnyInt32>()));
    static_cast<void>(query::Any<Ref>(references, holder.Slot<SlotId::QueryAnyRef>()));
    static_cast<void>(query::Any<ByteEnum>(bytes, holder.Slot<SlotId::QueryAnyByteEnum>()));
    static_cast<void>(query::Any<IntEnum>(ints, holder.Slot<SlotId::QueryAnyIntEnum>()));
    static_cast<void>(query::Any<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryAnyEntryIntInt>()));
    static_cast<void>(query::Any<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryAnyEntryIntRef>()));
    // Contains takes the value to look for instead of a delegate, so it reads no slot. Each call
    // passes the zero value of its element type.
    static_cast<void>(query::Contains<std::int32_t>(integers, std::int32_t{}));
    static_cast<void>(query::Contains<Ref>(references, Ref{}));
    static_cast<void>(query::Contains<ByteEnum>(bytes, ByteEnum{}));
    static_cast<void>(query::Contains<IntEnum>(ints, IntEnum{}));
    static_cast<void>(query::Contains<EntryIntInt>(intEntries, EntryIntInt{}));
    static_cast<void>(query::Contains<EntryIntRef>(refEntries, EntryIntRef{}));
    // Count follows the same pattern as Any: six calls on the whole array, then six that pass a
    // delegate.
    static_cast<void>(query::Count<std::int32_t>(integers));
    static_cast<void>(query::Count<Ref>(references));
    static_cast<void>(query::Count<ByteEnum>(bytes));
    static_cast<void>(query::Count<IntEnum>(ints));
    static_cast<void>(query::Count<EntryIntInt>(intEntries));
    static_cast<void>(query::Count<EntryIntRef>(refEntries));
    static_cast<void>(query::Count<std::int32_t>(integers, holder.Slot<SlotId::QueryCountInt32>()));
    static_cast<void>(query::Count<Ref>(references, holder.Slot<SlotId::QueryCountRef>()));
    static_cast<void>(query::Count<ByteEnum>(bytes, holder.Slot<SlotId::QueryCountByteEnum>()));
    static_cast<void>(query::Count<IntEnum>(ints, holder.Slot<SlotId::QueryCountIntEnum>()));
    static_cast<void>(query::Count<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryCountEntryIntInt>()));
    static_cast<void>(query::Count<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryCountEntryIntRef>()));
    // First and FirstOrDefault are separate templates, so each needs its own full set of calls.
    // Together they make 24: two operators, two forms and six element types.
    static_cast<void>(query::First<std::int32_t>(integers));
    static_cast<void>(query::First<Ref>(references));
    static_cast<void>(query::First<ByteEnum>(bytes));
    static_cast<void>(query::First<IntEnum>(ints));
    static_cast<void>(query::First<EntryIntInt>(intEntries));
    static_cast<void>(query::First<EntryIntRef>(refEntries));
    static_cast<void>(query::First<std::int32_t>(integers, holder.Slot<SlotId::QueryFirstInt32>()));
    static_cast<void>(query::First<Ref>(references, holder.Slot<SlotId::QueryFirstRef>()));
    static_cast<void>(query::First<ByteEnum>(bytes, holder.Slot<SlotId::QueryFirstByteEnum>()));
    static_cast<void>(query::First<IntEnum>(ints, holder.Slot<SlotId::QueryFirstIntEnum>()));
    static_cast<void>(query::First<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryFirstEntryIntInt>()));
    static_cast<void>(query::First<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryFirstEntryIntRef>()));
    static_cast<void>(query::FirstOrDefault<std::int32_t>(integers));
    static_cast<void>(query::FirstOrDefault<Ref>(references));
    static_cast<void>(query::FirstOrDefault<ByteEnum>(bytes));
    static_cast<void>(query::FirstOrDefault<IntEnum>(ints));
    static_cast<void>(query::FirstOrDefault<EntryIntInt>(intEntries));
    static_cast<void>(query::FirstOrDefault<EntryIntRef>(refEntries));
    // These slots are distinct from those of First even where the element type is the same, so
    // each operator has its own cached delegate.
    static_cast<void>(
        query::FirstOrDefault<std::int32_t>(integers, holder.Slot<SlotId::QueryFirstOrDefaultInt32>()));
    static_cast<void>(query::FirstOrDefault<Ref>(references, holder.Slot<SlotId::QueryFirstOrDefaultRef>()));
    static_cast<void>(
        query::FirstOrDefault<ByteEnum>(bytes, holder.Slot<SlotId::QueryFirstOrDefaultByteEnum>()));
    static_cast<void>(
        query::FirstOrDefault<IntEnum>(ints, holder.Slot<SlotId::QueryFirstOrDefaultIntEnum>()));
    static_cast<void>(query::FirstOrDefault<EntryIntInt>(
        intEntries, holder.Slot<SlotId::QueryFirstOrDefaultEntryIntInt>()));
    static_cast<void>(query::FirstOrDefault<EntryIntRef>(
        refEntries, holder.Slot<SlotId::QueryFirstOrDefaultEntryIntRef>()));
    // Last repeats the two forms of First for the same six types, with slots of its own.
    static_cast<void>(query::Last<std::int32_t>(integers));
    static_cast<void>(query::Last<Ref>(references));
    static_cast<void>(query::Last<ByteEnum>(bytes));
    static_cast<void>(query::Last<IntEnum>(ints));
    static_cast<void>(query::Last<EntryIntInt>(intEntries));
    static_cast<void>(query::Last<EntryIntRef>(refEntries));
    static_cast<void>(query::Last<std::int32_t>(integers, holder.Slot<SlotId::QueryLastInt32>()));
    static_cast<void>(query::Last<Ref>(references, holder.Slot<SlotId::QueryLastRef>()));
    static_cast<void>(query::Last<ByteEnum>(bytes, holder.Slot<SlotId::QueryLastByteEnum>()));
    static_cast<void>(query::Last<IntEnum>(ints, holder.Slot<SlotId::QueryLastIntEnum>()));
    static_cast<void>(query::Last<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryLastEntryIntInt>()));
    static_cast<void>(query::Last<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryLastEntryIntRef>()));
    // This call names no element type and passes a ready-made span. That lets an overload that is
    // not a template take part, which writing Min<std::int32_t> would rule out; the span is
    // spelled out because template deduction does not convert a vector. The other five types name
    // T and pass the vector as it is.
    static_cast<void>(query::Min(std::span<const std::int32_t>(integers)));
    static_cast<void>(query::Min<Ref>(references));
    static_cast<void>(query::Min<ByteEnum>(bytes));
    static_cast<void>(query::Min<IntEnum>(ints));
    static_cast<void>(query::Min<EntryIntInt>(intEntries));
    static_cast<void>(query::Min<EntryIntRef>(refEntries));
    // Int32 does name its type here, unlike in the call without a delegate, so this form is
    // compiled from the template for all six types.
    static_cast<void>(query::Min<std::int32_t>(integers, holder.Slot<SlotId::QueryMinInt32>()));
    static_cast<void>(query::Min<Ref>(references, holder.Slot<SlotId::QueryMinRef>()));
    static_cast<void>(query::Min<ByteEnum>(bytes, holder.Slot<SlotId::QueryMinByteEnum>()));
    static_cast<void>(query::Min<IntEnum>(ints, holder.Slot<SlotId::QueryMinIntEnum>()));
    static_cast<void>(query::Min<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryMinEntryIntInt>()));
    static_cast<void>(query::Min<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryMinEntryIntRef>()));
    // OrderBy names the element type and then the key type. In these first four calls the two are
    // the same, so an element serves as its own kind of key.
    static_cast<void>(
        query::OrderBy<std::int32_t, std::int32_t>(integers, holder.Slot<SlotId::QueryOrderByInt32>()));
    static_cast<void>(query::OrderBy<Ref, Ref>(references, holder.Slot<SlotId::QueryOrderByRef>()));
    static_cast<void>(query::OrderBy<ByteEnum, ByteEnum>(bytes, holder.Slot<SlotId::QueryOrderByByteEnum>()));
    static_cast<void>(query::OrderBy<IntEnum, IntEnum>(ints, holder.Slot<SlotId::QueryOrderByIntEnum>()));
    // The KeyOf slots give an Int32 key for the other element types. Int32 itself is missing
    // because the first OrderBy call already has that pair, and the two entry types are ordered by
    // an Int32 key only. That makes 4 + 5 = 9 instantiations.
    static_cast<void>(
        query::OrderBy<Ref, std::int32_t>(references, holder.Slot<SlotId::QueryOrderByKeyOfRef>()));
    static_cast<void>(
        query::OrderBy<ByteEnum, std::int32_t>(bytes, holder.Slot<SlotId::QueryOrderByKeyOfByteEnum>()));
    static_cast<void>(
        query::OrderBy<IntEnum, std::int32_t>(ints, holder.Slot<SlotId::QueryOrderByKeyOfIntEnum>()));
    static_cast<void>(query::OrderBy<EntryIntInt, std::int32_t>(
        intEntries, holder.Slot<SlotId::QueryOrderByKeyOfEntryIntInt>()));
    static_cast<void>(query::OrderBy<EntryIntRef, std::int32_t>(
        refEntries, holder.Slot<SlotId::QueryOrderByKeyOfEntryIntRef>()));
    // Select names the element type and then the result type. The first six calls keep the type,
    // and unlike OrderBy they include both entry types.
    static_cast<void>(
        query::Select<std::int32_t, std::int32_t>(integers, holder.Slot<SlotId::QuerySelectInt32>()));
    static_cast<void>(query::Select<Ref, Ref>(references, holder.Slot<SlotId::QuerySelectRef>()));
    static_cast<void>(query::Select<ByteEnum, ByteEnum>(bytes, holder.Slot<SlotId::QuerySelectByteEnum>()));
    static_cast<void>(query::Select<IntEnum, IntEnum>(ints, holder.Slot<SlotId::QuerySelectIntEnum>()));
    static_cast<void>(
        query::Select<EntryIntInt, EntryIntInt>(intEntries, holder.Slot<SlotId::QuerySelectEntryIntInt>()));
    static_cast<void>(
        query::Select<EntryIntRef, EntryIntRef>(refEntries, holder.Slot<SlotId::QuerySelectEntryIntRef>()));
    // These five turn an element into an Int32. The pair Int32 to Int32 is already covered above,
    // so Select has 6 + 5 = 11 instantiations.
    static_cast<void>(
        query::Select<Ref, std::int32_t>(references, holder.Slot<SlotId::QuerySelectKeyOfRef>()));
    static_cast<void>(
        query::Select<ByteEnum, std::int32_t>(bytes, holder.Slot<SlotId::QuerySelectKeyOfByteEnum>()));
    static_cast<void>(
        query::Select<IntEnum, std::int32_t>(ints, holder.Slot<SlotId::QuerySelectKeyOfIntEnum>()));
    static_cast<void>(query::Select<EntryIntInt, std::int32_t>(
        intEntries, holder.Slot<SlotId::QuerySelectKeyOfEntryIntInt>()));
    static_cast<void>(query::Select<EntryIntRef, std::int32_t>(
        refEntries, holder.Slot<SlotId::QuerySelectKeyOfEntryIntRef>()));
    // As with Min, the Int32 call without a delegate leaves the type to overload resolution and
    // passes a span. It is the only sum without a delegate; the six calls below all pass one.
    static_cast<void>(query::Sum(std::span<const std::int32_t>(integers)));
    static_cast<void>(query::Sum<std::int32_t>(integers, holder.Slot<SlotId::QuerySumInt32>()));
    static_cast<void>(query::Sum<Ref>(references, holder.Slot<SlotId::QuerySumRef>()));
    static_cast<void>(query::Sum<ByteEnum>(bytes, holder.Slot<SlotId::QuerySumByteEnum>()));
    static_cast<void>(query::Sum<IntEnum>(ints, holder.Slot<SlotId::QuerySumIntEnum>()));
    static_cast<void>(query::Sum<EntryIntInt>(intEntries, holder.Slot<SlotId::QuerySumEntryIntInt>()));
    static_cast<void>(query::Sum<EntryIntRef>(refEntries, holder.Slot<SlotId::QuerySumEntryIntRef>()));
    // The type list grows with the form: element and key for one delegate, then element, key and
    // value for two. The second call has its own key slot and does not reuse QueryToMapKey, so the
    // two calls read three slots.
    static_cast<void>(query::ToMap<Ref, std::int32_t>(references, holder.Slot<SlotId::QueryToMapKey>()));
    static_cast<void>(query::ToMap<Ref, std::int32_t, std::int32_t>(
        references, holder.Slot<SlotId::QueryToMapPairKey>(), holder.Slot<SlotId::QueryToMapPairValue>()));
    // ToList takes no delegate and reads no slot; the element type is the only thing that varies.
    static_cast<void>(query::ToList<std::int32_t>(integers));
    static_cast<void>(query::ToList<Ref>(references));
    static_cast<void>(query::ToList<ByteEnum>(bytes));
    static_cast<void>(query::ToList<IntEnum>(ints));
    static_cast<void>(query::ToList<EntryIntInt>(intEntries));
    static_cast<void>(query::ToList<EntryIntRef>(refEntries));
    // Both forms of Where are written alike, with one template argument and one slot, so only the
    // delegate type of the slot decides which is compiled. Using a plain slot in place of an
    // Indexed one would still compile, but the indexed form for that type would then be missing.
    static_cast<void>(query::Where<std::int32_t>(integers, holder.Slot<SlotId::QueryWhereInt32>()));
    static_cast<void>(query::Where<Ref>(references, holder.Slot<SlotId::QueryWhereRef>()));
    static_cast<void>(query::Where<ByteEnum>(bytes, holder.Slot<SlotId::QueryWhereByteEnum>()));
    static_cast<void>(query::Where<IntEnum>(ints, holder.Slot<SlotId::QueryWhereIntEnum>()));
    static_cast<void>(query::Where<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryWhereEntryIntInt>()));
    static_cast<void>(query::Where<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryWhereEntryIntRef>()));
    // The second form of Where, selected by the Indexed slots, for the same six element types.
    static_cast<void>(query::Where<std::int32_t>(integers, holder.Slot<SlotId::QueryWhereIndexedInt32>()));
    static_cast<void>(query::Where<Ref>(references, holder.Slot<SlotId::QueryWhereIndexedRef>()));
    static_cast<void>(query::Where<ByteEnum>(bytes, holder.Slot<SlotId::QueryWhereIndexedByteEnum>()));
    static_cast<void>(query::Where<IntEnum>(ints, holder.Slot<SlotId::QueryWhereIndexedIntEnum>()));
    static_cast<void>(
        query::Where<EntryIntInt>(intEntries, holder.Slot<SlotId::QueryWhereIndexedEntryIntInt>()));
    static_cast<void>(
        query::Where<EntryIntRef>(refEntries, holder.Slot<SlotId::QueryWhereIndexedEntryIntRef>()));
    // The separator is a single char in these four calls and a string view in the next four, which
    // are different overloads. The entry types are not joined.
    static_cast<void>(core::JoinToText<std::int32_t>(',', integers));
    // References are passed as a span without a named type, so the overload is found from the
    // arguments; the other joins name their element type.
    static_cast<void>(core::JoinToText(',', std::span<const Ref>(references)));
    static_cast<void>(core::JoinToText<ByteEnum>(',', bytes));
    static_cast<void>(core::JoinToText<IntEnum>(',', ints));
    // The separator is wrapped in a string_view so that it has exactly that type; a bare literal
    // would arrive as a character array and leave the choice to conversions.
    static_cast<void>(core::JoinToText<std::int32_t>(std::string_view(","), integers));
    static_cast<void>(core::JoinToText(std::string_view(","), std::span<const Ref>(references)));
    static_cast<void>(core::JoinToText<ByteEnum>(std::string_view(","), bytes));
    static_cast<void>(core::JoinToText<IntEnum>(std::string_view(","), ints));
}

}  // namespace game::catalogue
