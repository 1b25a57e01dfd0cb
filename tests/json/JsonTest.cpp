#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace sample {

struct Inner {
    std::optional<std::string> cpOrderSn;
    bool checkPay = false;
};
JSON_RECORD(Inner, cpOrderSn, checkPay)

struct Outer {
    int code = 7;
    std::optional<std::string> msg;
    std::string zoneId = " ";
    Inner order;
};
JSON_RECORD(Outer, code, msg, zoneId, order)

}  // namespace sample

using platform::json::JsonError;
using platform::json::ReadRecord;
using platform::json::WriteRecord;

TEST(JsonRecords, MissingMembersKeepTheirDefaultsAndExtraMembersAreIgnored) {
    const auto record = ReadRecord<sample::Outer>(R"({"msg":"ok","unknown":[1,2],"order":{"checkPay":true}})");
    EXPECT_EQ(record.code, 7);
    EXPECT_EQ(record.msg, "ok");
    EXPECT_EQ(record.zoneId, " ");
    EXPECT_EQ(record.order.cpOrderSn, std::nullopt);
    EXPECT_TRUE(record.order.checkPay);
}

TEST(JsonRecords, AnEmbeddedRecordMissingFromTheTextIsStillThere) {
    const auto record = ReadRecord<sample::Outer>(R"({"code":1})");
    EXPECT_EQ(record.order.cpOrderSn, std::nullopt);
    EXPECT_FALSE(record.order.checkPay);
}

TEST(JsonRecords, TextsThatAreNotOneObjectOrMembersOfTheWrongTypeFail) {
    struct Case {
        const char* Text;
        const char* Says;
    };
    const Case cases[] = {
        {"", "empty"},
        {"<html><body>502 Bad Gateway</body></html>", "not JSON"},
        {"[1,2]", "not an object"},
        {R"({"code":"1"})", "'code'"},
        {R"({"order":{"checkPay":1}})", "'checkPay'"},
        {R"({"order":5})", "not a JSON object"},
    };
    for (const auto& c : cases) {
        try {
            ReadRecord<sample::Outer>(c.Text);
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
        }
    }
}

TEST(JsonRecords, WritingUsesTheExactMemberNamesAndNullForNone) {
    sample::Outer record;
    record.order.cpOrderSn = "A-1";
    EXPECT_EQ(WriteRecord(record),
              R"({"code":7,"msg":null,"order":{"checkPay":false,"cpOrderSn":"A-1"},"zoneId":" "})");
    EXPECT_EQ(ReadRecord<sample::Outer>(WriteRecord(record)).order.cpOrderSn, "A-1");
}
