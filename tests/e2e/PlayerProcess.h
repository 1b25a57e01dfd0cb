// PlayerProcess: runs the built desktop player as a child process, the way a device runs the app.
//
// The child's standard output and error go to a file, read once it has ended. The wait is
// bounded: a child still running after `bound` is killed and the run throws std::runtime_error,
// so a hung launch fails its test instead of holding the suite. On success returns the child's
// pid, its exit status (the signal number plus 128 when a signal ended it, as a shell reports)
// and its output lines. Failing to start the child throws std::runtime_error. The child inherits
// the test's environment, with the "NAME=value" entries of `environment` added or replacing.
//
// Main thread of the test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e_support {

struct PlayerRun {
    pid_t Pid = 0;
    int ExitStatus = -1;
    std::vector<std::string> Output;

    bool HasLine(const std::string& line) const;
    // Whether some line begins with `prefix`.
    bool HasLineStartingWith(const std::string& prefix) const;
    // The output, one line after another, for a failure message.
    std::string Transcript() const;
};

PlayerRun RunPlayer(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
                    std::chrono::seconds bound = std::chrono::seconds(120),
                    const std::vector<std::string>& environment = {});

// A cold or warm launch as a device makes it: the app folder `app` as android, headless, ending
// once the game is launched, with the settings override <folder>/override.json and the sandbox
// `sandbox`, on a virtual clock of 50 ms frames for at most `frames` frames; the output goes to
// <folder>/<runName>.out.
PlayerRun RunDeviceLaunch(const std::filesystem::path& app, const std::filesystem::path& folder,
                          const std::filesystem::path& sandbox, const std::string& runName,
                          const std::string& frames);

// RunPlayer in two halves, for children that run side by side: StartPlayer returns the child's
// pid at once, WaitForPlayer waits for that child as RunPlayer does.
pid_t StartPlayer(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
                  const std::vector<std::string>& environment = {});
PlayerRun WaitForPlayer(pid_t pid, const std::filesystem::path& outputFile,
                        std::chrono::seconds bound = std::chrono::seconds(120));

// Any program (an absolute path), started and waited for as the player is.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& outputFile, const std::vector<std::string>& environment = {});

// RunPlayer for another program (a tool of the build, a script), given by its path.
PlayerRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& outputFile,
                     std::chrono::seconds bound = std::chrono::seconds(120));

// The command line (the player first) of a launch on the device path with the real clock, as a
// phone runs it: android, headless, exiting once the game's entry has returned, one frame after it.
std::vector<std::string> DeviceLaunchCommand(const std::string& player, const std::string& app,
                                             const std::filesystem::path& settingsOverride,
                                             const std::filesystem::path& sandbox);

// Runs `command` (an absolute program path first) as RunProgram does, and how long it took.
PlayerRun RunTimed(const std::vector<std::string>& command, const std::filesystem::path& outputFile,
                   std::chrono::seconds bound, double& seconds);

// The lines of a text file; none when it does not exist.
std::vector<std::string> ReadLines(const std::filesystem::path& path);

}  // namespace e2e_support
