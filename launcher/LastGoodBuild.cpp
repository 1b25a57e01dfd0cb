#include "launcher/LastGoodBuild.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/tasks/Delay.h"
#include "platform/tasks/FireAndForget.h"

namespace game::launcher {

namespace {

// The build of this process's launch between its starting and started marks, and which launch it
// belongs to (a frame count of an earlier engine must not mark a later launch).
std::optional<BuildIdentity> PendingBuild;
RecordedRelease PendingRelease;
std::uint64_t PendingLaunch = 0;

nlohmann::json ToJson(const BuildIdentity& build) {
    return {{"asmCore", build.AsmCore}, {"asmMain", build.AsmMain}, {"asmMetas", build.AsmMetas}};
}

nlohmann::json ToJson(const BuildIdentity& build, const RecordedRelease& release) {
    nlohmann::json json = ToJson(build);
    json["release"] = {
        {"answer", release.Answer}, {"statement", release.Statement}, {"signature", release.Signature}};
    return json;
}

RecordedRelease ReleaseFromJson(const nlohmann::json& build) {
    if (!build.is_object() || !build.contains("release")) return {};
    const auto& release = build.at("release");
    return {release.at("answer").get<std::string>(), release.at("statement").get<std::string>(),
            release.at("signature").get<std::string>()};
}

// Null stands for no build, as Save writes it; a missing or mistyped field throws a json
// exception, which Load catches.
std::optional<BuildIdentity> BuildFromJson(const nlohmann::json& json) {
    if (json.is_null()) return std::nullopt;
    return BuildIdentity{json.at("asmCore").get<std::string>(), json.at("asmMain").get<std::string>(),
                         json.at("asmMetas").get<std::string>()};
}

// The launch number is passed by value when the count begins. If MarkStarting runs again
// meanwhile, PendingLaunch moves from 1 to 2, say, and the count begun for 1 ends without marking
// anything.
platform::tasks::FireAndForget MarkStartedAfter(std::uint64_t frames, std::uint64_t launch) {
    for (std::uint64_t frame = 0; frame < frames; ++frame) co_await platform::tasks::NextFrame();
    if (launch == PendingLaunch) LastGoodBuild::ConfirmStarted();
}

}  // namespace

struct LastGoodBuild::Record {
    std::optional<BuildIdentity> Started;
    RecordedRelease StartedRelease;
    std::optional<BuildIdentity> Starting;
    RecordedRelease StartingRelease;
    // Launches in a row that failed to reach started, per build.
    std::vector<std::pair<BuildIdentity, std::int32_t>> Failures;

