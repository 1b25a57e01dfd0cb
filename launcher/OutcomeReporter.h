// OutcomeReporter: the outcome report of each launch (view/OutcomeReport.h), opt-in through the
// settings' "outcomeReports" section, and the queue that keeps reports the log host did not take.
//
// A report is first added to the queue, the sandbox file QueueFileName (one report's query a
// line, oldest first, at most QueueCapacity: a full queue drops its oldest), written atomically;
// then, unless the process is about to restart, Deliver sends the queued reports in order in the
// background, each a GET of the log host's OutcomePath, and takes each one the host answered
// with a success status out of the queue. The first that fails ends the delivery: the rest wait
// for the next launch's report. Nothing here is awaited by the launch, and nothing it does
// changes the launch: a queue that cannot be read counts as empty, one that cannot be written
// costs a local warning.
//
// A launch is reported with the probability SampleRate (Draw, once per launch); a queued report
// is always sent. Each delivered report is one info line, "[OutcomeReport] delivered <launch>". The install
// id never leaves the device: only the rollout bucket does.
//
// Main thread (the frame loop's), like the launch. The delivery holds only the engine and copies
// of what it needs, so the reporter (and the launcher that owns it) may go before it ends.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <vector>

#include "platform/json/SettingKey.h"
#include "platform/tasks/Task.h"
#include "view/OutcomeReport.h"

namespace platform::engine {
class Engine;
}

namespace game::launcher {

struct OutcomeReportSettings {
    bool Enabled = false;
    double SampleRate = 1.0;  // 0 to 1

    // `section` is the settings' "outcomeReports" member, null when they have none (the default:
    // off). A malformed value throws std::runtime_error naming the setting.
    static OutcomeReportSettings FromSection(const nlohmann::json* section);
    static std::span<const platform::json::SettingKey> SettingKeys() noexcept;
};

class OutcomeReporter {
public:
    static constexpr const char* QueueFileName = "outcome_reports.txt";
    static constexpr std::size_t QueueCapacity = 20;

    // `logHost` is "https://host" without a trailing slash. The engine must outlive the object.
    OutcomeReporter(platform::engine::Engine& engine, std::filesystem::path sandboxFolder,
                    std::string logHost, OutcomeReportSettings settings);

    // Whether a launch is to be reported: drawn with the probability SampleRate, once per launch;
    // false when reports are off.
    static bool Draw(const OutcomeReportSettings& settings);

    // With reports on: queues `outcome` (none: nothing new to report), then starts the delivery of
    // the queue unless `restarting` (the next launch sends it). Never throws; returns at once.
    void Report(const view::LaunchOutcome* outcome, bool restarting) noexcept;

    // 16 hexadecimal digits from the system's random source, naming one launch's report.
    static std::string NewLaunchId();

    // The queued reports' queries, oldest first (for tests and the player's diagnostics).
    std::vector<std::string> Queued() const noexcept;

private:
    platform::engine::Engine& _engine;
    std::filesystem::path _queueFile;
    std::string _logHost;
    OutcomeReportSettings _settings;
};

}  // namespace game::launcher
