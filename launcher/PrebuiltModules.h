// The prebuilt part's ahead-of-time modules: their registration for the metadata supplement, and
// the metadata package the build ships for them.
//
// The nine modules are the host libraries that packages::HotfixConstants::MetadataAssemblies labels. A
// module's build fingerprint is the build-id of the module that holds its reflection table (see
// catalogue/PrebuiltTables.h), so it changes with every build. The registry refers to tables that
// live for the process. Main thread only (the registry has no locks).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/codeloader/AotModuleRegistry.h"

namespace game::launcher {

// Registers the nine modules in label order. On success each label names a registered module; on
// failure throws InvalidModuleError (a module is registered already, or its library was linked
// without a build-id) or std::logic_error (a table's name differs from its label), leaving the
// modules before the failing one registered.
void RegisterPrebuiltModules(platform::codeloader::AotModuleRegistry& registry);

// The packed metadata package ("metadata.bytes"): the metadata image of each labelled module, in
// label order, laid out as the metadata package and packed with the default block size. The images
// carry this process's build fingerprints, so only the build that loads them can write them.
// On failure throws ModuleNotFoundError for a label that is not registered.
std::vector<std::uint8_t> PackShippedMetadata(const platform::codeloader::AotModuleRegistry& registry);

}  // namespace game::launcher
