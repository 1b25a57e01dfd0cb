// health_simulation: a simulated fleet's outcome reports through the real health tools.
//
//   1. A million launches (stable, candidate and testers releases over a day, outcomes and times
//      drawn from set distributions) written as the sink writes them; ingested into SQLite and,
//      when a ClickHouse server can run, into ClickHouse with clickhouse-client; the ingest rates
//      and each summary's time printed.
//   2. Simulated rollouts judged by the guard's own decision after every step of the candidate's
//      launches: for an equal candidate, one with 2 points more failures and one with 30% slower
//      starts, how many rollouts were halted and after how many candidate launches. R rollouts
//      per case judge figures tallied in memory (nearest-rank, as the store's summary); K more run
//      the whole cron path (sink log, ingest, SQLite summary), which takes about a second a step.
// Figures only: nothing here fails on a time.
//
// health_simulation [--launches N] [--rollouts R] [--store-rollouts K] [--work DIR] [--no-clickhouse]
#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/health/ClickHouseServer.h"
#include "tools/launcher-devserver/ReportSink.h"
#include "tools/launcher-pack/ClickHouseHealthStore.h"
#include "tools/launcher-pack/HealthSummary.h"
#include "tools/launcher-pack/RolloutGuard.h"
#include "tools/launcher-pack/SqliteHealthStore.h"
#include "view/OutcomeReport.h"

namespace {

using game::packages::pack::ReleaseHealth;
using game::packages::pack::ReleaseKey;
using game::view::LaunchOutcome;
using Clock = std::chrono::steady_clock;

struct Release {
    std::string Channel, Tag, Core, Main;
    ReleaseKey Key() const { return {Channel, Tag, Core, Main}; }
};

// How a release behaves: the share of launches that reach the entry, and its start times.
struct Behaviour {
    double EntryShare = 0.97;
    double StartMedianMs = 1200;
    double StartSpread = 0.5;  // sigma of the log-normal
};

const Release StableRelease{"production", "m100", std::string(32, 'a'), std::string(32, 'b')};
const Release CandidateRelease{"production", "m101", std::string(32, 'c'), std::string(32, 'd')};
const Release TestersRelease{"testers", "m101", std::string(32, 'c'), std::string(32, 'd')};

class Fleet {
public:
    explicit Fleet(std::uint64_t seed) : _random(seed) {}

    LaunchOutcome Launch(const Release& release, const Behaviour& behaviour) {
        LaunchOutcome launch;
        launch.Launch = fmt::format("{:016x}", _nextLaunch++);
        launch.Channel = release.Channel;
        launch.Tag = release.Tag;
        launch.Core = release.Core;
        launch.Main = release.Main;
        launch.Bucket = static_cast<std::uint16_t>(_random() % 10000);
        launch.BuildType = 2;
        launch.GameVersion = "1.0.5";
        launch.VersionMs =
            static_cast<std::int64_t>(std::lognormal_distribution<>(std::log(80.0), 0.4)(_random));
        if (std::bernoulli_distribution(behaviour.EntryShare)(_random)) {
            const bool cold = std::bernoulli_distribution(0.3)(_random);
            const double start = std::lognormal_distribution<>(std::log(behaviour.StartMedianMs),
                                                               behaviour.StartSpread)(_random);
            launch.Outcome = game::view::OutcomeEntry;
            launch.Bytes = cold ? 3'500'000 : 0;
            launch.DownloadMs = cold ? static_cast<std::int64_t>(start * 0.5) : 0;
            launch.LoadMs = static_cast<std::int64_t>(start * 0.2);
            launch.EntryMs = static_cast<std::int64_t>(start);
            return launch;
        }
        static constexpr const char* Causes[] = {"download_failed", "md5_mismatch", "load_failed",
                                                 "version_failed", "signature_refused"};
        static constexpr std::string_view Outcomes[] = {
            game::view::OutcomeFailed, game::view::OutcomeFallback, game::view::OutcomeFallback,
            game::view::OutcomeRestart, game::view::OutcomeRefused};
        const std::size_t kind = _random() % std::size(Causes);
        launch.Outcome = Outcomes[kind];
        launch.Cause = Causes[kind];
        launch.Rung = static_cast<game::view::ReportedRung>(_random() % 4);
        return launch;
    }

