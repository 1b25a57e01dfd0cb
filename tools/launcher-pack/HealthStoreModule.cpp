/*
 * Loads the module that holds the store engines on first use and forwards opening and ingesting
 * through the function table it exports. Both public calls reach the table through one lookup,
 * whose result is kept for later calls.
 */
#include "tools/launcher-pack/HealthStoreModule.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "platform/codeloader/BuildLibrary.h"

namespace game::packages::pack {

namespace {

const HealthStoreEntries& LoadedEntries() {
    // The initialiser runs once even when threads race for it. If it throws, the static stays
    // unset and the next call tries the load again.
    static const HealthStoreEntries* const entries = [] {
        // Never closed: the stores' code and their vtables live in the module, which sits in the
        // lib folder beside the packer's.
        std::string problem;
        void* module = platform::codeloader::OpenBuildLibrary(
            LAUNCHER_PACK_STORES_MODULE, RTLD_NOW | RTLD_LOCAL,
            {platform::codeloader::ProgramFolder() + "/../lib"}, problem);
        void* table = module ? ::dlsym(module, HealthStoreEntryName) : nullptr;
        if (module && !table) {
            const char* reason = ::dlerror();
            problem = reason ? reason : "the module has no entry table";
        }
        // Reached with a null table both when the module did not open and when it lacks the
        // symbol; the text in problem tells the two apart.
        if (!table) throw std::runtime_error("cannot load the health stores: " + problem);
        return static_cast<const HealthStoreEntries*>(table);
    }();
    return *entries;
}

}  // namespace

std::unique_ptr<HealthStore> OpenHealthStore(const std::string& clickHouseUrl,
                                             const std::filesystem::path& database) {
    const HealthStoreEntries& entries = LoadedEntries();
    // An empty URL selects the database file; with a URL given, the database path is ignored.
    return clickHouseUrl.empty() ? entries.OpenSqlite(database) : entries.OpenClickHouse(clickHouseUrl);
}

IngestCounts IngestIntoHealthStore(HealthStore& sqliteStore, const std::filesystem::path& log,
                                   std::ostream& problems) {
    return LoadedEntries().Ingest(sqliteStore, log, problems);
}

}  // namespace game::packages::pack
