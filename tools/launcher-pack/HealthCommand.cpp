// launcher-pack health: release health from the outcome reports the log sink recorded.
//   launcher-pack health ingest reports.log --db health.sqlite   (resumes where it stopped; cron)
//   launcher-pack health --db health.sqlite [--json] [--html report.html]
//   launcher-pack health --clickhouse http://127.0.0.1:8123 [--json] [--html report.html]
#include <fmt/chrono.h>
#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>

#include "tools/launcher-pack/HealthPage.h"
#include "tools/launcher-pack/HealthStoreModule.h"
#include "tools/launcher-pack/HealthSummary.h"
#include "tools/launcher-pack/OutputFile.h"
#include "tools/launcher-pack/Subcommands.h"

namespace game::packages::pack {

namespace {

// One set of values serves both the summary and `ingest`. Each has its own --db option, and both
// write to Database.
struct HealthOptions {
    std::string Database;
    std::string ClickHouse;
    std::string Html;
    bool Json = false;
    std::vector<std::string> Logs;
};

nlohmann::ordered_json IngestJson(const std::string& log, const IngestCounts& counts) {
    return {{"log", log},
            {"fromByte", counts.StartOffset},
            {"toByte", counts.EndOffset},
            {"restarted", counts.Restarted},
            {"lines", counts.Lines},
            {"added", counts.Added},
            {"repeated", counts.Repeated},
            {"otherReports", counts.OtherReports},
            {"unreadable", counts.Unreadable}};
}

// Reads the logs one after another and counts unreadable lines across all of them, so such lines
// in one log do not keep the next from being read. `ingest` has no --clickhouse option, hence the
// empty URL.
void Ingest(const HealthOptions& options) {
    const std::unique_ptr<HealthStore> store = OpenHealthStore("", options.Database);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    std::uint64_t unreadable = 0;
    for (const std::string& log : options.Logs) {
        const IngestCounts counts = IngestIntoHealthStore(*store, log, std::cerr);
        unreadable += counts.Unreadable;
        if (options.Json) {
            // JSON output is collected and printed once after the loop, so that several logs still
            // form one valid array. Text lines are printed as each log finishes.
            all.push_back(IngestJson(log, counts));
            continue;
        }
        std::cout << fmt::format(
            "{}: {}{} lines from byte {} to {}: {} new outcome reports, {} repeated, {} other reports, {} "
            "unreadable\n",
            log, counts.Restarted ? "rotated, read from its start; " : "", counts.Lines, counts.StartOffset,
            counts.EndOffset, counts.Added, counts.Repeated, counts.OtherReports, counts.Unreadable);
    }
    if (options.Json) std::cout << all.dump(2) << '\n';
    // Flushed before the throw below, so the counts are out before the error is reported.
    std::cout.flush();
    // Makes the run fail even though the readable lines were ingested, so that a scheduled job
    // notices.
    if (unreadable != 0)
        throw std::runtime_error(std::to_string(unreadable) +
                                 " lines are not readable reports (skipped, named above)");
}

// Rounded down to whole seconds, because fmt's %S would otherwise print the clock's fraction as
// well.
std::string Now() {
    return fmt::format("{:%Y-%m-%d %H:%M:%S} UTC",
                       std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

// Takes one summary from the store and uses it for each output asked for, so the page and the JSON
// of one run agree.
void Summarize(const HealthOptions& options) {
    const std::unique_ptr<HealthStore> store = OpenHealthStore(options.ClickHouse, options.Database);
    const std::vector<ReleaseHealth> releases = SummarizeHealth(*store);
    if (!options.Html.empty()) {
        // The page is built in memory first, so an error while rendering it comes before the
        // output file is opened. Commit follows once all bytes are written.
        std::ostringstream page;
        WriteHealthPage(page, releases, Now());
        const std::string bytes = page.str();
        OutputFile output(options.Html);
        output.Write({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        output.Commit();
    }
    // --json prints even when a page is written too; --html alone prints nothing, and the text
    // form appears only when neither is given.
    if (options.Json)
        std::cout << HealthJson(releases).dump(2) << '\n';
    else if (options.Html.empty())
        WriteHealthText(std::cout, releases);
}

}  // namespace

void AddHealthCommand(CLI::App& app) {
    // The callbacks run during parsing, after this function has returned, so they share ownership
    // of the options.
    auto options = std::make_shared<HealthOptions>();
    CLI::App* command = app.add_subcommand(
        "health",
        "Summarise the outcome reports per release and channel (from SQLite or ClickHouse), or ingest them");
    // No subcommand means the summary, which is why --db cannot be marked required on this
    // command; the callback checks for a store instead.
    command->require_subcommand(0, 1);
    CLI::Option* database = command->add_option("--db", options->Database, "the SQLite health store");
    CLI::Option* clickhouse = command->add_option(
        "--clickhouse", options->ClickHouse, "a ClickHouse HTTP URL holding deploy/clickhouse/health.sql");
    database->excludes(clickhouse);
    command->add_option("--html", options->Html, "write the summary as one self-contained HTML page");
    command->add_flag("--json", options->Json, "print the summary as JSON");

    CLI::App* ingest = command->add_subcommand(
        "ingest",
        "Read the log sink's JSON-lines logs into the SQLite store, each from where the last run stopped");
    ingest->add_option("logs", options->Logs, "reports.log files")->required()->check(CLI::ExistingFile);
    ingest->add_option("--db", options->Database, "the SQLite health store")->required();
    ingest->add_flag("--json", options->Json, "print what was read as JSON");
    ingest->callback([options] { Ingest(*options); });

    command->callback([options, ingest, database, clickhouse] {
        // The parent's callback also runs when `ingest` was given. Without this return, `health
        // ingest a.log --db x` would fail below, since that --db belongs to `ingest` and the
        // parent's own count is 0.
        if (ingest->parsed()) return;
        if (database->count() == 0 && clickhouse->count() == 0)
            throw CLI::RequiredError("--db or --clickhouse");
        Summarize(*options);
    });
}

}  // namespace game::packages::pack
