// launcher-pack history DEPLOY and launcher-pack channels DEPLOY: what a deploy folder holds, the
// release history (oldest first) and each channel's state.
#include <cstdio>
#include <memory>

#include "tools/deploy/DeployLayout.h"
#include "tools/launcher-pack/DeployOutput.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

using nlohmann::ordered_json;

// Each subcommand has its own instance, which CLI11 fills while parsing and the print function
// then reads.
struct ListArguments {
    std::filesystem::path Deploy;
    bool Json = false;
};

// Which channels name a release, and how: "production (stable), staging (candidate)".
std::string UsedBy(const std::vector<tools::deploy::ChannelState>& channels, const std::string& id) {
    // Each channel adds at most one entry. Stable is tested first, so a release that is both a
    // channel's stable and its candidate shows as stable only. A release that no channel names
    // gives an empty text.
    std::string text;
    for (const auto& channel : channels) {
        const char* role = channel.Stable == id                                  ? "stable"
                           : channel.Rollout && channel.Rollout->Candidate == id ? "candidate"
                                                                                 : nullptr;
        if (role) text += (text.empty() ? "" : ", ") + channel.Name + " (" + role + ")";
    }
    return text;
}

std::vector<tools::deploy::ChannelState> ReadChannels(const std::filesystem::path& deploy) {
    std::vector<tools::deploy::ChannelState> channels;
    // A listed name for which ReadChannel gives no state is passed over, so the result can be
    // shorter than the list of names.
    for (const std::string& name : tools::deploy::ListChannels(deploy))
        if (auto state = tools::deploy::ReadChannel(deploy, name)) channels.push_back(std::move(*state));
    return channels;
}

// Reads the channels once and matches them against each release, so all the rows show the same
// state of the channels.
void PrintHistory(const ListArguments& arguments) {
    const auto releases = tools::deploy::ListReleases(arguments.Deploy);
    const auto channels = ReadChannels(arguments.Deploy);
    if (arguments.Json) {
        ordered_json list = ordered_json::array();
        for (const auto& entry : releases) {
            ordered_json item = tools::deploy::ReleaseJson(entry);
            // The empty default covers an answer without the member; a member that is not a string
            // makes value() throw.
            item["serverVersion"] = entry.Answer.value("serverVersion", "");
            item["usedBy"] = UsedBy(channels, entry.Id);
            list.push_back(std::move(item));
        }
        // The list is wrapped in an object, so the output is one JSON object even when there are
        // no releases.
        std::printf("%s\n", ordered_json{{"releases", list}}.dump(2).c_str());
        return;
    }
    for (const auto& entry : releases) {
        // One release takes one line, built up by several prints; the newline comes last, after
        // the optional parts.
        std::printf("%-6s %s  serverVersion %s", entry.Id.c_str(), entry.Made.c_str(),
                    entry.Answer.value("serverVersion", "").c_str());
        for (const auto& [module, digest] : entry.Modules)
            std::printf("  %s %s", module.c_str(), digest.c_str());
        std::printf("  serves %s", entry.AppVersions.Describe().c_str());
        // The counter is optional and left out when unset. The cast matches the argument to %llu
        // whatever the width of the integer type.
        if (entry.Counter) std::printf("  counter %llu", static_cast<unsigned long long>(*entry.Counter));
        if (const std::string used = UsedBy(channels, entry.Id); !used.empty())
            std::printf("  <- %s", used.c_str());
        std::printf("\n");
    }
}

void PrintChannels(const ListArguments& arguments) {
    const auto channels = ReadChannels(arguments.Deploy);
    const auto routes = tools::deploy::ReadRoutes(arguments.Deploy);
    if (arguments.Json) {
        ordered_json list = ordered_json::array();
        for (const auto& channel : channels) list.push_back(ChannelSummaryJson(channel));
        ordered_json object = RoutesJson(routes);
        // The channels join the members of the routes object, so routes and channels print as one
        // object.
        object["channels"] = std::move(list);
        std::printf("%s\n", object.dump(2).c_str());
        return;
    }
    PrintRoutes(routes);
    for (const auto& channel : channels) PrintChannel(channel, false);
}

void AddListCommand(CLI::App& app, const char* name, const char* description,
                    void (*print)(const ListArguments&)) {
    // CLI11 keeps references to these fields and writes them while parsing, after this function
    // has returned. The callback's copy of the shared pointer keeps them alive until then; a local
    // variable would be gone.
    auto arguments = std::make_shared<ListArguments>();
    CLI::App* command = app.add_subcommand(name, description);
    // A missing folder, or a path that is not a directory, fails the parse, so the print function
    // does not run.
    command->add_option("DEPLOY", arguments->Deploy, "The deploy folder")
        ->required()
        ->check(CLI::ExistingDirectory);
    command->add_flag("--json", arguments->Json, "Print one JSON object");
    // Runs once parsing has filled the arguments; print is the only thing in which the two
    // subcommands differ beyond name and description.
    command->callback([arguments, print] { print(*arguments); });
}

}  // namespace

void AddHistoryCommands(CLI::App& app) {
    AddListCommand(app, "history",
                   "List a deploy folder's releases, oldest first, and the channels that use each",
                   PrintHistory);
    AddListCommand(app, "channels", "Show a deploy folder's routes and each channel's state", PrintChannels);
}

}  // namespace game::packages::pack
