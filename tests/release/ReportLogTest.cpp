// The log sink's lines decoded as `launcher-pack reports` decodes them: the query's parameters
// in their order and intact, the log's own members kept, lines that are not reports named and
// skipped without ending the rest.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/launcher-pack/ReportLog.h"

namespace {

using game::packages::pack::DecodeReportLine;
using game::packages::pack::DecodeReportLog;
using game::packages::pack::ReportLogError;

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
        // Building the line as JSON escapes the query properly, so a case fails only over the
        // decoding of the query itself.
        const nlohmann::json line = {{"time", "t"}, {"status", 204}, {"query", each.Query}};
        const auto decoded = DecodeReportLine(line.dump());
        // Comparing the dumped text checks the order of the parameters too. Values stay strings:
        // buildType=2 becomes "2", not 2.
        EXPECT_EQ(decoded.at("report").dump(), each.Report);
        EXPECT_EQ(decoded.at("time"), "t");
        EXPECT_EQ(decoded.at("status"), 204);
        EXPECT_FALSE(decoded.contains("query"));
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
    // %FF decodes to a byte that is not valid UTF-8 and could not stand in JSON; it becomes
    // U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(decoded.str(), "{\"report\":{\"m\":\"first\"}}\n{\"report\":{\"m\":\"\xEF\xBF\xBD\"}}\n");
    EXPECT_EQ(errors.str().rfind("line 2: ", 0), 0u) << errors.str();
}

}  // namespace
