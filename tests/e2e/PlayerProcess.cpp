/*
 * Starts child programs with posix_spawn, polls for their end until a deadline, and turns the
 * output file into lines. Starting and waiting are separate halves joined only by the pid and the
 * output path, so both must be given the same file. The player, tool and timed runs are thin
 * layers that build a command line around these halves. A child that overruns is killed and reaped
 * before the exception leaves, while a nonzero exit status is returned for the caller to judge.
 */
#include "tests/e2e/PlayerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace e2e_support {

namespace {

// Owns the spawn's file actions for the length of one start. Copying is deleted because two
// objects would destroy the same actions.
class SpawnActions {
public:
    explicit SpawnActions(const std::filesystem::path& outputFile) {
        posix_spawn_file_actions_init(&_actions);
        posix_spawn_file_actions_addopen(&_actions, STDOUT_FILENO, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // File actions run in the order they were added, so standard output must already be the
        // file when it is duplicated. Reversed, errors would go to the test's own output. Sharing
        // one open file also keeps the two streams from overwriting each other.
        posix_spawn_file_actions_adddup2(&_actions, STDOUT_FILENO, STDERR_FILENO);
    }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    const posix_spawn_file_actions_t* Get() const noexcept { return &_actions; }

private:
    posix_spawn_file_actions_t _actions;
};

// A child ended by SIGKILL, signal 9, gives 137; one that returned 3 gives 3.
int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// The child's wait status, or none when it still runs after `bound` (it is then killed).
std::optional<int> WaitBounded(pid_t pid, std::chrono::seconds bound) {
    // The steady clock keeps the bound right even if the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call returns 0 while the child still runs, which leads to the sleep
        // below. An interrupted call is retried in the same way.
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed: " + std::string(std::strerror(errno)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGKILL can't be caught or ignored, so the blocking wait that follows ends. It is needed to
    // reap the child, which would otherwise stay as a zombie.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
}

// The test's environment with `overrides` ("NAME=value") in place of same-named entries.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries(overrides);
    const auto overridden = [&](std::string_view entry) {
        // The name keeps its "=", so an override of "PATHS=x" doesn't hide an inherited
        // "PATH=/bin".
        const auto name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(overrides.begin(), overrides.end(),
                           [&](const std::string& each) { return each.starts_with(name); });
    };
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!overridden(*entry)) entries.emplace_back(*entry);
    return entries;
}

}  // namespace

bool PlayerRun::HasLine(const std::string& line) const {
    return std::find(Output.begin(), Output.end(), line) != Output.end();
}

bool PlayerRun::HasLineStartingWith(const std::string& prefix) const {
    return std::any_of(Output.begin(), Output.end(),
                       [&](const std::string& line) { return line.starts_with(prefix); });
}

std::string PlayerRun::Transcript() const {
    std::string text;
    for (const std::string& line : Output) text += line + "\n";
    return text;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& outputFile, const std::vector<std::string>& environment) {
    // The array borrows the strings' memory, so program and arguments must outlive the spawn. The
    // casts only satisfy its signature, which takes non-const pointers. Both arrays must end in a
    // null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Kept in a named variable and not changed once envp points into it; a reallocation would
    // leave those pointers dangling.
    auto entries = ChildEnvironment(environment);
    std::vector<char*> envp;
    for (auto& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const SpawnActions actions(outputFile);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so that value is what
    // strerror gets. It takes a path and doesn't search PATH.
    const int failure = posix_spawn(&pid, program.c_str(), actions.Get(), nullptr, argv.data(), envp.data());
    if (failure != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(failure));
    return pid;
}

pid_t StartPlayer(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
                  const std::vector<std::string>& environment) {
    return StartProgram(LAUNCHER_PLAYER, arguments, outputFile, environment);
}

PlayerRun WaitForPlayer(pid_t pid, const std::filesystem::path& outputFile, std::chrono::seconds bound) {
    PlayerRun run;
    run.Pid = pid;
    const auto status = WaitBounded(pid, bound);
    // Read after the child has been reaped, so everything it wrote itself is in the file.
    run.Output = ReadLines(outputFile);
    if (!status)
        throw std::runtime_error("the player did not end within " + std::to_string(bound.count()) +
                                 " s and was killed; its output is in " + outputFile.string());
    run.ExitStatus = StatusOf(*status);
    return run;
}

PlayerRun RunPlayer(const std::vector<std::string>& arguments, const std::filesystem::path& outputFile,
                    std::chrono::seconds bound, const std::vector<std::string>& environment) {
    return WaitForPlayer(StartPlayer(arguments, outputFile, environment), outputFile, bound);
}

PlayerRun RunDeviceLaunch(const std::filesystem::path& app, const std::filesystem::path& folder,
                          const std::filesystem::path& sandbox, const std::string& runName,
                          const std::string& frames) {
    return RunPlayer({"--app", app.string(), "--platform", "android", "--headless", "--exit-on-launch",
                      "--settings-override", (folder / "override.json").string(), "--sandbox",
                      sandbox.string(), "--virtual-step-ms", "50", "--frames", frames},
                     folder / (runName + ".out"));
}

PlayerRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::filesystem::path& outputFile, std::chrono::seconds bound) {
    return WaitForPlayer(StartProgram(program, arguments, outputFile, {}), outputFile, bound);
}

// Unlike RunDeviceLaunch, this sets neither a virtual step nor a frame limit, so a launch that
// hangs is ended only by the bound given to the wait.
std::vector<std::string> DeviceLaunchCommand(const std::string& player, const std::string& app,
                                             const std::filesystem::path& settingsOverride,
                                             const std::filesystem::path& sandbox) {
    return {player,
            "--app",
            app,
            "--platform",
            "android",
            "--headless",
            "--exit-on-launch",
            "--linger-frames",
            "1",
            "--settings-override",
            settingsOverride.string(),
            "--sandbox",
            sandbox.string()};
}

// The command must not be empty, since its first element is the program. The time covers start,
// wait and reading the output, and the 20 ms polling step limits its precision. When the run
// throws, seconds is left unchanged.
PlayerRun RunTimed(const std::vector<std::string>& command, const std::filesystem::path& outputFile,
                   std::chrono::seconds bound, double& seconds) {
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const auto started = std::chrono::steady_clock::now();
    auto run = WaitForPlayer(StartProgram(command.front(), arguments, outputFile), outputFile, bound);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return run;
}

// A last line without a newline is still returned, and empty lines are kept.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

}  // namespace e2e_support
