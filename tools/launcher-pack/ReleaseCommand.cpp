// launcher-pack release --module Game.Core=SO:DEBUG --module Game.Main=SO:DEBUG --metadata PATH
// (-o FOLDER | --deploy DEPLOY [--channel C]): a whole release (version answer and content folder)
// from the game's modules, written only when its packages pass the release checks against the
// host; with --sign KEY --counter N --expires DURATION --app ID, a signed one: its statement covers
// the whole answer, made for the channel (--build-type, --is-pre) and app versions (--app-versions)
// it names. Changed modules get patches from their earlier packages (--patches, --patch-from; with
// --deploy, the last releases of its history), listed in the signed answer.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

#include "tools/cli/ToolCommandLine.h"
#include "tools/launcher-pack/PackSettings.h"
#include "tools/launcher-pack/Release.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

struct ReleaseArguments {
    std::vector<std::string> Modules;
    std::vector<std::string> Host;
    bool Json = false;
    std::string Expires;
    std::string Counter;
    std::string FallbackFloor = "0";
    std::string AppVersions = "..";
    ReleaseRequest Request;
    std::string Folder;
    std::string Metadata;
};

void AddAnswerOptions(CLI::App& command, AnswerFields& answer) {
    command
        .add_option("--server-version", answer.ServerVersion, "serverVersion: the current build's version")
        ->capture_default_str();
    command.add_option("--res-version", answer.ResVersion, "resVersion")->capture_default_str();
    command.add_option("--platform", answer.Platform, "platform")->capture_default_str();
    command.add_option("--manifest", answer.Manifest, "manifest");
    command.add_option("--url", answer.Url, "url: the game server's address");
    command.add_option("--wss", answer.Wss, "wss: the game server's socket address");
    command.add_option("--is-auditing", answer.IsAuditing, "isAuditing (1: the build is under review)")
        ->check(CLI::Range(0, 1))
        ->capture_default_str();
    command
        .add_option("--is-pre", answer.IsPre, "isPre (1: a testers' release, signed for isPre 1 requests)")
        ->check(CLI::Range(0, 1))
        ->capture_default_str();
}

void AddSigningOptions(CLI::App& command, ReleaseArguments& arguments) {
    SigningRequest& signing = arguments.Request.Signing;
    auto* sign =
        command.add_option("--sign", signing.KeyFile, "Sign the release with this private key (keygen)")
            ->check(CLI::ExistingFile);
    command
        .add_option("--counter", arguments.Counter,
                    "The release counter: above the one the folder's answer carries, at most 1000 more")
        ->check(tools::cli::CheckedBy([](const std::string& text) { ParseCounter(text); }, "COUNTER"))
        ->needs(sign);
    command
        .add_flag("--force-counter", signing.ForceCounter, "Allow a counter more than 1000 above the last")
        ->needs(sign);
    command
        .add_option("--expires", arguments.Expires,
                    "How long the signed statement is good: 30d, 12h, 45m, 90s (at most 366d)")
        ->check(tools::cli::CheckedBy([](const std::string& text) { ParseDuration(text); }, "DURATION"))
        ->needs(sign);
    command.add_flag("--long-expiry", signing.LongExpiry, "Allow --expires more than 366 days ahead")
        ->needs(sign);
    command
        .add_option("--fallback-floor", arguments.FallbackFloor,
                    "The lowest counter a device may fall back to while this release is current")
        ->check(tools::cli::CheckedBy([](const std::string& text) { ParseCounter(text); }, "COUNTER"))
        ->needs(sign);
    command.add_option("--app", signing.App, "The app identifier the signed release is for")->needs(sign);
    command.add_option("--app-platform", signing.Platform, "The platform the signed release is for")
        ->needs(sign)
        ->capture_default_str();
    command
        .add_option("--build-type", signing.Channel.BuildType,
                    "The build type whose requests the signed release answers (* for every one)")
        ->check(tools::cli::CheckedBy(
            [](const std::string& text) {
                ReleaseChannel{text, "0"}.Check();
            },
            "BUILD_TYPE"))
        ->needs(sign)
        ->capture_default_str();
    command
        .add_option("--app-versions", arguments.AppVersions,
                    "The app versions (gameVersion) the release serves, MIN..MAX, both inclusive, either "
                    "side open ('1.4.0..'): a signed statement names them, a deploy folder serves the "
                    "release to them only")
        ->check(
            tools::cli::CheckedBy([](const std::string& text) { ParseAppVersionRange(text); }, "MIN..MAX"))
        ->capture_default_str();
    sign->needs("--counter")->needs("--expires")->needs("--app");
}

void PrintSummary(const ReleaseSummary& summary) {
    for (const PackedModule& module : summary.Modules) {
        std::printf("%-10s %s: %zu bytes packed from %zu (%.2f:1)\n", module.Name.c_str(),
                    module.File.c_str(), module.PackedLength, module.UnpackedLength,
                    PackRatio(module.UnpackedLength, module.PackedLength));
        if (module.SiblingLength > 0)
            std::printf("%-10s %s%s: %zu bytes\n", "encoded", module.File.c_str(),
                        std::string(EncodedSiblingSuffix).c_str(), module.SiblingLength);
    }
    for (const WrittenPatch& patch : summary.Patches.Written)
        std::printf("%-10s %s: %zu bytes\n", "patch", patch.File.c_str(), patch.Length);
    for (const SkippedPatch& patch : summary.Patches.Skipped)
        std::printf("%-10s %s from %s: %s\n", "no patch", patch.Module.c_str(), patch.FromDigest.c_str(),
                    patch.Why.c_str());
    std::printf("%-10s %s\n", "asmMetas", summary.MetadataTag.c_str());
    for (const auto& file : summary.Pruned) std::printf("%-10s %s\n", "pruned", file.c_str());
    std::printf("%-10s %s\n", "answer", summary.VersionAnswer.c_str());
    if (!summary.ReleaseId.empty()) std::printf("%-10s %s\n", "release", summary.ReleaseId.c_str());
}

