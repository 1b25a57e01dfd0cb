// HealthStore: a store of outcome reports that answers SQL, the one seam between the health
// queries (HealthSummary.h) and the engine that holds the reports: SQLite on a local file
// (SqliteHealthStore.h) or ClickHouse over HTTP (ClickHouseHealthStore.h).
//
// Both hold the table (or view) "outcomes" with the columns time, launch, outcome, cause,
// channel, tag, core, main, bucket, build_type, game_version, rung, bytes, version_ms,
// download_ms, load_ms, entry_ms (OutcomeLine.h gives their meaning and shape). The queries are
// written in the SQL both engines share; where they differ (percentiles) the dialect says which
// form to send.
//
// One store is used from one thread at a time.
#pragma once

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
    // The rows `sql` answers, in its order; throws HealthStoreError with the engine's message when
    // the query fails.
    virtual std::vector<HealthRow> Query(std::string_view sql) = 0;
};

}  // namespace game::packages::pack
