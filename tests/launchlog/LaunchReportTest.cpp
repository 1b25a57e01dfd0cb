/*
 * Checks the text a launch failure is turned into: the log line for a failed web request and the
 * address that carries a message to the log server. The helpers compose into a PooledBuffer
 * through the Append functions and hand back a plain string, which the tests compare with literal
 * text or take apart again with a JSON parser and a percent decoder. Covered are escaping, the
 * order and merging of headers, redaction, the length limit of the address and arbitrary bytes.
 * One test looks at the buffer pool, which all of them share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

#include "view/LaunchReport.h"
#include "view/PooledBuffer.h"

using namespace game::view;
using platform::web::HeaderList;
using platform::web::WebRequestException;
using platform::web::WebRequestResult;

namespace {

// The text is returned as a string of its own, since the buffer goes back to the pool when the
// function ends.
std::string Escaped(std::string_view text) {
    PooledBuffer buffer;
    AppendDataString(buffer.Get(), text);
    return buffer.ToString();
}

// The method name, count and address are fixed, so the start of the line is the same in all tests
// and just the exception varies.
std::string Line(const WebRequestException& e) {
    PooledBuffer buffer;
    AppendWebRequestLine(buffer.Get(), "GetDataAsync", 4, "https://cdn.test/assemblies/asm_Game.Core_d.bytes",
                         e);
    return buffer.ToString();
}

// The JSON object the line ends with for a protocol error carrying `headers`.
std::string HeadersJson(const HeaderList& headers) {
    // The exception has no body, so the headers follow directly after the status message.
    const WebRequestException e(WebRequestResult::ProtocolError, "HTTP/1.1 502 Bad Gateway", 502,
                                std::nullopt, headers);
    std::string line;
    // A throw is turned into text, so the comparison fails with the name of its case and the
    // remaining cases still run.
    try {
        line = Line(e);
    } catch (const std::exception& error) {
        return std::string("(threw: ") + error.what() + ")";
    }
    const std::string marker = ", ResponseHeaders:";
    // The last marker is the one that counts, because the message before it is free text. If there
    // is none, the returned text cannot equal any expected JSON.
    const auto at = line.rfind(marker);
    return at == std::string::npos ? "(no headers in: " + line + ")" : line.substr(at + marker.size());
}

// Every byte value once, in order.
std::string AllBytes() {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end. The string starts with a NUL byte, so it must not be passed on as a C string.
    for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
    return bytes;
}

// Each byte as the character of the same number, in UTF-8.
std::string Latin1(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        // A char may be signed; without the cast, bytes from 0x80 up could be negative and pass
        // the test below as ASCII.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else {
            // Values from 0x80 to 0xFF take two bytes in UTF-8. For 0xE9 the upper bits give 0xC0
            // | 3 = 0xC3 and the lower six give 0x80 | 0x29 = 0xA9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

// nlohmann's writer refuses text that is not UTF-8, which makes it an independent check.
bool IsUtf8(const std::string& text) {
    try {
        // The dump is made just for its check: with the default error handling it throws
        // type_error on invalid UTF-8.
        static_cast<void>(nlohmann::json(text).dump());
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

}  // namespace

// Text outside ASCII is escaped byte by byte in its UTF-8 form, so 加 becomes the three escapes
// %E5%8A%A0. The percent sign is escaped too, which keeps the result decodable.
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
    // Missing headers differ from an empty list: nullopt leaves the ResponseHeaders part out,
    // while an empty list is written as {}.
    const WebRequestException refused(WebRequestResult::ConnectionError, "Couldn't connect to server", 0,
                                      std::nullopt, std::nullopt);
    EXPECT_EQ(Line(refused),
              "[GetDataAsync][4][https://cdn.test/assemblies/asm_Game.Core_d.bytes] Result:ConnectionError, "
              "Code:0, "
              "Message:Couldn't connect to server");
}

TEST(LaunchReport, AFailureWithHeadersEndsWithThemAsOneJsonObjectInArrivalOrder) {
    // The body is added to the message on a line of its own, before the headers. Server ahead of
    // Content-Type shows arrival order, as sorting by name would swap them.
    const WebRequestException notFound(WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found", 404,
                                       std::string("no such package"),
                                       HeaderList{{"Server", "dev"}, {"Content-Type", "text/plain"}});
    EXPECT_EQ(Line(notFound),
              "[GetDataAsync][4][https://cdn.test/assemblies/asm_Game.Core_d.bytes] Result:ProtocolError, "
              "Code:404, "
              "Message:HTTP/1.1 404 Not Found\nno such package, "
              "ResponseHeaders:{\"Server\":\"dev\",\"Content-Type\":\"text/plain\"}");
}

// Empty fields keep their names in the address, as in "&lastCode=&lastUid=". The & and = inside
// the message are escaped, so they cannot start a field of their own.
TEST(LaunchReport, TheReportAddressCarriesTheFieldsInOrderWithTheBuildTypeUnescaped) {
    PooledBuffer buffer;
    AppendReportUrl(buffer.Get(), "https://log.test",
                    ReportFields{0, "1.0 beta", "", "", "[getVersion] Exception: a&b=c"});
    EXPECT_EQ(buffer.ToString(),
              "https://log.test/logstores/client/track?APIVersion=0.6.0&buildType=0&gameVersion=1.0%20beta"
              "&lastCode=&lastUid=&message=%5BgetVersion%5D%20Exception%3A%20a%26b%3Dc");
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A percent sign without two characters after it is kept as it stands, so the substring
        // below always has both digits.
        if (text[at] != '%' || at + 2 >= text.size()) {
            decoded.push_back(text[at]);
            continue;
        }
        decoded.push_back(static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16)));
        // Together with the loop's own step this moves past all three characters of the escape.
        at += 2;
    }
    return decoded;
}

// A message too long for the address is cut to fill what the limit leaves, at a character of
// the message (so never inside an escape), and ends with the marker of its cut; one that just
// fits is whole.
TEST(LaunchReport, AMessageTooLongForTheAddressIsCutWithAMarker) {
    PooledBuffer empty;
    AppendReportUrl(empty.Get(), "https://log.test", ReportFields{0, "", "", "", ""});
    // The message is the last field and 'a' is not escaped, so filling the rest of the limit gives
    // an address of exactly ReportUrlLimit bytes, the longest that must stay whole.
    const std::string fitting(ReportUrlLimit - empty.ToString().size(), 'a');
    PooledBuffer full;
    AppendReportUrl(full.Get(), "https://log.test", ReportFields{0, "", "", "", fitting});
    EXPECT_EQ(full.ToString(), empty.ToString() + fitting);

    struct Case {
        const char* Name;
        std::string Message;
        // This is the size of a character in the message itself, not in the address: a space
        // counts 1 although it is sent as the three bytes %20.
        std::size_t CharacterBytes;
    };
    std::string chinese;
    // Each character has three bytes, which gives a message of 6000 bytes and 18000 once escaped.
    for (int i = 0; i < 2000; ++i) chinese += "\xE4\xB8\xAD";
    for (const Case& c : {Case{"Ascii", std::string(9000, 'a'), 1},
                          Case{"Escaped", std::string(9000, ' '), 1}, Case{"Chinese", chinese, 3}}) {
        PooledBuffer buffer;
        AppendReportUrl(buffer.Get(), "https://log.test", ReportFields{0, "1.0", "code", "uid", c.Message});
        const std::string url = buffer.ToString();
        EXPECT_LE(url.size(), ReportUrlLimit) << c.Name;
        // Filled to within one escaped character (at most 9 bytes).
        EXPECT_GT(url.size(), ReportUrlLimit - 9) << c.Name;

        const std::string prefix =
            "https://log.test/logstores/client/track?APIVersion=0.6.0&buildType=0"
            "&gameVersion=1.0&lastCode=code&lastUid=uid&message=";
        ASSERT_EQ(url.substr(0, prefix.size()), prefix) << c.Name;
        // Decoding brings the text back to the message's own bytes, so the place of the marker is
        // the number of message bytes kept.
        const std::string message = PercentDecoded(url.substr(prefix.size()));
        const std::size_t kept = message.find("... [cut at ");
        ASSERT_NE(kept, std::string::npos) << c.Name;
        // A cut inside a Chinese character would leave a remainder when the kept bytes are divided
        // by 3.
        EXPECT_EQ(kept % c.CharacterBytes, 0u) << c.Name;
        // The marker must name the same number of kept bytes as was found, and the full size: 9000
        // for the first two cases and 6000 for the Chinese one.
        EXPECT_EQ(message, c.Message.substr(0, kept) + "... [cut at " + std::to_string(kept) + " of " +
                               std::to_string(c.Message.size()) + " bytes]")
            << c.Name;
    }
}

TEST(LaunchReport, BuffersGoBackToThePoolWhenTheirComposerEnds) {
    const std::size_t before = PooledBuffer::PooledCount();
    {
        PooledBuffer first;
        PooledBuffer second;
        first.Append("x");
        // Earlier tests decide how many buffers are pooled at the start. With fewer than two the
        // pool is emptied and the rest are newly made, so the expected count stops at 0.
        EXPECT_EQ(PooledBuffer::PooledCount(), before >= 2 ? before - 2 : 0u);
    }
    // Both buffers have come back by now, so the next one is taken from the pool and could still
    // hold the old text if it were not cleared.
    EXPECT_GE(PooledBuffer::PooledCount(), 2u);
    PooledBuffer reused;
    EXPECT_TRUE(reused.ToString().empty()) << "a pooled buffer comes back empty";
}

// The lower-case "set-cookie" shows that the match ignores case. The name is kept as it arrived,
// and other headers keep their values.
TEST(LaunchReport, CredentialHeadersAreRedactedInTheLine) {
    const WebRequestException denied(WebRequestResult::ProtocolError, "HTTP/1.1 403 Forbidden", 403,
                                     std::nullopt,
                                     HeaderList{{"set-cookie", "session=s3cret"}, {"X-Request-Id", "42"}});
    const std::string line = Line(denied);
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(R"(ResponseHeaders:{"set-cookie":"[redacted]","X-Request-Id":"42"})")) << line;
}

// Field bytes that are not UTF-8 are Latin-1, as HTTP reads them; lines of one name (in any
// case) are combined as HTTP combines them; credentials are redacted once.
TEST(LaunchReport, ResponseHeadersAreWrittenLosslesslyWithRepeatedNamesCombined) {
    struct Case {
        const char* Name;
        HeaderList Headers;
        const char* Expected;
    };
    // The encoding is chosen for a whole name or value: C3 A9 alone would be é, but a stray E9
    // after it makes all three bytes Latin-1 and gives six. Repeated names keep the place and
    // spelling of the first, so Via, via and VIA become one "a, b, c". Names are compared after
    // conversion, so é sent as E9 and as C3 A9 is one header.
    const Case cases[] = {
        {"a Latin-1 value", {{"Server", "caf\xE9"}}, "{\"Server\":\"caf\xC3\xA9\"}"},
        {"invalid UTF-8 in a name", {{"X-\xFF\x80", "1"}}, "{\"X-\xC3\xBF\xC2\x80\":\"1\"}"},
        {"valid UTF-8 kept",
         {{"X-Caf\xC3\xA9", "\xE5\x8A\xA0\xE8\xBD\xBD"}},
         "{\"X-Caf\xC3\xA9\":\"\xE5\x8A\xA0\xE8\xBD\xBD\"}"},
        {"a value valid only at its start is Latin-1 throughout",
         {{"X", "\xC3\xA9\xE9"}},
         "{\"X\":\"\xC3\x83\xC2\xA9\xC3\xA9\"}"},
        {"a cut sequence", {{"X", "\xE5\x8A"}}, "{\"X\":\"\xC3\xA5\xC2\x8A\"}"},
        {"repeated names in mixed case",
         {{"Via", "a"}, {"Link", "x"}, {"via", "b"}, {"VIA", "c"}},
         R"({"Via":"a, b, c","Link":"x"})"},
        {"repeated Set-Cookie",
         {{"set-cookie", "a=1"}, {"X-Id", "7"}, {"Set-Cookie", "b=2"}, {"SET-COOKIE", "c=3"}},
         R"({"set-cookie":"[redacted]","X-Id":"7"})"},
        {"every credential header",
         {{"Cookie", "c"}, {"Authorization", "a"}, {"proxy-authorization", "p"}},
         R"({"Cookie":"[redacted]","Authorization":"[redacted]","proxy-authorization":"[redacted]"})"},
        {"an empty value", {{"X-Empty", ""}}, R"({"X-Empty":""})"},
        {"an empty value repeated", {{"X-Empty", ""}, {"x-empty", "v"}}, R"({"X-Empty":", v"})"},
        {"one name spelled in Latin-1 and in UTF-8",
         {{"\xE9", "1"}, {"\xC3\xA9", "2"}},
         "{\"\xC3\xA9\":\"1, 2\"}"},
        {"control characters escaped by the writer", {{"X", "a\tb\x01"}}, R"({"X":"a\tb\u0001"})"},
        {"no headers", {}, "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(HeadersJson(c.Headers), c.Expected) << c.Name;
}

TEST(LaunchReport, ALineOfArbitraryBytesIsComposedAsUtf8) {
    const std::string bytes = AllBytes();
    // The value is 1,048,576 bytes long and doubles when converted, since each E9 becomes two
    // bytes.
    const std::string longValue(std::size_t{1} << 20, '\xE9');
    const WebRequestException e(WebRequestResult::ProtocolError, bytes, 500, bytes,
                                HeaderList{{bytes, bytes}, {"X-Long", longValue}, {bytes, ""}});
    PooledBuffer line;
    ASSERT_NO_THROW(AppendWebRequestLine(line.Get(), bytes, -1, bytes, e));
    const std::string text = line.ToString();
    EXPECT_TRUE(IsUtf8(text));
    EXPECT_NE(text.find("][-1][" + Latin1(bytes) + "] "), std::string::npos);
    EXPECT_NE(text.find("Message:" + Latin1(bytes) + "\n" + Latin1(bytes)), std::string::npos);
    const std::string marker = ", ResponseHeaders:";
    const auto headers = nlohmann::json::parse(text.substr(text.rfind(marker) + marker.size()));
    // The objects are compared by key, so the order of the headers plays no part here.
    EXPECT_EQ(headers,
              nlohmann::json({{Latin1(bytes), Latin1(bytes) + ", "}, {"X-Long", Latin1(longValue)}}));

    PooledBuffer address;
    // The line just composed goes in as the message. It is far too long to be sent whole, so
    // cutting and escaping are tried together on difficult text.
    ASSERT_NO_THROW(
        AppendReportUrl(address.Get(), "https://log.test", ReportFields{255, bytes, bytes, bytes, text}));
    const std::string url = address.ToString();
    EXPECT_TRUE(
        std::all_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}
