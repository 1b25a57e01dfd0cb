/*
 * Checks how JSON text becomes C++ records and back, with sample structs that JSON_RECORD ties to
 * their member names. The first tests cover absent and extra members, refused texts and the exact
 * written form. The last one runs a table of number spellings through a read and a write, so each
 * expectation can be given as JSON text. The same int32 cases also go through the launcher's
 * VersionInfo, which holds that record to the same rules as the sample.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/VersionInfo.h"
#include "platform/json/Json.h"

namespace sample {

struct Inner {
    std::optional<std::string> cpOrderSn;
    bool checkPay = false;
};
JSON_RECORD(Inner, cpOrderSn, checkPay)

struct Outer {
    // The defaults 7 and a single space differ from zero and the empty string, so a test can tell
    // a kept default from a member that was merely cleared.
    int code = 7;
    std::optional<std::string> msg;
    std::string zoneId = " ";
    Inner order;
};
JSON_RECORD(Outer, code, msg, zoneId, order)

struct Numbers {
    std::int32_t int32 = 0;
    std::int64_t int64 = 0;
    std::uint8_t uint8 = 0;
    std::uint64_t uint64 = 0;
    std::optional<std::int32_t> optionalInt32;
    bool flag = false;
};
JSON_RECORD(Numbers, int32, int64, uint8, uint64, optionalInt32, flag)

}  // namespace sample

using platform::json::JsonError;
using platform::json::ReadRecord;
using platform::json::WriteRecord;

TEST(JsonRecords, MissingMembersKeepTheirDefaultsAndExtraMembersAreIgnored) {
    const auto record =
        ReadRecord<sample::Outer>(R"({"msg":"ok","unknown":[1,2],"order":{"checkPay":true}})");
    EXPECT_EQ(record.code, 7);
    EXPECT_EQ(record.msg, "ok");
    EXPECT_EQ(record.zoneId, " ");
    EXPECT_EQ(record.order.cpOrderSn, std::nullopt);
    EXPECT_TRUE(record.order.checkPay);
}

// The embedded record is a plain member, not an optional, so a text without it leaves a record
// with its own defaults.
TEST(JsonRecords, AnEmbeddedRecordMissingFromTheTextIsStillThere) {
    const auto record = ReadRecord<sample::Outer>(R"({"code":1})");
    EXPECT_EQ(record.order.cpOrderSn, std::nullopt);
    EXPECT_FALSE(record.order.checkPay);
}

TEST(JsonRecords, TextsThatAreNotOneObjectOrMembersOfTheWrongTypeFail) {
    struct Case {
        std::string_view Text;
        const char* Says;
    };
    // The NUL case passes its length because a view built from the literal alone would end at the
    // NUL: 10 characters of JSON, the NUL and 6 of markup make 17. The valid object in front must
    // not hide what follows it. The last three cases show that a wrong type is reported for a
    // member, for a member of an embedded record, and for the embedded record itself.
    const Case cases[] = {
        {"", "empty"},
        {std::string_view("{\"code\":1}\0<html>", 17), "NUL"},
        {"<html><body>502 Bad Gateway</body></html>", "not JSON"},
        {"[1,2]", "not an object"},
        {R"({"code":"1"})", "'code'"},
        {R"({"order":{"checkPay":1}})", "'checkPay'"},
        {R"({"order":5})", "not a JSON object"},
    };
    for (const auto& c : cases) {
        try {
            ReadRecord<sample::Outer>(c.Text);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.Text;
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
        }
    }
}

TEST(JsonRecords, WritingUsesTheExactMemberNamesAndNullForNone) {
    sample::Outer record;
    record.order.cpOrderSn = "A-1";
    // Members are written in alphabetical order, not in the order of declaration: order comes
    // before zoneId, and checkPay before cpOrderSn. An empty optional is written as null instead
    // of being left out.
    EXPECT_EQ(WriteRecord(record),
              R"({"code":7,"msg":null,"order":{"checkPay":false,"cpOrderSn":"A-1"},"zoneId":" "})");
    EXPECT_EQ(ReadRecord<sample::Outer>(WriteRecord(record)).order.cpOrderSn, "A-1");
}

namespace {

// Reads `{"<member>":<value>}` as a Record and gives the member back as written JSON, so a case
// states its expectation as JSON text whatever the member's C++ type.
template <typename Record>
std::string ReadBack(const std::string& member, const std::string& value) {
    // The value is pasted in unquoted, so its spelling reaches the parser untouched. For int32 and
    // 1e2 the text is {"int32":1e2}, the member becomes 100, and the result is "100".
    const auto record = ReadRecord<Record>("{\"" + member + "\":" + value + "}");
    return nlohmann::json::parse(WriteRecord(record)).at(member).dump();
}

// Pairs a member name with the reader for the record that has it, which hides the record type from
// the loop over the cases.
struct Target {
    std::string Member;
    std::function<std::string(const std::string& member, const std::string& value)> Read;
};

// An int32 case runs three times, once on the sample and twice on VersionInfo. Other type names
// double as the name of the member in Numbers, so a new type in the table needs a member of that
// name.
std::vector<Target> TargetsOf(const std::string& type) {
    if (type == "int32")
        return {{"int32", ReadBack<sample::Numbers>},
                {"platform", ReadBack<game::launcher::VersionInfo>},
                {"resVersion", ReadBack<game::launcher::VersionInfo>}};
    return {{type, ReadBack<sample::Numbers>}};
}

}  // namespace

// An integer member takes a JSON number only when its value is a whole number its type holds,
// however the number is written; anything else is a wrong-typed member, never a wrapped value.
TEST(JsonRecords, IntegerMembersTakeOnlyWholeNumbersTheirTypeHolds) {
    struct Case {
        const char* Type;
        const char* Value;
        const char* Expected;  // the member written back as JSON; null: the member has the wrong type
    };
    // Both sides of each limit are covered. 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits;
    // 2.1474836475e9 is 2147483647.5, a fraction within range. Spellings with a point or exponent
    // are read as doubles, which matters near the 64-bit limits: 9.223372036854775807e18 rounds to
    // 2^63, one more than int64 holds, and is refused, while -2^63 is exact and accepted. Likewise
    // 1.8446744073709552e19 becomes 2^64, too large for uint64. Null is a value only for the
    // optional member.
    const Case cases[] = {
        {"int32", "0", "0"},
        {"int32", "-2147483648", "-2147483648"},
        {"int32", "2147483647", "2147483647"},
        {"int32", "100", "100"},
        {"int32", "1e2", "100"},
        {"int32", "1E2", "100"},
        {"int32", "12.0", "12"},
        {"int32", "-0.0", "0"},
        {"int32", "2147483647.0", "2147483647"},
        {"int32", "-2.147483648e9", "-2147483648"},
        {"int32", "2147483648", nullptr},
        {"int32", "-2147483649", nullptr},
        {"int32", "4294967297", nullptr},
        {"int32", "18446744073709551615", nullptr},
        {"int32", "18446744073709551616", nullptr},
        {"int32", "2.1474836475e9", nullptr},
        {"int32", "1e23", nullptr},
        {"int32", "1e40", nullptr},
        {"int32", "-1e40", nullptr},
        {"int32", "1.5", nullptr},
        {"int32", "-0.5", nullptr},
        {"int32", "1e-300", nullptr},
        {"int32", "true", nullptr},
        {"int32", "false", nullptr},
        {"int32", "null", nullptr},
        {"int32", "\"1\"", nullptr},
        {"int32", "[1]", nullptr},
        {"int32", "{}", nullptr},
        {"int64", "9223372036854775807", "9223372036854775807"},
        {"int64", "-9223372036854775808", "-9223372036854775808"},
        {"int64", "-9.223372036854775808e18", "-9223372036854775808"},
        {"int64", "1e18", "1000000000000000000"},
        {"int64", "9223372036854775808", nullptr},
        {"int64", "9.223372036854775807e18", nullptr},
        {"int64", "-9.3e18", nullptr},
        {"int64", "true", nullptr},
        {"uint8", "255", "255"},
        {"uint8", "2.55e2", "255"},
        {"uint8", "-0.0", "0"},
        {"uint8", "256", nullptr},
        {"uint8", "-1", nullptr},
        {"uint8", "true", nullptr},
        {"uint64", "18446744073709551615", "18446744073709551615"},
        {"uint64", "1e19", "10000000000000000000"},
        {"uint64", "1.8446744073709552e19", nullptr},
        {"uint64", "-1", nullptr},
        {"uint64", "0.5", nullptr},
        {"optionalInt32", "null", "null"},
        {"optionalInt32", "7", "7"},
        {"optionalInt32", "7.0", "7"},
        {"optionalInt32", "1e40", nullptr},
        {"optionalInt32", "2147483648", nullptr},
        {"optionalInt32", "true", nullptr},
        {"flag", "true", "true"},
        {"flag", "1", nullptr},
    };
    for (const auto& c : cases) {
        for (const auto& target : TargetsOf(c.Type)) {
            const std::string where = target.Member + " = " + c.Value;
            try {
                const std::string read = target.Read(target.Member, c.Value);
                // Reaching this point means the value was accepted, which is itself the failure
                // when no result is expected.
                if (c.Expected)
                    EXPECT_EQ(read, c.Expected) << where;
                else
                    ADD_FAILURE() << where << " was read as " << read;
            } catch (const JsonError& e) {
                // A refusal is right only for cases without an expected value. The message must
                // also name the member, so a failure about something else does not pass.
                EXPECT_EQ(c.Expected, nullptr) << where << ": " << e.what();
                EXPECT_TRUE(std::string(e.what()).starts_with("JSON member '" + target.Member +
                                                              "' has the wrong type: "))
                    << e.what();
            }
        }
    }
}
