#include <gtest/gtest.h>

#include "catalogue/DelegateHolder.h"

namespace {

using namespace game::catalogue;
using Holder = RefTypes::DelegateHolder;

TEST(DelegateHolder, FillsASlotOnFirstReadAndKeepsItsDelegate) {
    auto& holder = Holder::Instance();
    EXPECT_TRUE(Holder::IsCreated());
    EXPECT_FALSE(holder.IsFilled<SlotId::FuncFireAndForgetFromNothing>());
    const auto first = holder.Slot<SlotId::FuncFireAndForgetFromNothing>();
    EXPECT_TRUE(holder.IsFilled<SlotId::FuncFireAndForgetFromNothing>());
    EXPECT_TRUE(first == holder.Slot<SlotId::FuncFireAndForgetFromNothing>());
    EXPECT_TRUE(first.Target().Get() == &holder) << "bound to the holder";
    EXPECT_FALSE(holder.IsFilled<SlotId::FuncIntEnumFromIntEnum>()) << "other slots stay empty";
}

TEST(DelegateHolder, CatalogueFunctionsReturnZeroExceptIdentitiesAndConditions) {
    auto& holder = Holder::Instance();
    // RefSystemTypes: () -> 32-bit signed, (32-bit signed) -> 32-bit signed, (reference) -> reference.
    EXPECT_EQ(holder.Slot<SlotId::SystemInt32FromNothing>()(), 0);
    EXPECT_EQ(holder.Slot<SlotId::SystemInt32FromInt32>()(7), 0);
    EXPECT_FALSE(holder.Slot<SlotId::SystemRefFromRef>()(platform::core::MakeRef<platform::core::Object>()));
    // RefQueries: the first select (identity) of 32-bit signed, and of ByteEnum.
    EXPECT_EQ(holder.Slot<SlotId::QuerySelectInt32>()(7), 7);
    EXPECT_EQ(holder.Slot<SlotId::QuerySelectByteEnum>()(ByteEnum::B), ByteEnum::B);
    // The minimum selector of 32-bit signed is no identity.
    EXPECT_EQ(holder.Slot<SlotId::QueryMinInt32>()(7), 0);
    // RefNullable's conditions.
    EXPECT_TRUE(holder.Slot<SlotId::NullableTakeWhile>()(3));
    EXPECT_TRUE(holder.Slot<SlotId::NullableWaitUntil>()());
    // A callback does nothing (and does not fail).
    holder.Slot<SlotId::SystemCallbackInt32>()(1);
}

}  // namespace
