// A real-clock engine, a web client and an in-process dev server on loopback, for tests of the
// web layer. Requests are driven by the engine's frame loop; the frame cap only bounds a test
// that would otherwise hang, it asserts nothing about time.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/tasks/Task.h"
#include "platform/web/MultiDriver.h"
#include "platform/web/WebClient.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace web_test {

inline constexpr const char* PackagePath = "/assemblies/asm_Game.Core_abc.bytes";
inline constexpr const char* VersionAnswer = R"({"retcode":0,"asmCore":"abc"})";

// 1000 bytes of digits: the package the server's content folder holds.
std::string PackageBytes();

class WebFixture : public ::testing::Test {
protected:
    static constexpr std::uint64_t MaxFrames = 100'000;

    WebFixture();
    ~WebFixture() override;

    // Starts the dev server with these fault rules (replacing one that runs).
    tools::devserver::DevServer& Serve(std::vector<std::string> faults = {},
                                       tools::devserver::Fields extraHeaders = {});
    // The same with options of the test's own; the fixture sets the folders and the output.
    tools::devserver::DevServer& ServeWith(tools::devserver::DevServerOptions options);
    // Settings that trust the dev server and read files from the data folder.
    platform::web::WebSettings TrustingSettings() const;
    // Makes (or remakes) the client; a driver given must outlive it.
    platform::web::WebClient& Client(platform::web::WebSettings settings);
    platform::web::WebClient& Client(platform::web::WebSettings settings, platform::web::MultiDriver& driver);
    platform::web::WebClient& Client() { return Client(TrustingSettings()); }

    std::string Url(const std::string& path) const { return _server->BaseUrl() + path; }
    const std::filesystem::path& Root() const { return _folder.Path(); }
    std::filesystem::path DataFolder() const { return _folder.Path() / "data"; }

    // Runs frames until the task is done, then yields its outcome.
    template <typename T>
    T Await(platform::tasks::Task<T>& task) {
        EXPECT_TRUE(_engine->RunUntil([&] { return task.IsDone(); }, MaxFrames)) << "the task did not finish";
        return task.await_resume();
    }
    platform::web::WebResponse Await(platform::tasks::Task<platform::web::WebResponse>&& task) {
        return Await(task);
    }
    // The failure a request ends with, or none when it succeeded.
    std::optional<platform::web::WebRequestException> FailureOf(
        platform::tasks::Task<platform::web::WebResponse> task);
    // Runs frames until `done` holds; false when the frame cap came first.
    bool RunUntil(const std::function<bool()>& done) { return _engine->RunUntil(done, MaxFrames); }
    // True once the server printed a line that contains `text`.
    bool Printed(const std::string& text);

    testing_support::TemporaryFolder _folder;
    std::mutex _linesMutex;
    std::vector<std::string> _lines;
    std::unique_ptr<tools::devserver::DevServer> _server;
    std::unique_ptr<platform::engine::Engine> _engine;
    std::unique_ptr<platform::web::WebClient> _web;
};

}  // namespace web_test
