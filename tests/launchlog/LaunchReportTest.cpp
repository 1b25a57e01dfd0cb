#include <gtest/gtest.h>

#include <string>

#include "view/LaunchReport.h"
#include "view/PooledBuffer.h"

using namespace game::launcher;
using platform::web::HeaderList;
using platform::web::WebRequestException;
using platform::web::WebRequestResult;

namespace {

std::string Escaped(std::string_view text) {
    PooledBuffer buffer;
    AppendDataString(buffer.Get(), text);
    return buffer.ToString();
}

std::string Line(const WebRequestException& e) {
    PooledBuffer buffer;
    AppendWebRequestLine(buffer.Get(), "GetDataAsync", 4, "https://cdn.test/assemblies/asm_Game.Core_d.bytes", e);
    return buffer.ToString();
}

}  // namespace

TEST(LaunchReport, DataStringsKeepOnlyUnreservedCharactersWithUpperCaseHex) {
    const std::pair<const char*, const char*> cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b", "a%20b"},
        {"k=v&x#y", "k%3Dv%26x%23y"},
        {"line\nbreak\r", "line%0Abreak%0D"},
        {"加载", "%E5%8A%A0%E8%BD%BD"},
        {"100%/+?", "100%25%2F%2B%3F"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Escaped(text), expected) << text;
}

TEST(LaunchReport, AFailureWithoutHeadersEndsWithItsMessage) {
    const WebRequestException refused(WebRequestResult::ConnectionError, "Couldn't connect to server", 0, std::nullopt,
                                      std::nullopt);
    EXPECT_EQ(Line(refused),
              "[GetDataAsync][4][https://cdn.test/assemblies/asm_Game.Core_d.bytes] Result:ConnectionError, Code:0, "
              "Message:Couldn't connect to server");
}

TEST(LaunchReport, AFailureWithHeadersEndsWithThemAsOneJsonObjectInArrivalOrder) {
    const WebRequestException notFound(WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found", 404,
                                       std::string("no such package"),
                                       HeaderList{{"Server", "dev"}, {"Content-Type", "text/plain"}});
    EXPECT_EQ(Line(notFound),
              "[GetDataAsync][4][https://cdn.test/assemblies/asm_Game.Core_d.bytes] Result:ProtocolError, Code:404, "
              "Message:HTTP/1.1 404 Not Found\nno such package, "
              "ResponseHeaders:{\"Server\":\"dev\",\"Content-Type\":\"text/plain\"}");
}

TEST(LaunchReport, TheReportAddressCarriesTheFieldsInOrderWithTheBuildTypeUnescaped) {
    PooledBuffer buffer;
    AppendReportUrl(buffer.Get(), "https://log.test",
                    ReportFields{0, "1.0 beta", "", "", "[getVersion] Exception: a&b=c"});
    EXPECT_EQ(buffer.ToString(),
              "https://log.test/logstores/client/track?APIVersion=0.6.0&buildType=0&gameVersion=1.0%20beta"
              "&lastCode=&lastUid=&message=%5BgetVersion%5D%20Exception%3A%20a%26b%3Dc");
}

TEST(LaunchReport, BuffersGoBackToThePoolWhenTheirComposerEnds) {
    const std::size_t before = PooledBuffer::PooledCount();
    {
        PooledBuffer first;
        PooledBuffer second;
        first.Append("x");
        EXPECT_EQ(PooledBuffer::PooledCount(), before >= 2 ? before - 2 : 0u);
    }
    EXPECT_GE(PooledBuffer::PooledCount(), 2u);
    PooledBuffer reused;
    EXPECT_TRUE(reused.ToString().empty()) << "a pooled buffer comes back empty";
}

TEST(LaunchReport, CredentialHeadersAreRedactedInTheLine) {
    const WebRequestException denied(WebRequestResult::ProtocolError, "HTTP/1.1 403 Forbidden", 403, std::nullopt,
                                     HeaderList{{"set-cookie", "session=s3cret"}, {"X-Request-Id", "42"}});
    const std::string line = Line(denied);
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(R"(ResponseHeaders:{"set-cookie":"[redacted]","X-Request-Id":"42"})")) << line;
}