void PrintJson(const ReleaseSummary& summary) {
    nlohmann::ordered_json report;
    report["modules"] = nlohmann::ordered_json::array();
    for (const PackedModule& module : summary.Modules) {
        report["modules"].push_back({{"module", module.Name},
                                     {"digest", module.Digest},
                                     {"file", module.File.string()},
                                     {"unpackedBytes", module.UnpackedLength},
                                     {"packedBytes", module.PackedLength},
                                     {"siblingBytes", module.SiblingLength}});
    }
    report["patches"] = nlohmann::ordered_json::array();
    for (const WrittenPatch& patch : summary.Patches.Written) {
        report["patches"].push_back({{"module", patch.Module},
                                     {"from", patch.FromDigest},
                                     {"file", patch.File.string()},
                                     {"bytes", patch.Length}});
    }
    report["skippedPatches"] = nlohmann::ordered_json::array();
    for (const SkippedPatch& patch : summary.Patches.Skipped)
        report["skippedPatches"].push_back(
            {{"module", patch.Module}, {"from", patch.FromDigest}, {"why", patch.Why}});
    report["asmMetas"] = summary.MetadataTag;
    report["answer"] = summary.VersionAnswer.string();
    if (!summary.ReleaseId.empty()) report["release"] = summary.ReleaseId;
    report["pruned"] = nlohmann::ordered_json::array();
    for (const auto& file : summary.Pruned) report["pruned"].push_back(file.string());
    std::printf("%s\n", report.dump(2).c_str());
}

void Release(ReleaseArguments& arguments) {
    ReleaseRequest& request = arguments.Request;
    // A --module of the wrong form, or a module missing or given twice, is a usage error.
    try {
        for (const std::string& text : arguments.Modules) request.Modules.push_back(ParseModuleInput(text));
        CheckModuleInputs(request.Modules);
    } catch (const std::invalid_argument& error) {
        throw CLI::ValidationError("--module", error.what());
    }
    request.MetadataPackage = arguments.Metadata;
    request.Folder = arguments.Folder;
    request.Host = HostRoots(arguments.Host);
    request.AppVersions = ParseAppVersionRange(arguments.AppVersions);
    if (!request.Signing.KeyFile.empty()) {
        SigningRequest& signing = request.Signing;
        signing.ValidFor = ParseDuration(arguments.Expires);
        signing.Counter = ParseCounter(arguments.Counter);
        signing.FallbackFloor = ParseCounter(arguments.FallbackFloor);
        signing.AppVersions = ParseAppVersionRange(arguments.AppVersions);
        // The request's isPre is the channel's: a testers' answer is signed for testers' devices.
        signing.Channel.IsPre = std::to_string(request.Answer.IsPre);
    }
    const ReleaseSummary summary = WriteRelease(request);
    if (arguments.Json) {
        PrintJson(summary);
    } else {
        PrintSummary(summary);
    }
}

}  // namespace

void AddReleaseCommand(CLI::App& app) {
    auto arguments = std::make_shared<ReleaseArguments>();
    CLI::App* command = app.add_subcommand(
        "release",
        "Write a release folder: version.json and content/assemblies/ with a code package per module");
    command
        ->add_option("--module", arguments->Modules,
                     "NAME=MODULE_IMAGE:SYMBOL_IMAGE, for Game.Core and Game.Main")
        ->required();
    command
        ->add_option("--metadata", arguments->Metadata, "The app's shipped metadata package (names asmMetas)")
        ->required()
        ->check(CLI::ExistingFile);
    auto* output = command->add_option("-o,--output", arguments->Folder, "Release folder to write");
    auto* deploy = command->add_option("--deploy", arguments->Request.Deploy,
                                       "Deploy folder to add the release to (releases/<id>/, content/)");
    output->excludes(deploy);
    command
        ->add_option("--channel", arguments->Request.Channel,
                     "With --deploy: point this channel at the release")
        ->needs(deploy);
    command->add_flag("--prune", arguments->Request.Prune,
                      "Remove the modules' older packages from the content folder afterwards");
    command
        ->add_option("--patches", arguments->Request.PatchLimit,
                     "Patches per changed module, from its newest earlier packages or releases (0: none)")
        ->capture_default_str();
    command
        ->add_option("--patch-from", arguments->Request.PatchFrom,
                     "An earlier package (asm_<module>_<md5>.bytes) to patch from, instead of the ones in "
                     "the content folder; repeatable")
        ->check(CLI::ExistingFile);
    command
        ->add_option("--sibling-level", arguments->Request.SiblingLevel,
                     "Zstandard level of each package's encoded sibling (<package>.zst), written when it "
                     "saves at least a tenth (0: none)")
        ->check(CLI::Range(0, 22))
        ->capture_default_str();
    AddSymbolsOption(*command, arguments->Request.Symbols);
    AddHostOption(*command, arguments->Host);
    command->add_flag("--json", arguments->Json, "Print what was written as one JSON object");
    AddAnswerOptions(*command, arguments->Request.Answer);
    AddSigningOptions(*command, *arguments);
    AddEncoderOptions(*command, arguments->Request.Encoder);
    command->callback([arguments, command] {
        if (command->count("--output") + command->count("--deploy") == 0)
            throw CLI::RequiredError("-o,--output or --deploy");
        Release(*arguments);
    });
}

}  // namespace game::packages::pack
