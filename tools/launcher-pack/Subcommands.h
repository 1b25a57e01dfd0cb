// The subcommands of launcher-pack. Each file registers one subcommand on the tool's CLI::App and
// does its work in the subcommand's callback; a failure is an exception that main reports.
// Adding a subcommand: one file with its Add...Command function, declared here and called in main.
#pragma once

#include <CLI/CLI.hpp>

namespace game::packages::pack {

void AddCodeCommand(CLI::App& app);
void AddMetadataCommand(CLI::App& app);
void AddInspectCommand(CLI::App& app);
void AddUnpackCommand(CLI::App& app);
void AddReleaseCommand(CLI::App& app);
void AddVerifyCommand(CLI::App& app);
void AddReportsCommand(CLI::App& app);
void AddKeygenCommand(CLI::App& app);
void AddHealthCommand(CLI::App& app);
// history, channels
void AddHistoryCommands(CLI::App& app);
// promote, rollout, halt, resume, complete, rollback, pause, shed, route
void AddChannelCommands(CLI::App& app);

}  // namespace game::packages::pack
