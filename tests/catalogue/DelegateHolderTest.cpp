#include <gtest/gtest.h>

#include "catalogue/DelegateHolder.h"

namespace {

using game::launcher::ByteEnum;
using game::launcher::RefTypes;
using namespace game::launcher::catalogue;
using Holder = RefTypes::DelegateHolder;

TEST(DelegateHolder, FillsASlotOnFirstReadAndKeepsItsDelegate) {
    auto& holder = Holder::Instance();
    EXPECT_TRUE(Holder::IsCreated());
    EXPECT_FALSE(holder.IsFilled<SlotBase::Funcs + 1>());
    const auto first = holder.Slot<SlotBase::Funcs + 1>();
    EXPECT_TRUE(holder.IsFilled<SlotBase::Funcs + 1>());
    EXPECT_TRUE(first == holder.Slot<SlotBase::Funcs + 1>());
    EXPECT_TRUE(first.Target().Get() == &holder) << "bound to the holder";
    EXPECT_FALSE(holder.IsFilled<SlotBase::Funcs + 2>()) << "other slots stay empty";
}

TEST(DelegateHolder, CatalogueFunctionsReturnZeroExceptIdentitiesAndConditions) {
    auto& holder = Holder::Instance();
    // RefSystemTypes: () -> 32-bit signed, (32-bit signed) -> 32-bit signed, (reference) -> reference.
    EXPECT_EQ(holder.Slot<SlotBase::SystemTypes + 25>()(), 0);
    EXPECT_EQ(holder.Slot<SlotBase::SystemTypes + 35>()(7), 0);
    EXPECT_FALSE(
        holder.Slot<SlotBase::SystemTypes + 39>()(platform::core::MakeRef<platform::core::Object>()));
    // RefQueries: the first select (identity) of 32-bit signed, and of ByteEnum.
    EXPECT_EQ(holder.Slot<SlotBase::Queries + 53>()(7), 7);
    EXPECT_EQ(holder.Slot<SlotBase::Queries + 55>()(ByteEnum::B), ByteEnum::B);
    // The minimum selector of 32-bit signed is no identity.
    EXPECT_EQ(holder.Slot<SlotBase::Queries + 38>()(7), 0);
    // RefNullable's conditions.
    EXPECT_TRUE(holder.Slot<SlotBase::Nullable>()(3));
    EXPECT_TRUE(holder.Slot<SlotBase::Nullable + 3>()());
    // A callback does nothing (and does not fail).
    holder.Slot<SlotBase::SystemTypes + 10>()(1);
}

}  // namespace
