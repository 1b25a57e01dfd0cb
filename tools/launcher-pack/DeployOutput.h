// DeployOutput: how the deploy subcommands (history, channels and the channel moves) take the deploy
// folder and print what they read or wrote: one text block, or one JSON object with --json.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

#include "tools/deploy/DeployLayout.h"

namespace game::packages::pack {

// --deploy DIR, required unless the environment variable LAUNCHER_DEPLOY names it.
CLI::Option* AddDeployOption(CLI::App& command, std::filesystem::path& deploy);

// A channel's state: its stable release, earlier ones, rollout, halt, pause and shed, and the
// app versions each of its answers serves. The JSON form is the channel file's without its answers'
// texts.
void PrintChannel(const tools::deploy::ChannelState& state, bool json);
// The JSON form of PrintChannel.
nlohmann::ordered_json ChannelSummaryJson(const tools::deploy::ChannelState& state);

// The route table: {"routes": {...}, "default": "..."}, or one "route KEY -> CHANNEL" line each.
nlohmann::ordered_json RoutesJson(const tools::deploy::Routes& routes);
void PrintRoutes(const tools::deploy::Routes& routes);

}  // namespace game::packages::pack
