/*
 * Checks the decoding of percent-escapes, form fields and the query part of a request target
 * against literal expectations. The tests share no state.
 */
#include "tools/launcher-devserver/FormCodec.h"

#include <gtest/gtest.h>

namespace {

using tools::devserver::DecodeFields;
using tools::devserver::Fields;
using tools::devserver::PercentDecode;
using tools::devserver::QueryOf;

TEST(FormCodec, EscapesOfEitherCaseAndPlusDecode) {
    EXPECT_EQ(PercentDecode("1.0%205%e4%B8%AD+x"), "1.0 5\xe4\xb8\xad x");
}

TEST(FormCodec, MalformedEscapesAreKeptAsSent) {
    EXPECT_EQ(PercentDecode("100%"), "100%");
    EXPECT_EQ(PercentDecode("%4"), "%4");
    // z is no hex digit, so %zz stays as sent, yet decoding goes on behind it and %41 becomes A.
    EXPECT_EQ(PercentDecode("%zz%41"), "%zzA");
}

TEST(FormCodec, FieldsKeepTheirOrderAndDuplicates) {
    // The empty piece between the two & signs gives no field, while flag counts as one without a
    // "=".
    Fields expected{
        {"buildType", "2"}, {"gameVersion", "1.0 5"}, {"isPre", "0"}, {"isPre", "1"}, {"flag", ""}};
    EXPECT_EQ(DecodeFields("buildType=2&gameVersion=1.0%205&&isPre=0&isPre=1&flag"), expected);
}

TEST(FormCodec, EncodedSeparatorsStayInsideTheirValue) {
    // Splitting has to come before unescaping: %26 decoded first would end the value after a.
    Fields expected{{"message", "a&b=c#d\n"}};
    EXPECT_EQ(DecodeFields("message=a%26b%3Dc%23d%0A"), expected);
}

TEST(FormCodec, QueryIsWhatFollowsTheQuestionMark) {
    EXPECT_EQ(QueryOf("/logstores/client/track?APIVersion=0.6.0&x=1"), "APIVersion=0.6.0&x=1");
    EXPECT_EQ(QueryOf("/logstores/client/track"), "");
}

}  // namespace
