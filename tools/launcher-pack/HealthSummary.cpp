/*
 * Turns the rows of a health store into one record per release and channel, and writes those
 * records as text or JSON. The counts query decides which releases exist; the queries for causes,
 * hours and times then fill in the records it made. Percentiles take one of two paths by the
 * store's dialect, either computed by the engine or picked here from a sorted stream, with the
 * same rank formula in both. The writers work on the finished records alone and need no store.
 */
#include "tools/launcher-pack/HealthSummary.h"

#include <fmt/format.h>
#include <cmath>
#include <map>

namespace game::packages::pack {

namespace {

// Each query selects these first, in the order KeyOf reads them, so a row's own figures start at
// cell 4.
constexpr const char* KeyColumns = "channel, tag, core, main";

// Both engines read these alike: a comparison sums as 0 or 1, substring counts from 1.
std::string CountsQuery() {
    // The columns after the key must keep the order of the counts array in SummarizeHealth, which
    // reads them by position. Each comparison adds 1 for a matching row, so sum(rung > 0) counts
    // launches and does not add up rungs.
    return fmt::format(
        "SELECT {0}, count(*), sum(outcome = 'entry'), sum(outcome = 'fallback'), sum(outcome = 'refused'), "
        "sum(outcome = 'restart'), sum(outcome = 'failed'), sum(rung > 0), sum(bytes) "
        "FROM outcomes GROUP BY {0} ORDER BY {0}",
        KeyColumns);
}

std::string CausesQuery() {
    // Reports with an empty cause are left out here but still count as launches in CountsQuery.
    return fmt::format(
        "SELECT {0}, cause, count(*) FROM outcomes WHERE cause != '' GROUP BY {0}, cause ORDER BY {0}, cause",
        KeyColumns);
}

std::string HoursQuery() {
    // Thirteen characters keep the date and the hour: "2026-01-02T03:04:05" becomes
    // "2026-01-02T03". Times in this form sort as text in time order, which puts the oldest hour
    // first.
    return fmt::format(
        "SELECT {0}, substring(time, 1, 13) AS hour, count(*), sum(outcome = 'entry') FROM outcomes "
        "GROUP BY {0}, hour ORDER BY {0}, hour",
        KeyColumns);
}

// The nearest-rank p-th percentile is the value of rank ceil(p*n/100) = (p*n + 99) / 100.
// ClickHouse sorts each release's values into an array and picks the ranks.
std::string ClickHousePercentilesQuery(const char* column) {
    // ClickHouse arrays count from 1, so the rank is used as the index unchanged. With 10 values
    // the integer divisions give ranks 599/100 = 5, 999/100 = 9 and 1089/100 = 10. A release with
    // no value left after the WHERE forms no group and so answers no row.
    return fmt::format(
        "SELECT {0}, length(s), s[intDiv(50 * length(s) + 99, 100)], s[intDiv(90 * length(s) + 99, 100)], "
        "s[intDiv(99 * length(s) + 99, 100)] FROM (SELECT {0}, arraySort(groupArray({1})) AS s FROM outcomes "
        "WHERE {1} >= 0 GROUP BY {0}) ORDER BY {0}",
        KeyColumns, column);
}

// SQLite streams each release's values sorted (one sort, far cheaper than its window functions)
// and the ranks are picked here, one release's values held at a time.
std::string SortedValuesQuery(const char* column) {
    // Ordering by the key first keeps each release's rows together, which the run detection in
    // SummarizeHealth relies on; the value comes last so that each run arrives sorted.
    return fmt::format("SELECT {0}, {1} FROM outcomes WHERE {1} >= 0 ORDER BY {0}, {1}", KeyColumns, column);
}

// Needs at least one value: with none the rank is 99/100 = 0, and taking 1 from it wraps around.
// With 200 values p99 has rank 19899/100 = 198, which is index 197.
TimePercentiles NearestRanks(const std::vector<std::int64_t>& sorted) {
    const std::size_t n = sorted.size();
    auto rank = [&](std::size_t p) { return sorted[(p * n + 99) / 100 - 1]; };
    return TimePercentiles{static_cast<std::int64_t>(n), rank(50), rank(90), rank(99)};
}

// A null or text cell counts as 0, and a fractional number loses its fraction.
std::int64_t Number(const nlohmann::json& cell) { return cell.is_number() ? cell.get<std::int64_t>() : 0; }
std::string Text(const nlohmann::json& cell) { return cell.is_string() ? cell.get<std::string>() : ""; }

ReleaseKey KeyOf(const HealthRow& row) {
    if (row.size() < 4) throw HealthStoreError("the store answered a row without its release");
    return ReleaseKey{Text(row[0]), Text(row[1]), Text(row[2]), Text(row[3])};
}

// Turns a row shorter than its query promised into a HealthStoreError instead of a read past the
// end.
const nlohmann::json& Cell(const HealthRow& row, std::size_t index) {
    if (index >= row.size()) throw HealthStoreError("the store answered a row with too few columns");
    return row[index];
}

}  // namespace

ShareInterval ReleaseHealth::EntryShare() const { return WilsonInterval(Entries, Launches); }

// The interval is centred on a share pulled towards one half, the more so the fewer the trials.
// For 9 of 10 at z = 1.96 the share is 0.9, the centre about 0.789 and the half width about 0.193,
// which gives about 0.596 to 0.982.
ShareInterval WilsonInterval(std::int64_t successes, std::int64_t trials, double z) {
    if (trials <= 0) return {};
    const double n = static_cast<double>(trials);
    const double p = static_cast<double>(successes) / n;
    const double z2 = z * z;
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    const double half = z * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n)) / (1 + z2 / n);
    // The clamps keep rounding from pushing a bound outside 0 to 1 when no trial or every trial
    // succeeded.
    return ShareInterval{p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<ReleaseHealth> SummarizeHealth(HealthStore& store) {
    std::map<ReleaseKey, ReleaseHealth> releases;
    for (const HealthRow& row : store.Query(CountsQuery())) {
        ReleaseHealth& release = releases[KeyOf(row)];
        release.Key = KeyOf(row);
        std::int64_t* counts[] = {&release.Launches, &release.Entries,  &release.Fallbacks, &release.Refusals,
                                  &release.Restarts, &release.Failures, &release.Retried,   &release.Bytes};
        for (std::size_t i = 0; i < std::size(counts); ++i) *counts[i] = Number(Cell(row, 4 + i));
    }
    // Looks a release up without adding it. One that the counts did not see, as when its first
    // report arrives between two queries, is skipped and does not appear with causes or hours but
    // zero launches.
    auto known = [&](const HealthRow& row) -> ReleaseHealth* {
        auto found = releases.find(KeyOf(row));
        return found == releases.end() ? nullptr : &found->second;
    };
    for (const HealthRow& row : store.Query(CausesQuery()))
        if (ReleaseHealth* release = known(row))
            release->Causes.emplace_back(Text(Cell(row, 4)), Number(Cell(row, 5)));
    for (const HealthRow& row : store.Query(HoursQuery()))
        if (ReleaseHealth* release = known(row))
            release->Hours.push_back(
                HourCount{Text(Cell(row, 4)), Number(Cell(row, 5)), Number(Cell(row, 6))});
    for (const MeasuredTimeName& time : MeasuredTimes) {
        // The enum value is the slot in Times, the same one ReleaseHealth::Time reads, so the enum
        // must number its times from 0 without gaps.
        const auto index = static_cast<std::size_t>(time.Time);
        if (store.Dialect() == SqlDialect::ClickHouse) {
            store.ForEachRow(ClickHousePercentilesQuery(time.Column), [&](const HealthRow& row) {
                if (ReleaseHealth* release = known(row))
                    release->Times[index] = TimePercentiles{Number(Cell(row, 4)), Number(Cell(row, 5)),
                                                            Number(Cell(row, 6)), Number(Cell(row, 7))};
            });
            continue;
        }
        // The release whose run of rows is being read, empty until the first row arrives.
        std::optional<ReleaseKey> current;
        std::vector<std::int64_t> sorted;
        // Ends a run: stores the percentiles of the values gathered and empties the list for the
        // next release. Before the first row there is no current release, so nothing is stored and
        // NearestRanks never sees an empty list.
        auto finish = [&] {
            if (auto found = current ? releases.find(*current) : releases.end(); found != releases.end())
                found->second.Times[index] = NearestRanks(sorted);
            sorted.clear();
        };
        store.ForEachRow(SortedValuesQuery(time.Column), [&](const HealthRow& row) {
            ReleaseKey key = KeyOf(row);
            // An empty optional differs from every key, so the first row starts a run too.
            if (current != key) {
                finish();
                current = std::move(key);
            }
            sorted.push_back(Number(Cell(row, 4)));
        });
        // No change of key follows the last release, so its run is closed here. When the query
        // answered no rows this does nothing, and the times keep Measured at 0.
        finish();
    }
    std::vector<ReleaseHealth> ordered;
    ordered.reserve(releases.size());
    // The map iterates in the order of ReleaseKey's fields, which gives the promised order by
    // channel, tag, core and main whatever order the rows came in.
    for (auto& [key, release] : releases) ordered.push_back(std::move(release));
    return ordered;
}

// Returns a copy, so the result stays valid after the list is gone.
std::optional<ReleaseHealth> FindRelease(const std::vector<ReleaseHealth>& releases, const ReleaseKey& key) {
    for (const ReleaseHealth& release : releases)
        if (release.Key == key) return release;
    return std::nullopt;
}

void WriteHealthText(std::ostream& out, const std::vector<ReleaseHealth>& releases) {
    if (releases.empty()) out << "no outcome reports\n";
    for (const ReleaseHealth& release : releases) {
        const ShareInterval share = release.EntryShare();
        out << fmt::format("channel {}  tag {}  core {}  main {}\n", release.Key.Channel, release.Key.Tag,
                           release.Key.Core, release.Key.Main);
        // The share and its bounds are fractions, so they are multiplied by 100 for print: 0.9
        // shows as 90.00%.
        out << fmt::format(
            "  launches {}  reached the entry {:.2f}% (95%: {:.2f}%..{:.2f}%)  fallbacks {}  refusals {}  "
            "restarts {}  failures {}  retried {}  bytes {}\n",
            release.Launches, 100 * share.Share, 100 * share.Low, 100 * share.High, release.Fallbacks,
            release.Refusals, release.Restarts, release.Failures, release.Retried, release.Bytes);
        out << "  causes:";
        if (release.Causes.empty()) out << " none";
        for (const auto& [cause, count] : release.Causes) out << ' ' << cause << ' ' << count;
        out << '\n';
        for (const MeasuredTimeName& time : MeasuredTimes) {
            const TimePercentiles& p = release.Time(time.Time);
            // Measured tells a time that no launch measured from one whose percentiles really are
            // 0 ms.
            if (p.Measured == 0) {
                out << fmt::format("  {:<16} not measured\n", time.Label);
                continue;
            }
            out << fmt::format("  {:<16} p50 {} ms  p90 {} ms  p99 {} ms  ({} launches)\n", time.Label, p.P50,
                               p.P90, p.P99, p.Measured);
        }
    }
}

nlohmann::ordered_json HealthJson(const std::vector<ReleaseHealth>& releases) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ReleaseHealth& release : releases) {
        const ShareInterval share = release.EntryShare();
        // Starts as an object so that a release without causes gives {} and not null.
        nlohmann::ordered_json causes = nlohmann::ordered_json::object();
        for (const auto& [cause, count] : release.Causes) causes[cause] = count;
        nlohmann::ordered_json times = nlohmann::ordered_json::object();
        for (const MeasuredTimeName& time : MeasuredTimes) {
            const TimePercentiles& p = release.Time(time.Time);
            // An unmeasured time keeps its member, with null as the value, so each release has the
            // same set of names.
            times[time.Name] =
                p.Measured == 0
                    ? nlohmann::ordered_json(nullptr)
                    : nlohmann::ordered_json{
                          {"measured", p.Measured}, {"p50", p.P50}, {"p90", p.P90}, {"p99", p.P99}};
        }
        nlohmann::ordered_json hours = nlohmann::ordered_json::array();
        for (const HourCount& hour : release.Hours)
            hours.push_back({{"hour", hour.Hour}, {"launches", hour.Launches}, {"entries", hour.Entries}});
        all.push_back({{"channel", release.Key.Channel},
                       {"tag", release.Key.Tag},
                       {"core", release.Key.Core},
                       {"main", release.Key.Main},
                       {"launches", release.Launches},
                       {"entries", release.Entries},
                       {"entryShare", share.Share},
                       {"entryShareLow", share.Low},
                       {"entryShareHigh", share.High},
                       {"fallbacks", release.Fallbacks},
                       {"refusals", release.Refusals},
                       {"restarts", release.Restarts},
                       {"failures", release.Failures},
                       {"retried", release.Retried},
                       {"bytes", release.Bytes},
                       {"causes", std::move(causes)},
                       {"times", std::move(times)},
                       {"hours", std::move(hours)}});
    }
    return all;
}

}  // namespace game::packages::pack
