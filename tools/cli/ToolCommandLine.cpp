/*
 * Equips a CLI11 app with a version flag and an exit code list, then reduces the outcome of
 * parsing to an optional exit code. DescribeTool builds the list once and sets it as footer of the
 * app and its subcommands. ParseCommandLine runs after that, since the flag must exist before
 * parsing.
 */
#include "tools/cli/ToolCommandLine.h"

#include <map>

namespace tools::cli {

namespace {

constexpr const char* UsageMeaning = "usage error (unknown option, missing or invalid argument)";

// In order of code; a tool's own meaning of 2 follows the usage error on its line.
std::string ExitCodeList(const std::initializer_list<ExitCode>& codes) {
    // Both entries exist before the tool's codes, so an empty `codes` still lists 0 and 2. The map
    // sorts: {3, 1} comes out as 0, 1, 2, 3.
    std::map<int, std::string> lines{{SuccessExit, "success"}, {UsageExit, UsageMeaning}};
    for (const ExitCode& code : codes) {
        std::string& line = lines[code.Code];
        line += line.empty() ? code.Meaning : std::string("; ") + code.Meaning;
    }
    std::string text = "Exit codes:";
    for (const auto& [code, meaning] : lines) text += "\n  " + std::to_string(code) + "  " + meaning;
    return text;
}

}  // namespace

const char* ToolsVersion() noexcept { return LAUNCHER_TOOLS_VERSION; }

void DescribeTool(CLI::App& app, const std::string& name, std::initializer_list<ExitCode> codes) {
    app.set_version_flag("--version", name + " " + ToolsVersion(), "Print the tool's version and exit");
    const std::string list = ExitCodeList(codes);
    app.footer(list);
    // With a filter CLI11 returns subcommands not yet parsed; without one it would return only
    // parsed ones, none at this point.
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) command->footer(list);
}

CLI::Validator CheckedBy(std::function<void(const std::string&)> check, const std::string& form) {
    return CLI::Validator(
        [check = std::move(check)](std::string& value) {
            try {
                check(value);
                // An empty string is how a CLI11 validator accepts a value.
                return std::string();
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
        },
        form);
}

std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // exit() prints the message and returns CLI11's own code for the error; whatever is not 0
        // becomes 2.
        return app.exit(error) == SuccessExit ? SuccessExit : UsageExit;
    }
    return std::nullopt;
}

}  // namespace tools::cli
