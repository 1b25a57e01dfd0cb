/*
 * Pairs a fixed array of table functions with the list of metadata labels by position, registers
 * the tables and packs their metadata images. Both functions walk the same label list, so a
 * registry has to go through the registration before it is handed to the packing. The array takes
 * its size from that list: a new label needs its table function here at the same position, or the
 * last entry is a null pointer that the registration loop would call.
 */
#include "launcher/PrebuiltModules.h"

#include <array>
#include <span>
#include <stdexcept>
#include <string>

#include "catalogue/PrebuiltTables.h"
#include "packages/HotfixConstants.h"
#include "packages/PackageWriter.h"
#include "platform/skeleton/SkeletonTable.h"

namespace game::launcher {

namespace {

using platform::codeloader::CodeModuleTable;
using TableFunction = const CodeModuleTable& (*)();

// In the order of packages::HotfixConstants::MetadataAssemblies: entry i is the table of label i.
constexpr std::array<TableFunction, packages::HotfixConstants::MetadataAssemblies.size()> PrebuiltTables{
    &catalogue::RuntimeBaseTable,
    &catalogue::EngineCoreTable,
    &catalogue::CoreTasksTable,
    &catalogue::TextFormatTable,
    &platform::skeleton::SkeletonRuntimeTable,
    &catalogue::CoreQueryTable,
    &catalogue::CodecProtobufTable,
    &catalogue::CoreRawMemoryTable,
    &catalogue::EngineJsonTable,
};

}  // namespace

void RegisterPrebuiltModules(platform::codeloader::AotModuleRegistry& registry) {
    for (std::size_t i = 0; i < PrebuiltTables.size(); ++i) {
        const CodeModuleTable& table = PrebuiltTables[i]();
        const std::string_view label = packages::HotfixConstants::MetadataAssemblies[i];
        // A log line names an image by its position's label, so the two must never drift apart.
        if (table.ModuleName == nullptr || label != table.ModuleName) {
            // The name may be null on this path, and appending a null pointer to a std::string is
            // undefined, so an empty text takes its place.
            throw std::logic_error("the prebuilt module at position " + std::to_string(i) + " is '" +
                                   (table.ModuleName ? table.ModuleName : "") + "', not its label '" +
                                   std::string(label) + "'");
        }
        registry.Register(table);
    }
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
