// The dev server's reports log: both kinds of report appended as nginx's sink writes them, over
// real HTTPS; a log path that is a symbolic link or a FIFO is refused at start, without following
// the link or waiting on the FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/devserver/BlockingFetch.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace {

namespace fs = std::filesystem;

// Also writes the smallest release the server starts on. It can run again on the same root, as the
// loop over refused logs does, but it does not create the log itself.
tools::devserver::DevServerOptions Options(const fs::path& root, const fs::path& reportsLog) {
    fs::create_directories(root / "release" / "content");
    testing_support::WriteFile(root / "release" / "version.json", "{}");
    tools::devserver::DevServerOptions options;
    options.ReleaseFolder = root / "release";
    options.TrustPemPath = root / "ca.pem";
    options.ReportsLogPath = reportsLog;
    return options;
}

TEST(ReportSink, BothKindsOfReportAreAppendedAsNginxWritesThem) {
    testing_support::TemporaryFolder folder;
    const fs::path log = folder.Path() / "reports.log";
    // The closing newline matters: without it the first appended report would join this line and
    // the parse below would throw.
    testing_support::WriteFile(log, "{\"an\":\"earlier line\"}\n");
    tools::devserver::DevServer server(Options(folder.Path(), log));
    devserver_test::FetchOptions fetch;
    fetch.CaFile = folder.Path() / "ca.pem";
    const auto track = devserver_test::Fetch(
        server.BaseUrl() + "/logstores/client/track?APIVersion=0.6.0&message=a%20b", fetch);
    const auto outcome = devserver_test::Fetch(
        server.BaseUrl() + "/logstores/client/outcome?v=1&launch=00000000000000ab", fetch);
    EXPECT_EQ(track.Status, 200);
    EXPECT_EQ(outcome.Status, 204);

    // Read while the server still runs, so a report has to be in the file by the time its answer
    // has arrived.
    std::ifstream file(log);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(lines.size(), 3u) << "appended after what the log held";
    // The query is logged as it was sent, with %20 still escaped.
    EXPECT_EQ(lines[1]["query"], "APIVersion=0.6.0&message=a%20b");
    EXPECT_FALSE(lines[1].contains("path")) << "an error report's line is as nginx's";
    EXPECT_EQ(lines[1]["status"], 200);
    EXPECT_EQ(lines[2]["path"], "/logstores/client/outcome");
    EXPECT_EQ(lines[2]["query"], "v=1&launch=00000000000000ab");
    EXPECT_EQ(lines[2]["remote"], "127.0.0.1");
    // The time itself varies, so only its shape is checked, by the length of 25 characters.
    EXPECT_EQ(lines[2]["time"].get<std::string>().size(), std::string("2026-01-02T03:04:05+00:00").size());
    ASSERT_EQ(server.OutcomeReports().size(), 1u);
    // The line that was already in the log is not counted as a report of this server.
    EXPECT_EQ(server.Reports().size(), 1u);
}

TEST(ReportSink, ALinkOrAFifoAsTheLogIsRefusedAtStart) {
    testing_support::TemporaryFolder folder;
    const fs::path target = folder.Path() / "elsewhere.txt";
    // Left empty so that the size check at the end reveals any byte written through the link.
    testing_support::WriteFile(target, "");
    fs::create_symlink(target, folder.Path() / "link.log");
    // Nothing reads this FIFO, so a blocking open for writing would hang the test instead of
    // failing it.
    ASSERT_EQ(::mkfifo((folder.Path() / "fifo.log").c_str(), 0600), 0);
    for (const char* name : {"link.log", "fifo.log"}) {
        // The refusal must come from the constructor, before any request is made.
        EXPECT_THROW(tools::devserver::DevServer(Options(folder.Path(), folder.Path() / name)),
                     tools::devserver::DevServerError)
            << name;
    }
    EXPECT_EQ(fs::file_size(target), 0u);
}

}  // namespace
