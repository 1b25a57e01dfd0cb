// RefTypes' query-operator entries: each operator of the catalogue applied to an empty array of
// each of its element types, its function arguments read from the next cached slot in turn.
#include <span>
#include <string_view>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/RefTypesSupport.h"
#include "platform/core/Query.h"
#include "platform/core/StringBuilder.h"

namespace game::launcher {

using namespace catalogue;
namespace core = platform::core;
namespace query = platform::core::query;

void RefTypes::RefQueries() {
    const std::vector<ByteEnum> bytes;
    const std::vector<IntEnum> ints;
    const std::vector<std::int32_t> integers;
    const std::vector<Ref> references;
    const std::vector<EntryIntInt> intEntries;
    const std::vector<EntryIntRef> refEntries;
    auto& holder = Holder();
    static_cast<void>(query::Aggregate<Ref>(references, holder.Slot<51>()));
    static_cast<void>(query::Aggregate<Ref, Ref>(references, Ref{}, holder.Slot<52>()));
    static_cast<void>(query::All<std::int32_t>(integers, holder.Slot<53>()));
    static_cast<void>(query::All<Ref>(references, holder.Slot<54>()));
    static_cast<void>(query::All<ByteEnum>(bytes, holder.Slot<55>()));
    static_cast<void>(query::All<IntEnum>(ints, holder.Slot<56>()));
    static_cast<void>(query::All<EntryIntInt>(intEntries, holder.Slot<57>()));
    static_cast<void>(query::All<EntryIntRef>(refEntries, holder.Slot<58>()));
    static_cast<void>(query::Reverse<std::int32_t>(integers));
    static_cast<void>(query::Reverse<Ref>(references));
    static_cast<void>(query::Reverse<ByteEnum>(bytes));
    static_cast<void>(query::Reverse<IntEnum>(ints));
    static_cast<void>(query::Any<std::int32_t>(integers));
    static_cast<void>(query::Any<Ref>(references));
    static_cast<void>(query::Any<ByteEnum>(bytes));
    static_cast<void>(query::Any<IntEnum>(ints));
    static_cast<void>(query::Any<EntryIntInt>(intEntries));
    static_cast<void>(query::Any<EntryIntRef>(refEntries));
    static_cast<void>(query::Any<std::int32_t>(integers, holder.Slot<59>()));
    static_cast<void>(query::Any<Ref>(references, holder.Slot<60>()));
    static_cast<void>(query::Any<ByteEnum>(bytes, holder.Slot<61>()));
    static_cast<void>(query::Any<IntEnum>(ints, holder.Slot<62>()));
    static_cast<void>(query::Any<EntryIntInt>(intEntries, holder.Slot<63>()));
    static_cast<void>(query::Any<EntryIntRef>(refEntries, holder.Slot<64>()));
    static_cast<void>(query::Contains<std::int32_t>(integers, std::int32_t{}));
    static_cast<void>(query::Contains<Ref>(references, Ref{}));
    static_cast<void>(query::Contains<ByteEnum>(bytes, ByteEnum{}));
    static_cast<void>(query::Contains<IntEnum>(ints, IntEnum{}));
    static_cast<void>(query::Contains<EntryIntInt>(intEntries, EntryIntInt{}));
    static_cast<void>(query::Contains<EntryIntRef>(refEntries, EntryIntRef{}));
    static_cast<void>(query::Count<std::int32_t>(integers));
    static_cast<void>(query::Count<Ref>(references));
    static_cast<void>(query::Count<ByteEnum>(bytes));
    static_cast<void>(query::Count<IntEnum>(ints));
    static_cast<void>(query::Count<EntryIntInt>(intEntries));
    static_cast<void>(query::Count<EntryIntRef>(refEntries));
    static_cast<void>(query::Count<std::int32_t>(integers, holder.Slot<65>()));
    static_cast<void>(query::Count<Ref>(references, holder.Slot<66>()));
    static_cast<void>(query::Count<ByteEnum>(bytes, holder.Slot<67>()));
    static_cast<void>(query::Count<IntEnum>(ints, holder.Slot<68>()));
    static_cast<void>(query::Count<EntryIntInt>(intEntries, holder.Slot<69>()));
    static_cast<void>(query::Count<EntryIntRef>(refEntries, holder.Slot<70>()));
    static_cast<void>(query::First<std::int32_t>(integers));
    static_cast<void>(query::First<Ref>(references));
    static_cast<void>(query::First<ByteEnum>(bytes));
    static_cast<void>(query::First<IntEnum>(ints));
    static_cast<void>(query::First<EntryIntInt>(intEntries));
    static_cast<void>(query::First<EntryIntRef>(refEntries));
    static_cast<void>(query::First<std::int32_t>(integers, holder.Slot<71>()));
    static_cast<void>(query::First<Ref>(references, holder.Slot<72>()));
    static_cast<void>(query::First<ByteEnum>(bytes, holder.Slot<73>()));
    static_cast<void>(query::First<IntEnum>(ints, holder.Slot<74>()));
    static_cast<void>(query::First<EntryIntInt>(intEntries, holder.Slot<75>()));
    static_cast<void>(query::First<EntryIntRef>(refEntries, holder.Slot<76>()));
    static_cast<void>(query::FirstOrDefault<std::int32_t>(integers));
    static_cast<void>(query::FirstOrDefault<Ref>(references));
    static_cast<void>(query::FirstOrDefault<ByteEnum>(bytes));
    static_cast<void>(query::FirstOrDefault<IntEnum>(ints));
    static_cast<void>(query::FirstOrDefault<EntryIntInt>(intEntries));
    static_cast<void>(query::FirstOrDefault<EntryIntRef>(refEntries));
    static_cast<void>(query::FirstOrDefault<std::int32_t>(integers, holder.Slot<77>()));
    static_cast<void>(query::FirstOrDefault<Ref>(references, holder.Slot<78>()));
    static_cast<void>(query::FirstOrDefault<ByteEnum>(bytes, holder.Slot<79>()));
    static_cast<void>(query::FirstOrDefault<IntEnum>(ints, holder.Slot<80>()));
    static_cast<void>(query::FirstOrDefault<EntryIntInt>(intEntries, holder.Slot<81>()));
    static_cast<void>(query::FirstOrDefault<EntryIntRef>(refEntries, holder.Slot<82>()));
    static_cast<void>(query::Last<std::int32_t>(integers));
    static_cast<void>(query::Last<Ref>(references));
    static_cast<void>(query::Last<ByteEnum>(bytes));
    static_cast<void>(query::Last<IntEnum>(ints));
    static_cast<void>(query::Last<EntryIntInt>(intEntries));
    static_cast<void>(query::Last<EntryIntRef>(refEntries));
    static_cast<void>(query::Last<std::int32_t>(integers, holder.Slot<83>()));
    static_cast<void>(query::Last<Ref>(references, holder.Slot<84>()));
    static_cast<void>(query::Last<ByteEnum>(bytes, holder.Slot<85>()));
    static_cast<void>(query::Last<IntEnum>(ints, holder.Slot<86>()));
    static_cast<void>(query::Last<EntryIntInt>(intEntries, holder.Slot<87>()));
    static_cast<void>(query::Last<EntryIntRef>(refEntries, holder.Slot<88>()));
    static_cast<void>(query::Min(std::span<const std::int32_t>(integers)));
    static_cast<void>(query::Min<Ref>(references));
    static_cast<void>(query::Min<ByteEnum>(bytes));
    static_cast<void>(query::Min<IntEnum>(ints));
    static_cast<void>(query::Min<EntryIntInt>(intEntries));
    static_cast<void>(query::Min<EntryIntRef>(refEntries));
    static_cast<void>(query::Min<std::int32_t>(integers, holder.Slot<89>()));
    static_cast<void>(query::Min<Ref>(references, holder.Slot<90>()));
    static_cast<void>(query::Min<ByteEnum>(bytes, holder.Slot<91>()));
    static_cast<void>(query::Min<IntEnum>(ints, holder.Slot<92>()));
    static_cast<void>(query::Min<EntryIntInt>(intEntries, holder.Slot<93>()));
    static_cast<void>(query::Min<EntryIntRef>(refEntries, holder.Slot<94>()));
    static_cast<void>(query::OrderBy<std::int32_t, std::int32_t>(integers, holder.Slot<95>()));
    static_cast<void>(query::OrderBy<Ref, Ref>(references, holder.Slot<96>()));
    static_cast<void>(query::OrderBy<ByteEnum, ByteEnum>(bytes, holder.Slot<97>()));
    static_cast<void>(query::OrderBy<IntEnum, IntEnum>(ints, holder.Slot<98>()));
    static_cast<void>(query::OrderBy<Ref, std::int32_t>(references, holder.Slot<99>()));
    static_cast<void>(query::OrderBy<ByteEnum, std::int32_t>(bytes, holder.Slot<100>()));
    static_cast<void>(query::OrderBy<IntEnum, std::int32_t>(ints, holder.Slot<101>()));
    static_cast<void>(query::OrderBy<EntryIntInt, std::int32_t>(intEntries, holder.Slot<102>()));
    static_cast<void>(query::OrderBy<EntryIntRef, std::int32_t>(refEntries, holder.Slot<103>()));
    static_cast<void>(query::Select<std::int32_t, std::int32_t>(integers, holder.Slot<104>()));
    static_cast<void>(query::Select<Ref, Ref>(references, holder.Slot<105>()));
    static_cast<void>(query::Select<ByteEnum, ByteEnum>(bytes, holder.Slot<106>()));
    static_cast<void>(query::Select<IntEnum, IntEnum>(ints, holder.Slot<107>()));
    static_cast<void>(query::Select<EntryIntInt, EntryIntInt>(intEntries, holder.Slot<108>()));
    static_cast<void>(query::Select<EntryIntRef, EntryIntRef>(refEntries, holder.Slot<109>()));
    static_cast<void>(query::Select<Ref, std::int32_t>(references, holder.Slot<110>()));
    static_cast<void>(query::Select<ByteEnum, std::int32_t>(bytes, holder.Slot<111>()));
    static_cast<void>(query::Select<IntEnum, std::int32_t>(ints, holder.Slot<112>()));
    static_cast<void>(query::Select<EntryIntInt, std::int32_t>(intEntries, holder.Slot<113>()));
    static_cast<void>(query::Select<EntryIntRef, std::int32_t>(refEntries, holder.Slot<114>()));
    static_cast<void>(query::Sum(std::span<const std::int32_t>(integers)));
    static_cast<void>(query::Sum<std::int32_t>(integers, holder.Slot<115>()));
    static_cast<void>(query::Sum<Ref>(references, holder.Slot<116>()));
    static_cast<void>(query::Sum<ByteEnum>(bytes, holder.Slot<117>()));
    static_cast<void>(query::Sum<IntEnum>(ints, holder.Slot<118>()));
    static_cast<void>(query::Sum<EntryIntInt>(intEntries, holder.Slot<119>()));
    static_cast<void>(query::Sum<EntryIntRef>(refEntries, holder.Slot<120>()));
    static_cast<void>(query::ToMap<Ref, std::int32_t>(references, holder.Slot<121>()));
    static_cast<void>(
        query::ToMap<Ref, std::int32_t, std::int32_t>(references, holder.Slot<122>(), holder.Slot<123>()));
    static_cast<void>(query::ToList<std::int32_t>(integers));
    static_cast<void>(query::ToList<Ref>(references));
    static_cast<void>(query::ToList<ByteEnum>(bytes));
    static_cast<void>(query::ToList<IntEnum>(ints));
    static_cast<void>(query::ToList<EntryIntInt>(intEntries));
    static_cast<void>(query::ToList<EntryIntRef>(refEntries));
    static_cast<void>(query::Where<std::int32_t>(integers, holder.Slot<124>()));
    static_cast<void>(query::Where<Ref>(references, holder.Slot<125>()));
    static_cast<void>(query::Where<ByteEnum>(bytes, holder.Slot<126>()));
    static_cast<void>(query::Where<IntEnum>(ints, holder.Slot<127>()));
    static_cast<void>(query::Where<EntryIntInt>(intEntries, holder.Slot<128>()));
    static_cast<void>(query::Where<EntryIntRef>(refEntries, holder.Slot<129>()));
    static_cast<void>(query::Where<std::int32_t>(integers, holder.Slot<130>()));
    static_cast<void>(query::Where<Ref>(references, holder.Slot<131>()));
    static_cast<void>(query::Where<ByteEnum>(bytes, holder.Slot<132>()));
    static_cast<void>(query::Where<IntEnum>(ints, holder.Slot<133>()));
    static_cast<void>(query::Where<EntryIntInt>(intEntries, holder.Slot<134>()));
    static_cast<void>(query::Where<EntryIntRef>(refEntries, holder.Slot<135>()));
    static_cast<void>(core::JoinToText<std::int32_t>(',', integers));
    static_cast<void>(core::JoinToText(',', std::span<const Ref>(references)));
    static_cast<void>(core::JoinToText<ByteEnum>(',', bytes));
    static_cast<void>(core::JoinToText<IntEnum>(',', ints));
    static_cast<void>(core::JoinToText<std::int32_t>(std::string_view(","), integers));
    static_cast<void>(core::JoinToText(std::string_view(","), std::span<const Ref>(references)));
    static_cast<void>(core::JoinToText<ByteEnum>(std::string_view(","), bytes));
    static_cast<void>(core::JoinToText<IntEnum>(std::string_view(","), ints));
}

}  // namespace game::launcher
