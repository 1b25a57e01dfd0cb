// LaunchWorld: cold launches of the real player on sandbox folders of a test's choosing, against a
// dev server on loopback that serves the packed example release; and what a launch must leave in
// its sandbox.
//
// A player can run with the file-event shim preloaded (FileEventShim.cpp), which sees the calls on
// its sandbox and records them or kills the player at one of them. Every run is bounded: a player
// still running after its bound is killed and Launch throws std::runtime_error.
//
// The world owns a temporary folder (the server's trust anchor, the settings override, the players'
// outputs) and the server, both gone with it. Main thread of the test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/PlayerProcess.h"
#include "tests/engine/TestEngine.h"
#include "tests/reliability/sandbox/SandboxAudit.h"
#include "tools/launcher-devserver/DevServer.h"

namespace reliability {

// How the shim is asked to watch a player: record its calls into a file, kill it before an event.
struct ShimRequest {
    std::optional<std::filesystem::path> Record;
    std::optional<std::size_t> KillAt;
    bool HalfWrite = false;
};

class LaunchWorld {
public:
    LaunchWorld();

    const std::filesystem::path& Folder() const noexcept { return _folder.Path(); }

    // One launch on `sandbox` (which the player creates when it is missing); its output goes to
    // "<Folder()>/<name>.out". With `shim`, the shim watches the sandbox as asked.
    e2e_support::PlayerRun Launch(const std::filesystem::path& sandbox, const std::string& name,
                                  const std::optional<ShimRequest>& shim = std::nullopt);

private:
    testing_support::TemporaryFolder _folder;
    tools::devserver::DevServer _server;
};

// Whether the launch ended normally with the game's entry called.
bool GameStarted(const e2e_support::PlayerRun& run);

// What a later launch would find in the sandbox (tests/reliability/sandbox/SandboxAudit.h).
using testing_support::TemporaryFiles;
using testing_support::UntrustworthyFiles;

// The player's output, one line after another, for a failure message.
std::string Transcript(const e2e_support::PlayerRun& run);

}  // namespace reliability
