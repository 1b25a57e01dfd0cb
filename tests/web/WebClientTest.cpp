/*
 * Drives the web client against a local HTTPS server and checks what a caller gets back: the
 * response of a success, or the parts of a failure. Each test starts the server with the faults it
 * needs, builds a client, and awaits the task or takes its failure. A status such as 404 is a
 * protocol error that carries headers and text, while a transport failure is a connection error.
 * The server's request counts show how far a refused request got.
 */
#include <gtest/gtest.h>

#include "tests/web/WebFixture.h"

namespace {

using platform::web::FindHeader;
using platform::web::Header;
using platform::web::HeaderList;
using platform::web::WebRequestResult;
using web_test::PackageBytes;
using web_test::PackagePath;
using web_test::VersionAnswer;

class WebClientTest : public web_test::WebFixture {};

// Drops the headers the server adds by itself. Order and duplicates survive, which the comparison
// relies on; the prefix match is case-sensitive.
HeaderList HeadersStartingWithX(const HeaderList& headers) {
    HeaderList chosen;
    for (const auto& header : headers)
        if (header.Name.starts_with("X-")) chosen.push_back(header);
    return chosen;
}

TEST_F(WebClientTest, GetYieldsStatusBodyAndHeadersInArrivalOrder) {
    // The server library sends headers sorted by name; same-named ones in the order they were set.
    Serve({}, {{"X-Zeta", "last"}, {"X-Dup", "first"}, {"X-Alpha", "a"}, {"X-Dup", "second"}});
    auto response = Await(Client().GetAsync(Url(PackagePath)));

    EXPECT_EQ(response.StatusCode, 200);
    EXPECT_EQ(response.Text(), PackageBytes());
    // Sorted by name, yet first stays ahead of second: the client must neither merge the two X-Dup
    // lines nor reorder them.
    HeaderList expected{{"X-Alpha", "a"}, {"X-Dup", "first"}, {"X-Dup", "second"}, {"X-Zeta", "last"}};
    EXPECT_EQ(HeadersStartingWithX(response.Headers), expected);
    // Asked for in lower case on purpose, as the lookup must ignore case.
    EXPECT_EQ(FindHeader(response.Headers, "content-length"), "1000");
    EXPECT_EQ(FindHeader(response.Headers, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(_web->RunningCount(), 0u);
}

TEST_F(WebClientTest, PostFormSendsTheEncodedFieldsInOrder) {
    Serve();
    auto response = Await(Client().PostFormAsync(
        Url("/prd/platform/version/getVersion"),
        {{"buildType", "2"}, {"gameVersion", "1.0.5 beta \xe4\xb8\xad"}, {"isPre", "0"}}));

    EXPECT_EQ(response.Text(), VersionAnswer);
    auto requests = _server->VersionRequests();
    ASSERT_EQ(requests.size(), 1u);
    // A space becomes %20, not a plus sign, and each UTF-8 byte is escaped with lower-case hex
    // digits, while the dots stay as they are.
    EXPECT_EQ(requests[0].Body, "buildType=2&gameVersion=1.0.5%20beta%20%e4%b8%ad&isPre=0");
    EXPECT_EQ(requests[0].ContentType, "application/x-www-form-urlencoded");
}

TEST_F(WebClientTest, HttpErrorStatusIsAProtocolErrorWithHeadersAndBody) {
    struct Case {
        const char* Fault;
        const char* Path;
        std::int64_t Code;
        const char* Error;
        const char* Text;
    };
    for (const Case& c : {
             Case{"", "/assemblies/missing.bytes", 404, "HTTP/1.1 404 Not Found",
                  "not found: /assemblies/missing.bytes\n"},
             Case{"status=500", PackagePath, 500, "HTTP/1.1 500 Internal Server Error", "fault: HTTP 500\n"},
             Case{"status=400", PackagePath, 400, "HTTP/1.1 400 Bad Request", "fault: HTTP 400\n"},
         }) {
        // An empty Fault must become an empty list, not a list holding one empty fault name.
        Serve(std::string(c.Fault).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Fault});
        auto failure = FailureOf(Client().GetAsync(Url(c.Path)));
        ASSERT_TRUE(failure.has_value()) << c.Path;
        EXPECT_EQ(failure->Result(), WebRequestResult::ProtocolError);
        EXPECT_EQ(failure->ResponseCode(), c.Code);
        EXPECT_EQ(failure->Error(), c.Error);
        EXPECT_EQ(failure->Text(), std::optional<std::string>(c.Text));
        ASSERT_TRUE(failure->ResponseHeaders().has_value());
        EXPECT_EQ(FindHeader(*failure->ResponseHeaders(), "Content-Type"), "text/plain");
        // The message is the status line, a line break and the body, so the 500 row reads HTTP/1.1
        // 500 Internal Server Error and then fault: HTTP 500.
        EXPECT_EQ(failure->Message(), std::string(c.Error) + "\n" + c.Text);
    }
}

TEST_F(WebClientTest, RefusedConnectionIsAConnectionErrorWithoutResponse) {
    Serve();
    std::string url = Url(PackagePath);
    // The URL is built while the server is still there to give its port; after the reset nothing
    // listens on it.
    _server.reset();
    auto failure = FailureOf(Client().GetAsync(url));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(failure->ResponseCode(), 0);
    EXPECT_FALSE(failure->Text().has_value());
    EXPECT_FALSE(failure->ResponseHeaders().has_value());
    EXPECT_NE(failure->Error().find("Couldn't connect"), std::string::npos) << failure->Error();
    // Without a body the message is the error alone, with no trailing line break.
    EXPECT_EQ(failure->Message(), failure->Error());
}

TEST_F(WebClientTest, UntrustedCertificateIsAConnectionError) {
    Serve();
    auto settings = TrustingSettings();
    // Without the bundle the client falls back on the system's authorities, which do not include
    // the one made for this server.
    settings.CaBundle.clear();
    auto failure = FailureOf(Client(settings).GetAsync(Url(PackagePath)));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_FALSE(failure->ResponseHeaders().has_value());
    EXPECT_NE(failure->Error().find("certificate"), std::string::npos) << failure->Error();
    // The certificate is refused during the handshake, before the request line is sent, so the
    // server counts nothing.
    EXPECT_EQ(_server->RequestCount(PackagePath), 0u);
}

TEST_F(WebClientTest, PlainHttpIsNeverSpoken) {
    Serve();
    // Built by hand with the port of the running TLS server, so the scheme is what the client has
    // to object to.
    std::string url = "http://127.0.0.1:" + std::to_string(_server->Port()) + PackagePath;
    auto failure = FailureOf(Client().GetAsync(url));

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError);
    EXPECT_NE(failure->Error().find("http"), std::string::npos) << failure->Error();
}

TEST_F(WebClientTest, RedirectsAreFollowedForAFewHopsOverHttpsOnly) {
    struct Case {
        const char* Fault;
        bool Succeeds;
        // The first request counts too. With a limit of 3, redirect:2 takes 1 + 2 = 3 requests and
        // succeeds, while the endless redirect stops after 1 + 3 = 4. The downgrade stays at 1
        // because its plain http target is not requested.
        std::size_t Requests;
        const char* ErrorPart;
    };
    auto settings = TrustingSettings();
    settings.MaxRedirects = 3;
    for (const Case& c : {
             Case{"redirect:2", true, 3, ""},
             Case{"redirect", false, 4, "redirect"},
             Case{"downgrade", false, 1, "http"},
         }) {
        Serve({c.Fault});
        auto failure = FailureOf(Client(settings).GetAsync(Url(PackagePath)));
        EXPECT_EQ(!failure.has_value(), c.Succeeds) << c.Fault;
        EXPECT_EQ(_server->RequestCount(PackagePath), c.Requests) << c.Fault;
        if (!failure) continue;
        EXPECT_EQ(failure->Result(), WebRequestResult::ConnectionError) << c.Fault;
        EXPECT_NE(failure->Error().find(c.ErrorPart), std::string::npos) << failure->Error();
    }
}

TEST_F(WebClientTest, RequestsRunTogether) {
    Serve({"delay=100"});
    auto& web = Client();
    std::vector<platform::tasks::Task<platform::web::WebResponse>> tasks;
    // No task is awaited yet, and the delayed answers keep all six requests open, so the count
    // below shows that each call starts its request without waiting for the one before.
    for (int i = 0; i < 6; ++i) tasks.push_back(web.GetAsync(Url(PackagePath)));
    EXPECT_EQ(web.RunningCount(), 6u);
    for (auto& task : tasks) EXPECT_EQ(Await(task).Text(), PackageBytes());
    EXPECT_EQ(web.RunningCount(), 0u);
    EXPECT_EQ(_server->RequestCount(PackagePath), 6u);
}

}  // namespace
