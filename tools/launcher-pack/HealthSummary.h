// HealthSummary: how each release does on each channel, from the outcome reports of a
// HealthStore: launches, the share that reached the game's entry with its 95% interval, the other
// outcomes, the first causes, the launches per hour, and the 50th/90th/99th percentiles of each
// measured time.
//
// A release is the build a report names (its tag and two digests) on the channel it came from.
// Percentiles are nearest-rank: the p-th of n measured values is the ceil(p*n/100)-th smallest,
// so each is a value some launch measured, and both stores give the same figure. A time a launch
// never measured is left out of that time's percentiles.
//
// Pure functions over the store; any thread that may use the store.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/launcher-pack/HealthStore.h"

namespace game::packages::pack {

struct ReleaseKey {
    std::string Channel;
    std::string Tag;
    std::string Core;
    std::string Main;
    auto operator<=>(const ReleaseKey&) const = default;
};

struct ShareInterval {
    double Share = 0;
    double Low = 0;
    double High = 0;
};

struct TimePercentiles {
    std::int64_t Measured = 0;  // launches that measured this time; the percentiles need one
    std::int64_t P50 = 0;
    std::int64_t P90 = 0;
    std::int64_t P99 = 0;
    auto operator<=>(const TimePercentiles&) const = default;
};

// The measured times, in the order of MeasuredTimes.
enum class MeasuredTime { VersionCheck, Download, UnpackAndLoad, StartToEntry };
struct MeasuredTimeName {
    MeasuredTime Time;
    const char* Column;  // in the store
    const char* Name;    // in the summary's JSON
    const char* Label;   // for people
};
inline constexpr std::array<MeasuredTimeName, 4> MeasuredTimes{{
    {MeasuredTime::VersionCheck, "version_ms", "versionMs", "version check"},
    {MeasuredTime::Download, "download_ms", "downloadMs", "downloads"},
    {MeasuredTime::UnpackAndLoad, "load_ms", "loadMs", "unpack and load"},
    {MeasuredTime::StartToEntry, "entry_ms", "entryMs", "start to entry"},
}};

struct HourCount {
    std::string Hour;  // the first 13 characters of the sink's time: "2026-01-02T03"
    std::int64_t Launches = 0;
    std::int64_t Entries = 0;
    auto operator<=>(const HourCount&) const = default;
};

struct ReleaseHealth {
    ReleaseKey Key;
    std::int64_t Launches = 0;
    std::int64_t Entries = 0;
    std::int64_t Fallbacks = 0;
    std::int64_t Refusals = 0;
    std::int64_t Restarts = 0;
    std::int64_t Failures = 0;
    std::int64_t Retried = 0;  // launches that needed more than their first attempt
    std::int64_t Bytes = 0;
    std::vector<std::pair<std::string, std::int64_t>> Causes;  // by cause, in its order
    std::array<TimePercentiles, MeasuredTimes.size()> Times{};
    std::vector<HourCount> Hours;  // oldest first

    ShareInterval EntryShare() const;
    const TimePercentiles& Time(MeasuredTime time) const { return Times[static_cast<std::size_t>(time)]; }
};

// The Wilson score interval of `successes` in `trials` at the normal quantile `z` (1.96: 95%);
// all zero when there are no trials.
ShareInterval WilsonInterval(std::int64_t successes, std::int64_t trials, double z = 1.96);

// Every release on every channel, ordered by channel, tag, core and main. Throws
// HealthStoreError when the store cannot answer.
std::vector<ReleaseHealth> SummarizeHealth(HealthStore& store);

// The release `key` names, or nullopt when no report names it.
std::optional<ReleaseHealth> FindRelease(const std::vector<ReleaseHealth>& releases, const ReleaseKey& key);

// For people: one block per release.
void WriteHealthText(std::ostream& out, const std::vector<ReleaseHealth>& releases);
// For scripts: an array with one object per release (members named as in the text, camel case).
nlohmann::ordered_json HealthJson(const std::vector<ReleaseHealth>& releases);

}  // namespace game::packages::pack
