/*
 * Checks what a client sees when the dev server injects faults. Serve parses rule texts into the
 * options of a new server, Get fetches a path from it, and the tests compare curl's result code,
 * the status and the body. Printed searches the lines the server has written, for effects the
 * client cannot see.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "tests/devserver/BlockingFetch.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

using devserver_test::Fetch;
using devserver_test::Fetched;
using devserver_test::FetchOptions;
using testing_support::TemporaryFolder;
using testing_support::WriteFile;
using tools::devserver::DevServer;
using tools::devserver::DevServerOptions;
using tools::devserver::ParseFaultRule;

constexpr const char* PackagePath = "/assemblies/asm_Game.Core_abc.bytes";

std::string PackageBytes() {
    std::string bytes;
    // The digits repeat every ten bytes, which makes 1000 bytes of known content: half is 500, and
    // a shortened or altered body is easy to tell.
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>('0' + i % 10));
    return bytes;
}

std::string Inverted(std::string bytes) {
    // Flips each bit but keeps the length: '0' (0x30) becomes 0xCF. The wrong package therefore
    // has the right size and differs only in content.
    for (char& byte : bytes) byte = static_cast<char>(~static_cast<unsigned char>(byte));
    return bytes;
}

class FaultsTest : public ::testing::Test {
protected:
    FaultsTest() {
        WriteFile(_folder.Path() / "version.json", "{}");
        WriteFile(_folder.Path() / "content" / "assemblies" / "asm_Game.Core_abc.bytes", PackageBytes());
        WriteFile(_folder.Path() / "content" / "small.bytes", "drip!");
    }

    std::unique_ptr<DevServer> Serve(std::vector<std::string> rules) {
        DevServerOptions options;
        options.ReleaseFolder = _folder.Path();
        options.TrustPemPath = _folder.Path() / "ca.pem";
        // 1 << 20 is 1,048,576 bytes, which keeps an endless answer small enough to hold in
        // memory.
        options.EndlessCap = 1 << 20;
        options.Output = [this](const std::string& line) {
            // Printed reads the lines on the test's thread while the server may be adding to them,
            // so both sides lock.
            std::lock_guard lock(_mutex);
            _lines.push_back(line);
        };
        for (const auto& rule : rules) options.Faults.push_back(ParseFaultRule(rule));
        return std::make_unique<DevServer>(options);
    }

    Fetched Get(DevServer& server, const std::string& path, long timeoutMs = 30'000) {
        return Fetch(server.BaseUrl() + path,
                     FetchOptions{_folder.Path() / "ca.pem", std::nullopt, timeoutMs});
    }

    bool Printed(const std::string& text) {
        std::lock_guard lock(_mutex);
        return std::any_of(_lines.begin(), _lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    TemporaryFolder _folder;
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

TEST_F(FaultsTest, EachFaultShapesTheAnswer) {
    struct Case {
        const char* Rule;
        const char* Path;
        CURLcode Code;
        long Status;
        std::string Body;
    };
    std::string package = PackageBytes();
    for (const Case& c : {
             // Refuse, reset and a stall that runs out give no status, so it stays 0. Cut without
             // a value sends half, 500 of 1000 bytes, and curl reports a partial file because more
             // was announced. Status without a value means 500. Redirects show as 302 because the
             // client does not follow them.
             Case{"refuse", PackagePath, CURLE_GOT_NOTHING, 0, ""},
             Case{"reset", PackagePath, CURLE_RECV_ERROR, 0, ""},
             Case{"stall=50", PackagePath, CURLE_GOT_NOTHING, 0, ""},
             Case{"status=503", PackagePath, CURLE_OK, 503, "fault: HTTP 503\n"},
             Case{"status", PackagePath, CURLE_OK, 500, "fault: HTTP 500\n"},
             Case{"delay=20", PackagePath, CURLE_OK, 200, package},
             Case{"drip=5", "/small.bytes", CURLE_OK, 200, "drip!"},
             Case{"cut", PackagePath, CURLE_PARTIAL_FILE, 200, package.substr(0, 500)},
             Case{"cut=10", PackagePath, CURLE_PARTIAL_FILE, 200, package.substr(0, 10)},
             Case{"wrong", PackagePath, CURLE_OK, 200, Inverted(package)},
             Case{"endless=100000", PackagePath, CURLE_OK, 200, std::string(100000, 'x')},
             Case{"redirect", PackagePath, CURLE_OK, 302, ""},
             Case{"downgrade", PackagePath, CURLE_OK, 302, ""},
         }) {
        // A new server for each case, so no rule or count carries over from the one before.
        auto server = Serve({c.Rule});
        Fetched fetched = Get(*server, c.Path);
        EXPECT_EQ(fetched.Code, c.Code) << c.Rule;
        EXPECT_EQ(fetched.Status, c.Status) << c.Rule;
        // Compares inside EXPECT_TRUE so that a failure prints the size instead of up to 100,000
        // bytes of body.
        EXPECT_TRUE(fetched.Body == c.Body) << c.Rule << ": " << fetched.Body.size() << " bytes";
    }
}

TEST_F(FaultsTest, HtmlPageComesWithStatus200) {
    auto server = Serve({"html@/prd/platform/version/getVersion"});
    auto fetched = Fetch(server->BaseUrl() + "/prd/platform/version/getVersion",
                         FetchOptions{_folder.Path() / "ca.pem", std::string("buildType=2")});
    EXPECT_EQ(fetched.Status, 200);
    // The status says success while the body is a web page, so a client that checks the status
    // alone would take it for a version answer.
    EXPECT_TRUE(fetched.Body.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(fetched.Headers.find("text/html"), std::string::npos);
}

TEST_F(FaultsTest, FirstRequestsAreFaultedThenServedNormally) {
    // The first request uses up the status rule and the second the reset rule; the third finds
    // none left and gets the real file.
    auto server = Serve({"status=500:1", "reset:1"});
    EXPECT_EQ(Get(*server, PackagePath).Status, 500);
    EXPECT_EQ(Get(*server, PackagePath).Code, CURLE_RECV_ERROR);
    EXPECT_EQ(Get(*server, PackagePath).Body, PackageBytes());
    // Faulted requests count as well, including the one that got no response.
    EXPECT_EQ(server->RequestCount(PackagePath), 3u);

    // Replaces the rules while the server runs, with a new count of one.
    server->SetFaults({ParseFaultRule("status=404:1")});
    EXPECT_EQ(Get(*server, PackagePath).Status, 404);
    EXPECT_EQ(Get(*server, PackagePath).Status, 200);
}

TEST_F(FaultsTest, EndlessBodyIsBoundedByTheServersCap) {
    auto server = Serve({"endless"});
    // With no value in the rule, the body ends at EndlessCap.
    EXPECT_EQ(Get(*server, PackagePath).Body.size(), std::size_t{1} << 20);
}

TEST_F(FaultsTest, StalledRequestEndsWhenTheClientLeaves) {
    auto server = Serve({"stall"});
    EXPECT_EQ(Get(*server, PackagePath, 200).Code, CURLE_OPERATION_TIMEDOUT);
    // The client gives up after 200 ms, but the server notices and prints that later on its own,
    // so the line is polled for rather than expected at once.
    for (int i = 0; i < 10'000 && !Printed("no answer (fault: stall)"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(Printed("no answer (fault: stall)"));
}

}  // namespace
