// The prebuilt part's ahead-of-time modules: their registration for the metadata supplement, and
// the metadata package the build ships for them.
//
// The nine modules are the host libraries that packages::HotfixConstants::MetadataAssemblies labels:
// skeleton.runtime and the catalogue's eight. A module's build fingerprint is the build-id of the
// module that holds its reflection table (see catalogue/PrebuiltTables.h), so it changes with every
// build. The host does not link the catalogue: registering loads it (catalogue::CatalogueLibrary,
// found beside the host's libraries, with its symbols global, since game modules resolve the
// catalogue's instantiations from the global scope) and keeps it loaded for the process. So a
// process that registers only before its first game module starts, and paints its first frame,
// without the catalogue. The registry refers to tables that live for the process. Main thread
// only (the registry has no locks).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/codeloader/AotModuleRegistry.h"

namespace game::launcher {

// Registers the nine modules in label order. On success each label names a registered module; on
// failure throws CodeLoaderError (the catalogue could not be loaded, with the loader's reason),
// InvalidModuleError (a module is registered already, or its library was linked without a
// build-id) or std::logic_error (a label names no table of its position), leaving the modules
// before the failing one registered.
void RegisterPrebuiltModules(platform::codeloader::AotModuleRegistry& registry);

// The registry of the nine modules, registered on the first call of Registry, not before.
class PrebuiltModules {
public:
    // The registry with the nine modules. The first call that succeeds registers them; a failing
    // call throws what RegisterPrebuiltModules threw and leaves the registry empty, so the next
    // call tries again.
    platform::codeloader::AotModuleRegistry& Registry();
    // Whether a call of Registry has registered them.
    bool Registered() const noexcept { return _registry != nullptr; }

private:
    std::unique_ptr<platform::codeloader::AotModuleRegistry> _registry;
};

// The packed metadata package ("metadata.bytes"): the metadata image of each labelled module, in
// label order, laid out as the metadata package and packed with the default block size. The images
// carry this process's build fingerprints, so only the build that loads them can write them.
// On failure throws ModuleNotFoundError for a label that is not registered.
std::vector<std::uint8_t> PackShippedMetadata(const platform::codeloader::AotModuleRegistry& registry);

}  // namespace game::launcher
