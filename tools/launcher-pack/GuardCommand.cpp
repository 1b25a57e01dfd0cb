/*
 * Declares the guard's command-line options and carries out one guard run with them. Parsing fills
 * a GuardArguments, which RunGuard turns into an open health store and a set of thresholds for
 * GuardChannel; it then prints the findings and returns the resulting channel state. RunGuard does
 * not look at the Enabled flag, so the caller decides whether to run it.
 */
#include "tools/launcher-pack/GuardCommand.h"

#include <iostream>
#include <memory>

#include "tools/launcher-pack/ChannelGuard.h"
#include "tools/launcher-pack/HealthStoreModule.h"

namespace game::packages::pack {

// CLI11 keeps references to the fields, so `arguments` must live until parsing is done. The
// defaults shown in the help are the values the fields hold at this call.
void AddGuardOptions(CLI::App& command, GuardArguments& arguments) {
    CLI::Option* guard = command.add_flag(
        "--guard", arguments.Enabled,
        "Halt the channel's rollout when its candidate does worse than the stable release (from the health "
        "store), writing why into the channel file; meant for cron or once per ingest");
    CLI::Option* database =
        command.add_option("--db", arguments.Database, "With --guard: the SQLite health store");
    CLI::Option* clickhouse = command.add_option("--clickhouse", arguments.ClickHouse,
                                                 "With --guard: a ClickHouse HTTP URL instead");
    // The two stores rule each other out, and each option here is refused without --guard, so a
    // threshold given alone is an error instead of being ignored.
    database->excludes(clickhouse)->needs(guard);
    clickhouse->needs(guard);
    command
        .add_option(
            "--margin", arguments.MarginPoints,
            "With --guard: halt when the candidate's share reaching the entry is below the stable's by "
            "more than this many points, with 95% confidence")
        ->capture_default_str()
        ->check(CLI::Range(0.0, 100.0))
        ->needs(guard);
    command
        .add_option(
            "--slower", arguments.Thresholds.SlowerFactor,
            "With --guard: halt when the candidate's p90 start-to-entry time is more than this factor "
            "above the stable's")
        ->capture_default_str()
        ->check(CLI::Range(1.0, 100.0))
        ->needs(guard);
    command
        .add_option("--min-launches", arguments.Thresholds.MinLaunches,
                    "With --guard: judge only once both releases have this many launches")
        ->capture_default_str()
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1} << 40))
        ->needs(guard);
}

tools::deploy::ChannelState RunGuard(const std::filesystem::path& deploy, const std::string& channel,
                                     const GuardArguments& arguments,
                                     const tools::deploy::AnswerSigner& signer, bool json) {
    // The option rules can forbid both stores together but do not demand one, so that is checked
    // here, before anything is opened.
    if (arguments.ClickHouse.empty() && arguments.Database.empty())
        throw CLI::RequiredError("--guard needs --db or --clickhouse");
    const std::unique_ptr<HealthStore> store = OpenHealthStore(arguments.ClickHouse, arguments.Database);
    GuardThresholds thresholds = arguments.Thresholds;
    // The option is in percentage points and the threshold is a fraction: the default of 1 becomes
    // 0.01. This replaces whatever Margin the thresholds held.
    thresholds.Margin = arguments.MarginPoints / 100;
    const GuardRun run = GuardChannel(deploy, channel, *store, thresholds, signer);
    std::ostream& out = json ? std::cerr : std::cout;
    for (const std::string& finding : run.Findings) out << finding << '\n';
    if (run.Halted) out << "halted: " << run.Why << '\n';
    return run.State;
}

}  // namespace game::packages::pack
