/*
 * Checks the web layer's plain values with no server or engine: the text of a request failure, the
 * escaping of form fields, and settings read from JSON. Most tests walk a table of inputs and
 * expected results, so a new case is usually one more row. The expected strings are compared
 * exactly, down to the case of hex digits and the white space.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/web/FormEncoding.h"
#include "platform/web/WebRequestException.h"
#include "platform/web/WebSettings.h"

namespace {

using platform::web::EncodeForm;
using platform::web::EscapeFormData;
using platform::web::WebRequestException;
using platform::web::WebRequestResult;
using platform::web::WebSettings;

TEST(WebRequestException, MessageAddsTheBodyOnlyWhenItHasText) {
    struct Case {
        std::optional<std::string> Text;
        const char* Message;
    };
    // A body that is missing, empty or only white space leaves the status line alone. A body with
    // text is added after a newline and is not trimmed, so " busy\n" keeps its leading space and
    // its final newline.
    for (const Case& c : {
             Case{std::nullopt, "HTTP/1.1 500 Internal Server Error"},
             Case{"", "HTTP/1.1 500 Internal Server Error"},
             Case{" \r\n\t ", "HTTP/1.1 500 Internal Server Error"},
             Case{"busy", "HTTP/1.1 500 Internal Server Error\nbusy"},
             Case{" busy\n", "HTTP/1.1 500 Internal Server Error\n busy\n"},
         }) {
        WebRequestException failure(WebRequestResult::ProtocolError, "HTTP/1.1 500 Internal Server Error",
                                    500, c.Text, std::nullopt);
        EXPECT_EQ(failure.Message(), c.Message);
        // Both accessors must give the same text, as code that catches std::exception sees only
        // what().
        EXPECT_STREQ(failure.what(), c.Message);
    }
}

TEST(WebRequestException, ResultCategoriesAreWrittenByName) {
    EXPECT_EQ(ToString(WebRequestResult::ConnectionError), "ConnectionError");
    EXPECT_EQ(ToString(WebRequestResult::ProtocolError), "ProtocolError");
    EXPECT_EQ(ToString(WebRequestResult::DataProcessingError), "DataProcessingError");
}

TEST(FormEncoding, FieldsAreJoinedInOrder) {
    EXPECT_EQ(EncodeForm({{"buildType", "2"}, {"gameVersion", "1.0.5"}, {"isPre", "0"}}),
              "buildType=2&gameVersion=1.0.5&isPre=0");
    EXPECT_EQ(EncodeForm({}), "");
    // Names and values are escaped before they are joined, so the one bare "=" left is the
    // separator: the value "=" turns into "%3d".
    EXPECT_EQ(EncodeForm({{"a b", "="}}), "a%20b=%3d");
}

TEST(FormEncoding, BytesAreEscapedWithLowercaseHex) {
    struct Case {
        const char* Text;
        const char* Escaped;
    };
    // Escaping works on bytes, not characters: the three UTF-8 bytes e4 b8 ad give three escapes.
    // A space becomes "%20" rather than "+", and a literal "+" becomes "%2b". The last row holds
    // the punctuation that passes unchanged.
    for (const Case& c : {
             Case{"1.0 beta", "1.0%20beta"},
             Case{"\xe4\xb8\xad", "%e4%b8%ad"},
             Case{"\t\n\x7f", "%09%0a%7f"},
             Case{"@&;:<=>?\"'/\\!#%+$,{}|^[]`",
                  "%40%26%3b%3a%3c%3d%3e%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
             Case{"~*()-._AZaz09", "~*()-._AZaz09"},
         }) {
        EXPECT_EQ(EscapeFormData(c.Text), c.Escaped) << c.Text;
    }
}

TEST(WebSettings, JsonMembersOverrideTheDefaults) {
    auto settings = WebSettings::FromJson(nlohmann::json::parse(R"({
        "connectTimeoutMs": 2500, "stallSeconds": 7, "stallBytesPerSecond": 10, "deadlineMs": 90000,
        "contentDeadlineMs": 600000, "maxRedirects": 2, "caBundle": "certs/ca.pem", "bodyCaps": {"content": 1048576},
        "allowPlainWebSocket": true
    })"));
    EXPECT_EQ(settings.ConnectTimeout, std::chrono::milliseconds(2500));
    EXPECT_EQ(settings.StallTime, std::chrono::seconds(7));
    EXPECT_EQ(settings.StallBytesPerSecond, 10);
    EXPECT_EQ(settings.Deadline, std::chrono::milliseconds(90000));
    EXPECT_EQ(settings.ContentDeadline, std::chrono::milliseconds(600000));
    EXPECT_EQ(settings.MaxRedirects, 2);
    EXPECT_EQ(settings.CaBundle, "certs/ca.pem");
    EXPECT_TRUE(settings.AllowPlainWebSocket);
    EXPECT_EQ(settings.BodyCap(platform::web::RequestKind::Content), 1048576u);
    // The JSON caps only "content", so the cap for Api must still equal that of default settings.
    EXPECT_EQ(settings.BodyCap(platform::web::RequestKind::Api),
              WebSettings{}.BodyCap(platform::web::RequestKind::Api));
}

TEST(WebSettings, WrongMembersAreRefused) {
    // Each text is well-formed JSON, so the exception comes from FromJson and not from the parser.
    // The rows cover a root that is no object, zero times, wrong types and a negative cap.
    for (const char* text :
         {R"([])", R"({"stallSeconds": 0})", R"({"deadlineMs": "fast"})", R"({"contentDeadlineMs": 0})",
          R"({"caBundle": 3})", R"({"allowPlainWebSocket": "yes"})", R"({"bodyCaps": {"api": -1}})",
          R"({"bodyCaps": 5})"}) {
        EXPECT_THROW(WebSettings::FromJson(nlohmann::json::parse(text)), std::invalid_argument) << text;
    }
}

}  // namespace
