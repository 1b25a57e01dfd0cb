/*
 * Keeps launch reports in a sandbox file and sends them to the log host in the background. Report
 * appends a launch's query to the file, trims it and, unless a restart is coming, starts
 * DeliverAsync without waiting for it. The file is the only state the two share: the delivery
 * reads it again around each request instead of keeping a list, so reports queued meanwhile are
 * not lost. File errors end as warnings in the log.
 */
#include "launcher/OutcomeReporter.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <random>

#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

namespace {

// 1 << 20 is 1,048,576 bytes, the limit handed to the read of the queue file.
constexpr std::size_t QueueReadLimit = 1 << 20;

constexpr platform::json::SettingKey Keys[] = {{"enabled"}, {"sampleRate"}};

// Empty lines are skipped and text after the last newline is dropped: "a\n\nb\nc" gives "a" and
// "b". WriteQueue ends each query with a newline, so a completely written queue comes back whole.
std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::uint8_t byte : bytes) {
        if (byte != '\n') {
            line.push_back(static_cast<char>(byte));
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        // A moved-from string has an unspecified value, so it is cleared before the next line is
        // gathered.
        line.clear();
    }
    return lines;
}

std::vector<std::string> ReadQueue(platform::engine::Engine& engine,
                                   const std::filesystem::path& file) noexcept {
    try {
        if (!engine.Files().Exists(file)) return {};
        return SplitLines(engine.Files().ReadAll(file, QueueReadLimit));
    } catch (const std::exception& failure) {
        engine.GetLog().Warning(
            fmt::format("[OutcomeReport] the queue cannot be read, starting anew: {0}", failure.what()));
        return {};
    }
}

// Replaces the whole file with `queue`, so callers pass the full list and not just a new entry.
void WriteQueue(platform::engine::Engine& engine, const std::filesystem::path& file,
                const std::vector<std::string>& queue) noexcept {
    try {
        std::string text;
        for (const std::string& query : queue) text += query + '\n';
        engine.Files().WriteAtomically(file,
                                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    } catch (const std::exception& failure) {
        engine.GetLog().Warning(
            fmt::format("[OutcomeReport] the queue cannot be written: {0}", failure.what()));
    }
}

// The file path and host are taken by value because the task is not awaited and may outlive the
// reporter that started it. The engine is held by reference and must outlive the task.
platform::tasks::Task<void> DeliverAsync(platform::engine::Engine& engine, std::filesystem::path file,
                                         std::string logHost) {
    auto& web = engine.GetService<platform::web::WebClient>();
    for (std::vector<std::string> queue = ReadQueue(engine, file); !queue.empty();
         queue = ReadQueue(engine, file)) {
        const std::string query = queue.front();
        try {
            co_await web.GetAsync(logHost + std::string(view::OutcomePath) + "?" + query,
                                  {platform::web::RequestKind::Report});
        } catch (const std::exception&) {
            // The host did not take it: it stays queued for the next launch.
            break;
        }
        // Read again because Report may have changed the file during the await; writing back the
        // list from before the request would lose what it added.
        std::vector<std::string> rest = ReadQueue(engine, file);
        // Removes by value and not by position, since trimming may have moved the entry. Identical
        // lines all go at once.
        std::erase(rest, query);
        WriteQueue(engine, file, rest);
        const auto launch = query.find("launch=");
        // "launch=" is 7 characters long and an id from NewLaunchId 16, so a query holding
        // "launch=0123456789abcdef" logs just those digits. A query without it logs an empty id.
        engine.GetLog().Info("[OutcomeReport] delivered " +
                             (launch == std::string::npos ? std::string() : query.substr(launch + 7, 16)));
    }
}

}  // namespace

OutcomeReportSettings OutcomeReportSettings::FromSection(const nlohmann::json* section) {
    OutcomeReportSettings settings;
    if (section == nullptr) return settings;
    if (!section->is_object()) throw std::runtime_error("setting 'outcomeReports' is not an object");
    // A missing member takes its default here and then passes the same checks as a given one, so
    // an empty object leaves reports off with a rate of 1.
    const auto enabled = section->value("enabled", nlohmann::json(false));
    const auto rate = section->value("sampleRate", nlohmann::json(settings.SampleRate));
    if (!enabled.is_boolean())
        throw std::runtime_error("setting 'outcomeReports.enabled' must be true or false");
    // The type is tested first, so get<double>() runs only on a number. Both ends are allowed: 0
    // and 1 pass, 1.5 throws.
    if (!rate.is_number() || rate.get<double>() < 0 || rate.get<double>() > 1)
        throw std::runtime_error("setting 'outcomeReports.sampleRate' must be a number from 0 to 1");
    return OutcomeReportSettings{enabled.get<bool>(), rate.get<double>()};
}

std::span<const platform::json::SettingKey> OutcomeReportSettings::SettingKeys() noexcept { return Keys; }

OutcomeReporter::OutcomeReporter(platform::engine::Engine& engine, std::filesystem::path sandboxFolder,
                                 std::string logHost, OutcomeReportSettings settings)
    : _engine(engine),
      _queueFile(std::move(sandboxFolder) / QueueFileName),
      _logHost(std::move(logHost)),
      _settings(settings) {}

bool OutcomeReporter::Draw(const OutcomeReportSettings& settings) {
    if (!settings.Enabled) return false;
    std::random_device random;
    // The draw lies from 0 up to but not including 1. At a rate of 0.25 a draw of 0.2 reports the
    // launch and one of 0.25 does not; a rate of 0 reports none.
    return std::uniform_real_distribution<double>(0, 1)(random) < settings.SampleRate;
}

std::string OutcomeReporter::NewLaunchId() {
    std::random_device random;
    // Each draw is padded to 8 digits, which keeps the length at 16: 0x1a and 0xffffffff give
    // "0000001affffffff".
    return fmt::format("{:08x}{:08x}", random(), random());
}

std::vector<std::string> OutcomeReporter::Queued() const noexcept { return ReadQueue(_engine, _queueFile); }

// A null outcome adds nothing but still starts the delivery of reports left from earlier launches.
// The outcome is turned into text before this returns, so the caller need not keep it.
void OutcomeReporter::Report(const view::LaunchOutcome* outcome, bool restarting) noexcept {
    if (!_settings.Enabled) return;
    try {
        std::vector<std::string> queue = Queued();
        if (outcome) {
            fmt::memory_buffer query;
            view::AppendOutcomeQuery(query, *outcome);
            queue.push_back(fmt::to_string(query));
            if (queue.size() > QueueCapacity)
                queue.erase(queue.begin(), queue.end() - static_cast<std::ptrdiff_t>(QueueCapacity));
            // Stored before any sending, so a report whose request fails is still in the file for
            // the next launch.
            WriteQueue(_engine, _queueFile, queue);
        }
        // Forget lets the task run on its own. DeliverAsync reads the file afresh, so `queue` here
        // only tells whether there is something to send.
        if (!restarting && !queue.empty()) DeliverAsync(_engine, _queueFile, _logHost).Forget();
    } catch (const std::exception& failure) {
        _engine.GetLog().Warning(fmt::format("[OutcomeReport] not reported: {0}", failure.what()));
    }
}

}  // namespace game::launcher
