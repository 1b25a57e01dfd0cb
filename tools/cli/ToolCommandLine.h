// ToolCommandLine: what every command-line tool of the project shares, so scripts can drive them
// alike: `--version`, the exit codes listed at the end of `--help`, and exit code 2 for any usage
// error (an unknown option, a missing argument, a value out of range).
//
// A tool describes itself once, before parsing, and lets ParseCommandLine end it early:
//
//     CLI::App app{"..."};
//     tools::cli::DescribeTool(app, "launcher-pack", {{1, "a file cannot be read or written"}});
//     if (const auto exit = tools::cli::ParseCommandLine(app, argc, argv)) return *exit;
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

namespace tools::cli {

inline constexpr int SuccessExit = 0;
inline constexpr int UsageExit = 2;

struct ExitCode {
    int Code;
    const char* Meaning;
};

// The project's version, as every tool prints it.
const char* ToolsVersion() noexcept;

// Adds --version ("<name> <version>") to `app`, and to its help and to every subcommand's help
// the list of exit codes: 0, then `codes` in order, with 2 for a usage error. Call it after the
// subcommands have been added.
void DescribeTool(CLI::App& app, const std::string& name, std::initializer_list<ExitCode> codes);

// A validator that passes a value when `check` returns and refuses it, as a usage error, with the
// text of what `check` throws.
CLI::Validator CheckedBy(std::function<void(const std::string&)> check, const std::string& form);

// Parses the command line (and runs the subcommands' callbacks, as CLI::App::parse does). Returns
// the exit code when the tool should end now: 0 after --help or --version (printed on stdout), 2
// after a usage error (printed on stderr with a hint); nothing when the tool should go on. Any
// other exception from a callback passes to the caller.
std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv);

}  // namespace tools::cli
