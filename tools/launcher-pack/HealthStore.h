// HealthStore: a store of outcome reports that answers SQL, the one seam between the health
// queries (HealthSummary.h) and the engine that holds the reports: SQLite on a local file
// (SqliteHealthStore.h) or ClickHouse over HTTP (ClickHouseHealthStore.h).
//
// Both hold the table (or view) "outcomes" with the columns time, launch, outcome, cause,
// channel, tag, core, main, bucket, build_type, game_version, rung, bytes, version_ms,
// download_ms, load_ms, entry_ms (OutcomeLine.h gives their meaning and shape). The queries are
// written in the SQL both engines share; where they differ (percentiles) the dialect says which
// form to send: ClickHouse sorts each release's values itself, SQLite streams them sorted.
//
// One store is used from one thread at a time.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace game::packages::pack {

enum class SqlDialect { Sqlite, ClickHouse };

// One answer row: each cell a JSON number, string or null.
using HealthRow = std::vector<nlohmann::json>;

class HealthStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HealthStore {
public:
    virtual ~HealthStore() = default;
    virtual SqlDialect Dialect() const noexcept = 0;
    // Hands each row `sql` answers to `row`, in its order, holding no more than the engine needs;
    // throws HealthStoreError with the engine's message when the query fails (some rows may have
    // been handed over by then), and passes on what `row` throws.
    virtual void ForEachRow(std::string_view sql, const std::function<void(const HealthRow&)>& row) = 0;
    // The rows `sql` answers, in its order; fails as ForEachRow.
    std::vector<HealthRow> Query(std::string_view sql) {
        std::vector<HealthRow> rows;
        ForEachRow(sql, [&](const HealthRow& each) { rows.push_back(each); });
        return rows;
    }
};

}  // namespace game::packages::pack
