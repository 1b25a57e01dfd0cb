// The table the health store module exports (HealthStoreModule.h).
#include "tools/launcher-pack/ClickHouseHealthStore.h"
#include "tools/launcher-pack/HealthStoreModule.h"
#include "tools/launcher-pack/SqliteHealthStore.h"

namespace game::packages::pack {

namespace {

std::unique_ptr<HealthStore> OpenSqlite(const std::filesystem::path& path) {
    return std::make_unique<SqliteHealthStore>(path);
}

std::unique_ptr<HealthStore> OpenClickHouse(const std::string& url) {
    return std::make_unique<ClickHouseHealthStore>(url);
}

// The cast to a reference throws std::bad_cast for a store that is not a SqliteHealthStore, such
// as one OpenClickHouse made, so a log is never read into the wrong engine.
IngestCounts Ingest(HealthStore& sqliteStore, const std::filesystem::path& log, std::ostream& problems) {
    return dynamic_cast<SqliteHealthStore&>(sqliteStore).Ingest(log, problems);
}

}  // namespace

}  // namespace game::packages::pack

// C linkage and default visibility let dlsym find the table by the plain name in
// HealthStoreEntryName, so the two spellings must stay equal.
extern "C" __attribute__((visibility("default")))
const game::packages::pack::HealthStoreEntries LauncherPackHealthStores{
    // Positional: the order is that of the fields of HealthStoreEntries.
    game::packages::pack::OpenSqlite, game::packages::pack::OpenClickHouse, game::packages::pack::Ingest};