    std::string Line(const LaunchOutcome& launch, int hour) {
        fmt::memory_buffer query;
        game::view::AppendOutcomeQuery(query, launch);
        const std::string time = fmt::format("2026-01-02T{:02}:{:02}:00+00:00", hour, _random() % 60);
        return tools::devserver::ReportSink::Line(time, game::view::OutcomePath, fmt::to_string(query), 204,
                                                  "10.0.0.1");
    }

private:
    std::mt19937_64 _random;
    std::uint64_t _nextLaunch = 1;
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void WriteFleetLog(const std::filesystem::path& path, std::size_t launches) {
    Fleet fleet(1);
    std::ofstream log(path, std::ios::trunc | std::ios::binary);
    for (std::size_t i = 0; i < launches; ++i) {
        const int hour = static_cast<int>(i * 24 / launches);
        const std::size_t which = i % 20;
        const Release& release = which == 0 ? CandidateRelease : which == 1 ? TestersRelease : StableRelease;
        log << fleet.Line(fleet.Launch(release, Behaviour{}), hour);
    }
}

void MeasureFleet(const std::filesystem::path& work, std::size_t launches, bool withClickHouse) {
    const auto log = work / "fleet-reports.log";
    WriteFleetLog(log, launches);
    std::printf("fleet: %zu launches, log %.1f MiB\n", launches,
                static_cast<double>(std::filesystem::file_size(log)) / (1 << 20));

    std::filesystem::remove(work / "fleet.sqlite");
    game::packages::pack::SqliteHealthStore sqlite(work / "fleet.sqlite");
    std::ostringstream problems;
    auto start = Clock::now();
    const auto counts = sqlite.Ingest(log, problems);
    const double ingest = SecondsSince(start);
    std::printf("SQLite ingest: %llu reports in %.2f s = %.0f reports/s\n",
                static_cast<unsigned long long>(counts.Added), ingest,
                static_cast<double>(counts.Added) / ingest);
    start = Clock::now();
    const auto fromSqlite = game::packages::pack::SummarizeHealth(sqlite);
    std::printf("SQLite summary: %zu releases in %.2f s\n", fromSqlite.size(), SecondsSince(start));

    if (!withClickHouse) return;
    if (const std::string why = health_fixture::ClickHouseServer::Available(); !why.empty()) {
        std::printf("ClickHouse: not measured, %s\n", why.c_str());
        return;
    }
    std::filesystem::remove_all(work / "clickhouse");
    health_fixture::ClickHouseServer server(work / "clickhouse");
    start = Clock::now();
    server.InsertLog(log);
    const double insert = SecondsSince(start);
    std::printf("ClickHouse ingest (clickhouse-client, JSONEachRow): %zu lines in %.2f s = %.0f reports/s\n",
                launches, insert, static_cast<double>(launches) / insert);
    game::packages::pack::ClickHouseHealthStore clickhouse(server.HttpUrl());
    start = Clock::now();
    const auto fromClickHouse = game::packages::pack::SummarizeHealth(clickhouse);
    std::printf("ClickHouse summary: %zu releases in %.2f s\n", fromClickHouse.size(), SecondsSince(start));
    bool same = fromSqlite.size() == fromClickHouse.size();
    for (std::size_t i = 0; same && i < fromSqlite.size(); ++i)
        same = fromSqlite[i].Launches == fromClickHouse[i].Launches &&
               fromSqlite[i].Entries == fromClickHouse[i].Entries &&
               fromSqlite[i].Times == fromClickHouse[i].Times;
    std::printf("ClickHouse and SQLite summaries %s\n", same ? "agree" : "DIFFER");
}

// The figures the guard reads, kept in memory for a release's simulated launches: launches,
// entries and the nearest-rank percentiles of start to entry, as the store's summary gives them.
class Tally {
public:
    void Add(const LaunchOutcome& launch) {
        ++_health.Launches;
        if (launch.Outcome != game::view::OutcomeEntry) return;
        ++_health.Entries;
        _entryMs.push_back(launch.EntryMs);
    }
    ReleaseHealth Health() {
        auto& times =
            _health.Times[static_cast<std::size_t>(game::packages::pack::MeasuredTime::StartToEntry)];
        times.Measured = static_cast<std::int64_t>(_entryMs.size());
        auto rank = [&](std::size_t percent) {
            const std::size_t index = (percent * _entryMs.size() + 99) / 100 - 1;
            std::nth_element(_entryMs.begin(), _entryMs.begin() + static_cast<std::ptrdiff_t>(index),
                             _entryMs.end());
            return _entryMs[index];
        };
        if (!_entryMs.empty()) times = {times.Measured, rank(50), rank(90), rank(99)};
        return _health;
    }

private:
    ReleaseHealth _health;
    std::vector<std::int64_t> _entryMs;
};

struct RolloutPlan {
    std::size_t StableLaunches = 50'000;
    std::size_t Step = 1'000;
    std::size_t Most = 20'000;
};

// The candidate launches the guard needed before it halted; 0 when it never did. With `store`,
// as cron runs it: each step appended to a sink log, ingested and summarised from the store;
// without, from the same launches tallied in memory.
std::size_t RunRollout(const std::filesystem::path& work, std::uint64_t seed, const Behaviour& candidate,
                       const RolloutPlan& plan, bool store) {
    Fleet fleet(seed);
    Tally stable, tried;
    const auto log = work / "rollout-reports.log";
    const auto database = work / "rollout.sqlite";
    std::filesystem::remove(log);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(database.string() + suffix);
    std::ofstream out;
    auto launch = [&](const Release& release, const Behaviour& behaviour, Tally& tally, int hour) {
        const LaunchOutcome outcome = fleet.Launch(release, behaviour);
        if (store) out << fleet.Line(outcome, hour);
        tally.Add(outcome);
    };
    if (store) out.open(log, std::ios::binary);
    for (std::size_t i = 0; i < plan.StableLaunches; ++i) launch(StableRelease, {}, stable, 1);
    std::optional<game::packages::pack::SqliteHealthStore> sqlite;
    if (store) sqlite.emplace(database);
    std::ostringstream problems;
    for (std::size_t launched = plan.Step; launched <= plan.Most; launched += plan.Step) {
        for (std::size_t i = 0; i < plan.Step; ++i) {
            launch(CandidateRelease, candidate, tried, 2);
            launch(StableRelease, {}, stable, 2);
        }
        ReleaseHealth stableHealth = stable.Health();
        ReleaseHealth triedHealth = tried.Health();
        if (store) {
            out.flush();
            sqlite->Ingest(log, problems);
            const auto releases = game::packages::pack::SummarizeHealth(*sqlite);
            stableHealth = *game::packages::pack::FindRelease(releases, StableRelease.Key());
            triedHealth = *game::packages::pack::FindRelease(releases, CandidateRelease.Key());
        }
        if (game::packages::pack::JudgeCandidate(stableHealth, triedHealth, {}).Halt) return launched;
    }
    return 0;
}

void MeasureGuard(const std::filesystem::path& work, int rollouts, int storeRollouts) {
    const RolloutPlan plan;
    std::printf(
        "guard (defaults: margin 1 point, p90 factor 1.2, 1000 launches each): stable %zu launches at 97%% "
        "entry, "
        "the candidate judged after every %zu of its launches (as many more stable ones), up to %zu\n",
        plan.StableLaunches, plan.Step, plan.Most);
    const struct {
        const char* Name;
        Behaviour Candidate;
    } cases[] = {
        {"equal candidate", Behaviour{}},
        {"2 points more failures", Behaviour{0.95, 1200, 0.5}},
        {"30% slower starts", Behaviour{0.97, 1200 * 1.3, 0.5}},
    };
    for (const auto& c : cases) {
        for (bool store : {false, true}) {
            const int runs = store ? storeRollouts : rollouts;
            if (runs == 0) continue;
            std::vector<std::size_t> halts;
            for (int i = 0; i < runs; ++i)
                if (std::size_t at =
                        RunRollout(work, 1000 + static_cast<std::uint64_t>(i), c.Candidate, plan, store);
                    at != 0)
                    halts.push_back(at);
            std::sort(halts.begin(), halts.end());
            const char* path = store ? "(sink log, ingest, SQLite summary)" : "(figures tallied in memory)";
            if (halts.empty()) {
                std::printf("  %-24s halted in 0 of %d rollouts %s\n", c.Name, runs, path);
                continue;
            }
            std::printf(
                "  %-24s halted in %zu of %d rollouts, after %zu candidate launches (median), %zu at most "
                "%s\n",
                c.Name, halts.size(), runs, halts[halts.size() / 2], halts.back(), path);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t launches = 1'000'000;
    int rollouts = 100;
    int storeRollouts = 3;
    bool withClickHouse = true;
    std::filesystem::path work = std::filesystem::temp_directory_path() / "health-simulation";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--launches" && i + 1 < argc)
            launches = std::stoul(argv[++i]);
        else if (option == "--rollouts" && i + 1 < argc)
            rollouts = std::stoi(argv[++i]);
        else if (option == "--store-rollouts" && i + 1 < argc)
            storeRollouts = std::stoi(argv[++i]);
        else if (option == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (option == "--no-clickhouse")
            withClickHouse = false;
        else {
            std::fprintf(stderr,
                         "usage: health_simulation [--launches N] [--rollouts R] [--store-rollouts K] "
                         "[--work DIR] [--no-clickhouse]\n");
            return 2;
        }
    }
    std::filesystem::create_directories(work);
    MeasureFleet(work, launches, withClickHouse);
    MeasureGuard(work, rollouts, storeRollouts);
    return 0;
}
