// The log sink's lines decoded as `launcher-pack reports` decodes them: the query's parameters
// in their order and intact, the log's own members kept, lines that are not reports named and
// skipped without ending the rest, and bytes that are not UTF-8 given back exactly.
#include <gtest/gtest.h>

#include <sstream>

#include "packages/ReleaseKeys.h"
#include "tools/launcher-devserver/FormCodec.h"
#include "tools/launcher-pack/ReportLog.h"

namespace {

using game::packages::DecodeBase64;
using game::packages::pack::DecodeReportLine;
using game::packages::pack::DecodeReportLog;
using game::packages::pack::ReportLogError;
using tools::devserver::Fields;

// Feeds log lines to the decoder, first one at a time and then as a whole log. A good line comes
// back with its query replaced by a report object, and its other members unchanged. A bad line
// throws when decoded alone, but in a log it is counted and named on the error stream while
// decoding goes on.
struct LineCase {
    const char* Name;
    std::string Query;
    std::string Report;  // the decoded "report" as compact JSON
};

TEST(ReportLog, QueryParametersAreDecodedInOrder) {
    const std::vector<LineCase> cases = {
        {"a whole report",
         "APIVersion=0.6.0&buildType=2&gameVersion=1.0.5&lastCode=&lastUid=&message=%5Bx%5D%20y",
         R"({"APIVersion":"0.6.0","buildType":"2","gameVersion":"1.0.5","lastCode":"","lastUid":"","message":"[x] y"})"},
        {"order as sent", "message=m&buildType=0", R"({"message":"m","buildType":"0"})"},
        {"plus and escaped plus", "a=x+y&b=x%2By", R"({"a":"x y","b":"x+y"})"},
        {"line break, quote, backslash, Chinese", "m=a%0Ab%22c%5C%E4%B8%AD", R"({"m":"a\nb\"c\\中"})"},
        {"a bad escape kept as sent", "m=100%zz", R"({"m":"100%zz"})"},
        {"no query", "", "{}"},
    };
    for (const LineCase& each : cases) {
        SCOPED_TRACE(each.Name);
        const nlohmann::json line = {{"time", "t"}, {"status", 204}, {"query", each.Query}};
        const auto decoded = DecodeReportLine(line.dump());
        EXPECT_EQ(decoded.at("report").dump(), each.Report);
        EXPECT_EQ(decoded.at("time"), "t");
        EXPECT_EQ(decoded.at("status"), 204);
        EXPECT_FALSE(decoded.contains("query"));
        EXPECT_FALSE(decoded.contains("reportBase64")) << "nothing was lost";
    }
}

struct BytesCase {
    const char* Name;
    std::string Query;  // as it stands between the line's quotes, raw bytes and all
    Fields Exact;
    std::string Report;  // the readable "report" as compact JSON
};

// A sink line holds only ASCII; a line of an older sink held the client's raw bytes.
TEST(ReportLog, BytesThatAreNotUtf8ComeBackExactlyInBase64) {
    // U+FFFD for each byte of a sequence that is not UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    const std::vector<BytesCase> cases = {
        {"an escaped byte", "m=%FF", {{"m", "\xFF"}}, R"({"m":")" + replacement + R"("})"},
        {"a cut sequence after text",
         "a=ok&m=x%E4%B8",
         {{"a", "ok"}, {"m", "x\xE4\xB8"}},
         R"({"a":"ok","m":"x)" + replacement + replacement + R"("})"},
        {"a name", "%C0%80=v", {{"\xC0\x80", "v"}}, R"({")" + replacement + replacement + R"(":"v"})"},
        {"raw bytes of an older sink",
         "m=a\xFF%FFb&n=\xE4\xB8\xAD",
         {{"m",
           "a\xFF\xFF"
           "b"},
          {"n", "中"}},
         R"({"m":"a)" + replacement + replacement + R"(b","n":"中"})"},
    };
    for (const BytesCase& each : cases) {
        SCOPED_TRACE(each.Name);
        const auto decoded = DecodeReportLine(R"({"status":204,"query":")" + each.Query + R"("})");
        EXPECT_EQ(decoded.at("report").dump(), each.Report);
        Fields exact;
        for (const auto& pair : decoded.at("reportBase64")) {
            const auto name = DecodeBase64(pair.at(0).get<std::string>());
            const auto value = DecodeBase64(pair.at(1).get<std::string>());
            exact.emplace_back(std::string(name.begin(), name.end()),
                               std::string(value.begin(), value.end()));
        }
        EXPECT_EQ(exact, each.Exact);
    }
}

TEST(ReportLog, LinesThatAreNotReportsAreNamedAndSkipped) {
    for (const char* line : {"not json", "[1,2]", R"({"time":"t"})", R"({"query":7})", R"({"query":"a=1)"})
        EXPECT_THROW(DecodeReportLine(line), ReportLogError) << line;

    std::istringstream log(R"({"query":"m=first"})"
                           "\n"
                           R"({"query":"m=torn)"
                           "\n\n"
                           R"({"query":"m=%FF"})"
                           "\n");
    std::ostringstream decoded;
    std::ostringstream errors;
    EXPECT_EQ(DecodeReportLog(log, decoded, errors), 1u);
    EXPECT_EQ(decoded.str(),
              "{\"report\":{\"m\":\"first\"}}\n"
              "{\"report\":{\"m\":\"\xEF\xBF\xBD\"},\"reportBase64\":[[\"bQ==\",\"/w==\"]]}\n");
    EXPECT_EQ(errors.str().rfind("line 2: ", 0), 0u) << errors.str();
}

}  // namespace
