/*
 * Sets up what a web test runs against: a release folder on disk, an engine on the real clock, a
 * dev server over that folder and a client bound to the engine. The constructor writes the files
 * and builds the engine, but the server exists only after Serve or ServeWith, which must therefore
 * come before Url. Printed lines are shared between the server's output callback and the test
 * under one mutex.
 */
#include "tests/web/WebFixture.h"

#include <algorithm>

namespace web_test {

std::string PackageBytes() {
    std::string bytes;
    // The digits repeat every ten bytes, so byte 0 is '0' and byte 999 is '9'; a piece taken from
    // a shifted offset shows up unless the shift is a multiple of ten.
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>('0' + i % 10));
    return bytes;
}

WebFixture::WebFixture() {
    testing_support::WriteFile(Root() / "release" / "version.json", VersionAnswer);
    testing_support::WriteFile(Root() / "release" / "content" / "assemblies" / "asm_Game.Core_abc.bytes",
                               PackageBytes());
    platform::engine::EngineOptions options = testing_support::VirtualEngineOptions(Root());
    // Transfers move in wall time; the real clock lets each frame sleep in the client's poll.
    options.Clock = platform::engine::ClockMode::Real;
    options.TargetFrame = std::chrono::milliseconds(5);
    _engine = std::make_unique<platform::engine::Engine>(options);
}

WebFixture::~WebFixture() {
    // The client holds on to the engine it was built with, so it goes first. The server goes while
    // the mutex and the lines its callback uses are still alive.
    _web.reset();
    _engine.reset();
    _server.reset();
}

tools::devserver::DevServer& WebFixture::Serve(std::vector<std::string> faults,
                                               tools::devserver::Fields extraHeaders) {
    tools::devserver::DevServerOptions options;
    options.ExtraHeaders = std::move(extraHeaders);
    for (const auto& rule : faults) options.Faults.push_back(tools::devserver::ParseFaultRule(rule));
    return ServeWith(std::move(options));
}

tools::devserver::DevServer& WebFixture::ServeWith(tools::devserver::DevServerOptions options) {
    _server.reset();
    // These three fields overwrite whatever the caller set, so Printed and TrustingSettings work
    // for custom options too.
    options.ReleaseFolder = Root() / "release";
    options.TrustPemPath = Root() / "ca.pem";
    options.Output = [this](const std::string& line) {
        std::lock_guard lock(_linesMutex);
        _lines.push_back(line);
    };
    _server = std::make_unique<tools::devserver::DevServer>(std::move(options));
    return *_server;
}

platform::web::WebSettings WebFixture::TrustingSettings() const {
    platform::web::WebSettings settings;
    settings.CaBundle = Root() / "ca.pem";
    settings.DataFolder = DataFolder();
    return settings;
}

platform::web::WebClient& WebFixture::Client(platform::web::WebSettings settings) {
    return Client(std::move(settings), platform::web::MultiDriver::Curl());
}

platform::web::WebClient& WebFixture::Client(platform::web::WebSettings settings,
                                             platform::web::MultiDriver& driver) {
    // Destroys the old client before the new one is built, so two never share the engine.
    _web.reset();
    _web = std::make_unique<platform::web::WebClient>(*_engine, std::move(settings), driver);
    return *_web;
}

std::optional<platform::web::WebRequestException> WebFixture::FailureOf(
    platform::tasks::Task<platform::web::WebResponse> task) {
    try {
        // Only a web request failure becomes a value here; another exception passes through and
        // fails the test.
        Await(task);
    } catch (const platform::web::WebRequestException& failure) {
        return failure;
    }
    return std::nullopt;
}

bool WebFixture::Printed(const std::string& text) {
    std::lock_guard lock(_linesMutex);
    return std::any_of(_lines.begin(), _lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace web_test
