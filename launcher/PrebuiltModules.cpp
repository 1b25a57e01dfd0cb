#include "launcher/PrebuiltModules.h"

#include <dlfcn.h>

#include <span>
#include <stdexcept>
#include <string>

#include "catalogue/PrebuiltTables.h"
#include "packages/HotfixConstants.h"
#include "packages/PackageWriter.h"
#include "platform/codeloader/BuildLibrary.h"
#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/skeleton/SkeletonTable.h"

namespace game::launcher {

namespace {

using platform::codeloader::CodeModuleTable;

std::string LoaderReason() {
    const char* reason = dlerror();
    return reason != nullptr ? reason : "no reason given";
}

// Loaded once and never closed: the registry and the game modules refer to it for the process.
// Its functions are bound when first called, as they were when the process linked it at start: it
// and libprotobuf hold 4k calls through the procedure linkage table that a game seldom makes.
// It is found beside the library this code is linked into, or in the program's lib folder.
catalogue::CatalogueTableLookup LoadCatalogue() {
    using platform::codeloader::FolderOfObject;
    using platform::codeloader::ProgramFolder;
    std::string reason;
    void* catalogue = platform::codeloader::OpenBuildLibrary(
        catalogue::CatalogueLibrary, RTLD_LAZY | RTLD_GLOBAL,
        {FolderOfObject(reinterpret_cast<const void*>(&LoadCatalogue)), ProgramFolder() + "/../lib"}, reason);
    if (catalogue == nullptr)
        throw platform::codeloader::CodeLoaderError("cannot load the catalogue: " + reason);
    void* lookup = dlsym(catalogue, catalogue::CatalogueTableSymbol);
    if (lookup == nullptr)
        throw platform::codeloader::CodeLoaderError("cannot load the catalogue: " + LoaderReason());
    return reinterpret_cast<catalogue::CatalogueTableLookup>(lookup);
}

}  // namespace

void RegisterPrebuiltModules(platform::codeloader::AotModuleRegistry& registry) {
    const catalogue::CatalogueTableLookup catalogueTable = LoadCatalogue();
    const auto& labels = packages::HotfixConstants::MetadataAssemblies;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string label(labels[i]);
        const CodeModuleTable* table = label == platform::skeleton::SkeletonRuntimeTable().ModuleName
                                           ? &platform::skeleton::SkeletonRuntimeTable()
                                           : catalogueTable(label.c_str());
        // A log line names an image by its position's label, so the two must never drift apart.
        if (table == nullptr) {
            throw std::logic_error("the prebuilt module at position " + std::to_string(i) + " ('" + label +
                                   "') has no table in the catalogue");
        }
        registry.Register(*table);
    }
}

platform::codeloader::AotModuleRegistry& PrebuiltModules::Registry() {
    if (!_registry) {
        auto registry = std::make_unique<platform::codeloader::AotModuleRegistry>();
        RegisterPrebuiltModules(*registry);
        _registry = std::move(registry);
    }
    return *_registry;
}

std::vector<std::uint8_t> PackShippedMetadata(const platform::codeloader::AotModuleRegistry& registry) {
    std::vector<std::vector<std::uint8_t>> images;
    for (const std::string_view label : packages::HotfixConstants::MetadataAssemblies)
        images.push_back(registry.WriteMetadataImage(label));
    // The views borrow the bytes of `images`, which must stay alive and unchanged until the
    // package has been laid out and packed.
    const std::vector<std::span<const std::uint8_t>> views(images.begin(), images.end());
    return packages::PackContainer(packages::LayoutMetadataPackage(views));
}

}  // namespace game::launcher
