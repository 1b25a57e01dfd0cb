// DeviceWorld: one device for the end-to-end tests, with the release servers it talks to.
//
// A temporary folder holds the device's sandbox (kept across the launches of one world, as a
// phone keeps its data across process restarts), the Java side's call journal and each run's
// output. A dev server on loopback serves a release over HTTPS, with the faults given; the
// settings override points the app's deployment hosts at it and trusts its authority. Launch
// runs the built player on the example app in the editor, headless, under the virtual clock
// (50 ms a frame), pressing retry by itself 0.2 s after the panel shows, ending once the launch
// has ended, and bounded in frames and in time.
//
// Main thread of the test. The server stops with the world.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"

namespace e2e_support {

// Starts the player with the app's Java side, its calls journaled in the world's journal.
inline constexpr bool WithJava = true;
inline constexpr bool WithoutJava = false;

class DeviceWorld {
public:
    explicit DeviceWorld(std::vector<tools::devserver::FaultRule> faults = {});

    tools::devserver::DevServer& Server() noexcept { return _server; }
    std::filesystem::path Journal() const { return _folder.Path() / "journal.txt"; }
    // The device's sandbox folder, kept across the world's launches.
    std::filesystem::path Sandbox() const { return _folder.Path() / "sandbox"; }
    // The example app's identifier and version, from its settings.
    std::string AppIdentifier() const;
    std::string AppVersion() const;

    // The common arguments of Launch, without the player (the first word of a command line).
    std::vector<std::string> LaunchArguments(bool withJava) const;
    // Runs one launch; `runName` names its output file. `extra` goes after the common arguments;
    // `environment` ("NAME=value") is added to the player's.
    PlayerRun Launch(const std::string& runName, bool withJava, const std::vector<std::string>& extra = {},
                     const std::vector<std::string>& environment = {});

private:
    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
};

}  // namespace e2e_support