    std::int32_t FailuresOf(const BuildIdentity& build) const {
        const auto it =
            std::find_if(Failures.begin(), Failures.end(), [&](const auto& f) { return f.first == build; });
        return it == Failures.end() ? 0 : it->second;
    }
    void CountFailure(const BuildIdentity& build) {
        const auto it =
            std::find_if(Failures.begin(), Failures.end(), [&](const auto& f) { return f.first == build; });
        if (it == Failures.end())
            Failures.emplace_back(build, 1);
        else
            ++it->second;
    }
    // Forgets the counts of builds that are neither the answer's nor the fallback.
    void KeepFailuresOf(const BuildIdentity& answered) {
        std::erase_if(Failures, [&](const auto& f) { return f.first != answered && f.first != Started; });
    }
    void MarkStarted(const BuildIdentity& build, const RecordedRelease& release) {
        Started = build;
        StartedRelease = release;
        Starting.reset();
        StartingRelease = {};
        std::erase_if(Failures, [&](const auto& f) { return f.first == build; });
    }
};

std::string BuildIdentity::Describe() const {
    return fmt::format("asmCore {0}, asmMain {1}, asmMetas {2}", AsmCore, AsmMain, AsmMetas);
}

namespace {

constexpr platform::json::SettingKey FallbackKeys[] = {
    {"enabled"},
    {"failuresToMarkBad"},
    {"startedAfterFrames"},
};

}  // namespace

std::span<const platform::json::SettingKey> FallbackSettings::SettingKeys() noexcept { return FallbackKeys; }

FallbackSettings FallbackSettings::FromSection(const nlohmann::json* section) {
    FallbackSettings settings;
    if (section == nullptr) return settings;
    if (!section->is_object()) throw std::runtime_error("setting 'lastGoodFallback' is not an object");
    const auto enabled = section->value("enabled", nlohmann::json(false));
    const auto failures = section->value("failuresToMarkBad", nlohmann::json(settings.FailuresToMarkBad));
    const auto frames = section->value("startedAfterFrames", nlohmann::json(settings.StartedAfterFrames));
    if (!enabled.is_boolean())
        throw std::runtime_error("setting 'lastGoodFallback.enabled' must be true or false");
    if (!failures.is_number_integer() || failures.get<std::int64_t>() < 1 ||
        failures.get<std::int64_t>() > 100)
        throw std::runtime_error(
            "setting 'lastGoodFallback.failuresToMarkBad' must be a whole number from 1 to 100");
    if (!frames.is_number_integer() || frames.get<std::int64_t>() < 0)
        throw std::runtime_error(
            "setting 'lastGoodFallback.startedAfterFrames' must be a whole number of frames, 0 or more");
    return FallbackSettings{enabled.get<bool>(), failures.get<std::int32_t>(), frames.get<std::uint64_t>()};
}

LastGoodBuild::LastGoodBuild(platform::engine::Preferences& preferences, platform::engine::Log& log,
                             FallbackSettings settings)
    : _preferences(preferences), _log(log), _settings(settings) {}

LastGoodBuild::Choice LastGoodBuild::Choose(const BuildIdentity& answered) {
    PendingBuild.reset();
    Record record = Load();
    if (record.Starting) record.CountFailure(*record.Starting);
    record.Starting.reset();
    record.StartingRelease = {};
    record.KeepFailuresOf(answered);
    Save(record);
    const bool answeredIsBad = record.FailuresOf(answered) >= _settings.FailuresToMarkBad;
    const bool canFallBack = record.Started && *record.Started != answered &&
                             record.FailuresOf(*record.Started) < _settings.FailuresToMarkBad;
    if (answeredIsBad && canFallBack) return Choice{*record.Started, answered, record.StartedRelease};
    return Choice{answered, std::nullopt, {}};
}

std::vector<std::string> LastGoodBuild::FallbackCacheFiles() const {
    const Record record = Load();
    if (!record.Started) return {};
    return CacheFilesOf(*record.Started);
}

std::vector<std::string> CacheFilesOf(const BuildIdentity& build) {
    const std::string metas = "metas_" + build.AsmMetas + ".bytes";
    return {"Game.Core_" + build.AsmCore + ".bytes", "Game.Main_" + build.AsmMain + ".bytes", metas,
            metas + ".md5"};
}

void LastGoodBuild::MarkStarting(const BuildIdentity& build, const RecordedRelease& release) {
    Record record = Load();
    record.Starting = build;
    record.StartingRelease = release;
    Save(record);
    PendingBuild = build;
    PendingRelease = release;
    ++PendingLaunch;
}

void LastGoodBuild::AwaitStarted() const {
    if (!PendingBuild) return;
    if (_settings.StartedAfterFrames == 0)
        ConfirmStarted();
    else
        MarkStartedAfter(_settings.StartedAfterFrames, PendingLaunch).Forget();
}

void LastGoodBuild::ConfirmStarted() noexcept {
    auto* engine = platform::engine::Engine::CurrentOrNull();
    if (!PendingBuild || !engine) return;
    const BuildIdentity build = *PendingBuild;
    PendingBuild.reset();
    try {
        LastGoodBuild marks(engine->GetPreferences(), engine->GetLog(), {});
        Record record = marks.Load();
        record.MarkStarted(build, PendingRelease);
        marks.Save(record);
        engine->GetLog().Info("[LastGoodBuild] started: " + build.Describe());
    } catch (const std::exception& e) {
        engine->GetLog().Warning(std::string("[LastGoodBuild] cannot mark the build started: ") + e.what());
    }
}

bool LastGoodBuild::AwaitingStarted() noexcept { return PendingBuild.has_value(); }

LastGoodBuild::Record LastGoodBuild::Load() const {
    Record record;
    const auto json = nlohmann::json::parse(_preferences.GetString(PreferenceKey, "{}"), nullptr, false);
    try {
        record.Started = BuildFromJson(json.at("started"));
        record.StartedRelease = ReleaseFromJson(json.at("started"));
        record.Starting = BuildFromJson(json.at("starting"));
        record.StartingRelease = ReleaseFromJson(json.at("starting"));
        for (const auto& entry : json.at("failures")) {
            const auto build = BuildFromJson(entry.at("build"));
            if (build) record.Failures.emplace_back(*build, entry.at("count").get<std::int32_t>());
        }
    } catch (const nlohmann::json::exception&) {
        // A damaged or partial record is kept as far as it was read: the worst it costs is a fallback.
    }
    return record;
}

void LastGoodBuild::Save(const Record& record) const noexcept {
    try {
        nlohmann::json json = nlohmann::json::object();
        json["started"] = record.Started ? ToJson(*record.Started, record.StartedRelease) : nlohmann::json();
        json["starting"] =
            record.Starting ? ToJson(*record.Starting, record.StartingRelease) : nlohmann::json();
        json["failures"] = nlohmann::json::array();
        for (const auto& [build, count] : record.Failures)
            json["failures"].push_back({{"build", ToJson(build)}, {"count", count}});
        _preferences.SetString(PreferenceKey, json.dump());
        _preferences.Save();
    } catch (const std::exception& e) {
        _log.Warning(std::string("[LastGoodBuild] cannot save the launch record: ") + e.what());
    }
}

}  // namespace game::launcher
