// GuardCommand: the options of `launcher-pack rollout C --guard` and the run they ask for
// (ChannelGuard.h): the health store to read (--db or --clickhouse) and the thresholds, with
// their defaults.
//   launcher-pack rollout production --guard --deploy DEPLOY --db health.sqlite
//       [--margin 1] [--slower 1.2] [--min-launches 1000] [--sign KEY ...] [--json]
// Prints each finding, and "halted: <why>" when it halts (on stderr with --json, which keeps
// standard output for the channel's state).
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>

#include "tools/deploy/DeployLayout.h"
#include "tools/launcher-pack/RolloutGuard.h"

namespace game::packages::pack {

struct GuardArguments {
    bool Enabled = false;
    std::string Database;
    std::string ClickHouse;
    double MarginPoints = 1.0;
    GuardThresholds Thresholds;
};

void AddGuardOptions(CLI::App& command, GuardArguments& arguments);

// The channel's state after the guard's run. Throws CLI::RequiredError without a store, and what
// GuardChannel throws.
tools::deploy::ChannelState RunGuard(const std::filesystem::path& deploy, const std::string& channel,
                                     const GuardArguments& arguments,
                                     const tools::deploy::AnswerSigner& signer, bool json);

}  // namespace game::packages::pack
