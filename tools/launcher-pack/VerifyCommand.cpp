// launcher-pack verify RELEASE: checks a release folder before it reaches players (ReleaseCheck.h),
// against the host the player links.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "tools/launcher-pack/HostSymbols.h"
#include "tools/launcher-pack/PackSettings.h"
#include "tools/launcher-pack/ReleaseCheck.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

// Reads the host's symbols, has VerifyRelease check the folder against them, and prints the
// verdict as text or JSON. Verify is the subcommand's callback and runs after parsing has filled a
// shared VerifyArguments. The report goes to standard output even when problems were found; the
// problems then leave as one exception, which ends the tool with a failure status.
struct VerifyArguments {
    std::string Folder;
    std::vector<std::string> Host;
    bool Json = false;
};

void PrintJson(const std::string& folder, const HostSymbols& host, const ReleaseVerdict& verdict) {
    nlohmann::ordered_json report;
    report["release"] = folder;
    report["sound"] = verdict.Problems.empty();
    report["packages"] = nlohmann::ordered_json::array();
    // Lists the packages that could be read; one that is missing from the folder shows up under
    // "problems" instead.
    for (const ReleasedPackage& package : verdict.Packages)
        report["packages"].push_back(
            {{"module", package.Module}, {"digest", package.Digest}, {"file", package.File.string()}});
    report["problems"] = verdict.Problems;
    report["hostFiles"] = host.Files().size();
    std::printf("%s\n", report.dump(2).c_str());
}

void PrintText(const std::string& folder, const HostSymbols& host, const ReleaseVerdict& verdict) {
    for (const ReleasedPackage& package : verdict.Packages)
        std::printf("%-10s %s\n", package.Module.c_str(), package.File.c_str());
    std::printf("host: %zu files read\n", host.Files().size());
    // Problems are not printed here: in text form they appear once, in the exception Verify
    // throws.
    if (verdict.Problems.empty()) std::printf("%s: sound\n", folder.c_str());
}

void Verify(const VerifyArguments& arguments) {
    const HostSymbols host = HostSymbols::Read(HostRoots(arguments.Host));
    const ReleaseVerdict verdict = VerifyRelease(arguments.Folder, host);
    if (arguments.Json) {
        PrintJson(arguments.Folder, host, verdict);
    } else {
        PrintText(arguments.Folder, host, verdict);
    }
    // Tested after printing, so a script using --json gets the full verdict on standard output as
    // well as the failure.
    if (verdict.Problems.empty()) return;
    std::string text = arguments.Folder + " would strand players:";
    // One exception carries every problem, each on its own indented line, so a single run shows
    // all there is to mend.
    for (const std::string& problem : verdict.Problems) text += "\n  " + problem;
    throw std::runtime_error(text);
}

}  // namespace

void AddVerifyCommand(CLI::App& app) {
    // Held by the callback too, since the options write into it after this function has returned.
    auto arguments = std::make_shared<VerifyArguments>();
    CLI::App* command = app.add_subcommand(
        "verify",
        "Check a release folder: each package's digest, that it unpacks into the module it is released "
        "as, and that every symbol its module needs is exported by Game.Core or the host");
    command->add_option("release", arguments->Folder, "Release folder (version.json, content/assemblies/)")
        ->required()
        ->check(CLI::ExistingDirectory);
    AddHostOption(*command, arguments->Host);
    command->add_flag("--json", arguments->Json, "Print the verdict as one JSON object");
    command->callback([arguments] { Verify(*arguments); });
}

}  // namespace game::packages::pack
