// The JSON records of the SDK bridge: defaults, exact member names, embedded records always there.
#include <gtest/gtest.h>

#include "bridge/PlixRecords.h"

namespace {

using namespace game::bridge;
using platform::json::ReadRecord;
using platform::json::WriteRecord;

TEST(SdkRecords, NewRoleInfoHoldsItsBlankAndZeroDefaults) {
    const PlixRoleInfo role;
    // The default is a single space, not an empty string and not an unset value, so a record
    // filled in only partly still sends a blank zone.
    EXPECT_EQ(role.zoneId, " ");
    EXPECT_EQ(role.zoneName, " ");
    EXPECT_EQ(role.power, " ");
    EXPECT_EQ(role.serverOpenTime, " ");
    EXPECT_EQ(role.gender, "0");
    // These members must be unset, which is different from holding an empty text: an unset member
    // is written as null. The loop goes over pointers, so that no optional is copied.
    for (const auto* none : {&role.serverId, &role.serverName, &role.isNew, &role.roleId, &role.roleName,
                             &role.roleLevel, &role.vipLevel, &role.submitType})
        EXPECT_EQ(*none, std::nullopt);
}

TEST(SdkRecords, NewPayInfoHoldsItsZoneDefaults) {
    const PlixPayInfo pay;
    // A payment starts in zone 1, while a role record starts with a blank zone id. The two
    // defaults differ and should not be merged.
    EXPECT_EQ(pay.zoneId, "1");
    EXPECT_EQ(pay.zoneName, " ");
    EXPECT_EQ(pay.amount, 0);
    for (const auto* none : {&pay.cpOrderSn, &pay.propName, &pay.propId, &pay.serverId, &pay.serverName,
                             &pay.roleId, &pay.roleName, &pay.roleLevel, &pay.attach})
        EXPECT_EQ(*none, std::nullopt);
}

TEST(SdkRecords, NewLoginResultIsEmpty) {
    const PlixLoginResultInfo login;
    EXPECT_EQ(login.code, 0);
    EXPECT_EQ(login.real_name_stat, 0);
    EXPECT_EQ(login.sdk_token, std::nullopt);
    EXPECT_EQ(login.loginResultString, std::nullopt);
}

// The input sets two members and the rest keep their defaults. The output lists every member,
// unset ones as null, in alphabetical order and without spaces. The comparison covers the whole
// text, so adding or renaming a member of the record changes the expected string.
TEST(SdkRecords, WrittenRecordsUseTheExactMemberNames) {
    const auto pay = ReadRecord<PlixPayInfo>(R"({"cpOrderSn":"A-1","amount":600})");
    EXPECT_EQ(
        WriteRecord(pay),
        R"({"amount":600,"attach":null,"cpOrderSn":"A-1","propId":null,"propName":null,"roleId":null,)"
        R"("roleLevel":null,"roleName":null,"serverId":null,"serverName":null,"zoneId":"1","zoneName":" "})");
    // A full round trip: the blank default comes back as a blank, and a member written as null
    // comes back unset.
    const auto role = ReadRecord<PlixRoleInfo>(WriteRecord(PlixRoleInfo{}));
    EXPECT_EQ(role.zoneId, " ");
    EXPECT_EQ(role.serverId, std::nullopt);
}

// The JSON names are the C++ member names, a mix of snake case and camel case, so renaming a
// member for style would stop it from being filled. A JSON null, as for msg, leaves the member
// unset.
TEST(SdkRecords, LoginResultReadsSnakeCaseMembers) {
    const auto login = ReadRecord<PlixLoginResultInfo>(
        R"({"code":0,"uid":"10001","sdk_token":"t","user_name":"p","source_id":"9","real_name_stat":2,)"
        R"("loginResultString":"ok","msg":null})");
    EXPECT_EQ(login.uid, "10001");
    EXPECT_EQ(login.sdk_token, "t");
    EXPECT_EQ(login.user_name, "p");
    EXPECT_EQ(login.source_id, "9");
    EXPECT_EQ(login.real_name_stat, 2);
    EXPECT_EQ(login.loginResultString, "ok");
    EXPECT_EQ(login.msg, std::nullopt);
}

TEST(SdkRecords, PayResultWithoutOrderStillHasOne) {
    const auto result = ReadRecord<PlixPayResultInfo>(R"({"code":3,"msg":"cancelled"})");
    EXPECT_EQ(result.code, 3);
    // The order is held by value, so code reading an answer can go into it without a check even
    // when the JSON has none. It then holds only its defaults.
    EXPECT_EQ(result.order.cpOrderSn, std::nullopt);
    EXPECT_FALSE(result.order.checkPay);
    const auto paid = ReadRecord<PlixPayResultInfo>(R"({"order":{"cpOrderSn":"A-1","checkPay":true}})");
    EXPECT_EQ(paid.order.cpOrderSn, "A-1");
    EXPECT_TRUE(paid.order.checkPay);
}

TEST(SdkRecords, ChatCheckWithoutDataStillHasIt) {
    const auto result = ReadRecord<PlixCheckChatInfo>(R"({"code":0})");
    // The same rule holds for the embedded d: left out of the JSON, it is still there with an
    // unset suggest and a label of 0.
    EXPECT_EQ(result.d.suggest, std::nullopt);
    EXPECT_EQ(result.d.label, 0);
    EXPECT_EQ(result.d.risky_word, std::nullopt);
    const auto risky =
        ReadRecord<PlixCheckChatInfo>(R"({"d":{"suggest":"block","label":2,"risky_word":"x"}})");
    EXPECT_EQ(risky.d.label, 2);
    EXPECT_EQ(risky.d.risky_word, "x");
}

TEST(SdkRecords, ShowAdAnswer) {
    const auto shown = ReadRecord<PlixShowAdInfo>(R"({"code":0,"canReward":1})");
    EXPECT_EQ(shown.canReward, 1);
    // An empty JSON object is valid input and reads as 0, so an answer without canReward does not
    // grant a reward.
    EXPECT_EQ(ReadRecord<PlixShowAdInfo>("{}").canReward, 0);
}

}  // namespace
