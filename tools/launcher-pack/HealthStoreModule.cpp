#include "tools/launcher-pack/HealthStoreModule.h"

#include <dlfcn.h>

#include <stdexcept>

namespace game::packages::pack {

namespace {

const HealthStoreEntries& LoadedEntries() {
    static const HealthStoreEntries* const entries = [] {
        // Never closed: the stores' code and their vtables live in the module.
        void* module = ::dlopen(LAUNCHER_PACK_STORES_MODULE, RTLD_NOW | RTLD_LOCAL);
        const char* problem = module ? nullptr : ::dlerror();
        void* table = module ? ::dlsym(module, HealthStoreEntryName) : nullptr;
        if (module && !table) problem = ::dlerror();
        if (!table)
            throw std::runtime_error(std::string("cannot load the health stores: ") +
                                     (problem ? problem : "the module has no entry table"));
        return static_cast<const HealthStoreEntries*>(table);
    }();
    return *entries;
}

}  // namespace

std::unique_ptr<HealthStore> OpenHealthStore(const std::string& clickHouseUrl,
                                             const std::filesystem::path& database) {
    const HealthStoreEntries& entries = LoadedEntries();
    return clickHouseUrl.empty() ? entries.OpenSqlite(database) : entries.OpenClickHouse(clickHouseUrl);
}

IngestCounts IngestIntoHealthStore(HealthStore& sqliteStore, const std::filesystem::path& log,
                                   std::ostream& problems) {
    return LoadedEntries().Ingest(sqliteStore, log, problems);
}

}  // namespace game::packages::pack
