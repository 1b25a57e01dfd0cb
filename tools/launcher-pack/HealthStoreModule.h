// HealthStoreModule: the health stores' engines, SQLite and the ClickHouse client, in a shared
// object of their own that the packer loads only when a subcommand reads or fills a store. Every
// other subcommand (unpack, release, verify ...) then starts without SQLite, the HTTP client and
// the TLS set-up that client runs when it is loaded, which were most of the packer's start.
//
// The module exports one table of the calls below (HealthStoreEntries). The packer finds it
// through its own run path, the folder of the host's libraries in the build tree and in the
// installed SDK alike, loads it on the first call and keeps it loaded for the process's life,
// since the stores it makes run its code. The programs that link the stores themselves (tests,
// the fleet simulation) need none of this.
//
// Thread safe. Each call throws std::runtime_error("cannot load the health stores: ...") when the
// module cannot be loaded or is not the packer's, and otherwise what the store's own call throws.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "tools/launcher-pack/HealthStore.h"
#include "tools/launcher-pack/SqliteHealthStore.h"

namespace game::packages::pack {

// What the module exports, under HealthStoreEntryName.
struct HealthStoreEntries {
    std::unique_ptr<HealthStore> (*OpenSqlite)(const std::filesystem::path& path);
    std::unique_ptr<HealthStore> (*OpenClickHouse)(const std::string& url);
    // `sqliteStore` is one OpenSqlite made.
    IngestCounts (*Ingest)(HealthStore& sqliteStore, const std::filesystem::path& log,
                           std::ostream& problems);
};

inline constexpr char HealthStoreEntryName[] = "LauncherPackHealthStores";

// The ClickHouse store at `clickHouseUrl` when it is given, else the SQLite store at `database`
// (SqliteHealthStore, ClickHouseHealthStore: what each opening does and throws).
std::unique_ptr<HealthStore> OpenHealthStore(const std::string& clickHouseUrl,
                                             const std::filesystem::path& database);

// SqliteHealthStore::Ingest on a store OpenHealthStore opened from a database.
IngestCounts IngestIntoHealthStore(HealthStore& sqliteStore, const std::filesystem::path& log,
                                   std::ostream& problems);

}  // namespace game::packages::pack
