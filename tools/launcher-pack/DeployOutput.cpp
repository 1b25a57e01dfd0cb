/*
 * Turns channel states and route tables into text or JSON on standard output, and declares the
 * deploy folder option that goes with them. The channel's JSON starts from the full channel JSON
 * and drops the answer texts, while the text form parses those answers to show a few of their
 * members. Nothing here writes to the deploy folder.
 */
#include "tools/launcher-pack/DeployOutput.h"

#include <cstdio>

namespace game::packages::pack {

namespace {

// Puts the separator before each id once there is text, so "a" and "b" give "a, b" and an empty
// list gives an empty string.
std::string Joined(const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) text += (text.empty() ? "" : ", ") + id;
    return text;
}

}  // namespace

// CLI11 writes the value into `deploy` during parsing, so the referenced path must outlive the
// command. A value from the environment variable also satisfies required().
CLI::Option* AddDeployOption(CLI::App& command, std::filesystem::path& deploy) {
    return command.add_option("--deploy", deploy, "The deploy folder (releases/, content/, channels/)")
        ->envname("LAUNCHER_DEPLOY")
        ->required();
}

void PrintChannel(const tools::deploy::ChannelState& state, bool json) {
    if (json) {
        std::printf("%s\n", ChannelSummaryJson(state).dump(2).c_str());
        return;
    }
    // Optional parts are printed only when present. A halt is shown inside the rollout line, so it
    // appears only while the state still holds a rollout.
    std::printf("channel %s: stable release %s", state.Name.c_str(),
                state.Stable.empty() ? "(none)" : state.Stable.c_str());
    if (!state.Previous.empty()) std::printf(" (before it: %s)", Joined(state.Previous).c_str());
    std::printf("\n");
    if (state.Rollout) {
        std::printf("  rollout of release %s to %s%% of devices", state.Rollout->Candidate.c_str(),
                    tools::deploy::PercentText(state.Rollout->Permyriad).c_str());
        if (state.Halted)
            std::printf(", halted %s%s: %s", state.Halted->At.c_str(),
                        state.Halted->Keep ? " (devices that have it keep it)" : "",
                        state.Halted->Why.c_str());
        std::printf("\n");
    }
    if (state.Paused) std::printf("  paused %s: %s\n", state.Paused->At.c_str(), state.Paused->Why.c_str());
    if (state.ShedRetryAfterSeconds)
        std::printf("  shedding load: version requests answered 503, Retry-After %u s\n",
                    *state.ShedRetryAfterSeconds);
    for (const auto& served : state.Answers) {
        // Each answer is stored as JSON text. Text that does not parse throws here, after the
        // lines above have been printed; a missing asmCore or asmMain merely prints as empty.
        const auto answer = nlohmann::json::parse(served.Answer);
        std::printf("  serves %s: asmCore %s, asmMain %s%s\n",
                    served.AppVersions.Describe().c_str(), answer.value("asmCore", "").c_str(),
                    answer.value("asmMain", "").c_str(),
                    answer.contains(tools::deploy::RolloutMember) ? " (and the rollout)" : "");
    }
    std::printf("  changed %s\n", state.Changed.c_str());
}

nlohmann::ordered_json ChannelSummaryJson(const tools::deploy::ChannelState& state) {
    nlohmann::ordered_json object = tools::deploy::ChannelJson(state);
    // Works on the copy ChannelJson returned, so `state` keeps its answers.
    for (auto& served : object["answers"]) served.erase("answer");
    return object;
}

nlohmann::ordered_json RoutesJson(const tools::deploy::Routes& routes) {
    return {{"routes", routes.ByKey}, {"default", routes.Default}};
}

void PrintRoutes(const tools::deploy::Routes& routes) {
    for (const auto& [key, channel] : routes.ByKey)
        std::printf("route %s -> %s\n", key.c_str(), channel.c_str());
    std::printf("route (default) -> %s\n", routes.Default.c_str());
}

}  // namespace game::packages::pack
