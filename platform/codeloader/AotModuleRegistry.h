// AotModuleRegistry: the modules compiled ahead of time into the prebuilt part, and the metadata
// supplement that is checked against them.
//
// The prebuilt part registers each of its modules (declared with CODELOADER_DECLARE_TABLE) once at
// start-up. A module's build fingerprint is the GNU build-id of the loaded object that holds its
// table (BuildFingerprint.h), so it changes with every build of that object. The build writes one
// metadata image per registered module (WriteMetadataImage) into the shipped metadata package; at
// launch each image is offered back (SupplementMetadata) and accepted only when it names a
// registered module with its very fingerprint and table. Rejections are answered with a result code,
// never thrown:
//   - a name that is not registered, a fingerprint of another build, or a table whose type or method
//     names differ all mean no built module matches the image: AotModuleNotFound (3);
//   - a second supplement of a module: AlreadySupplemented (5);
//   - the superset mode: NotImplemented (2); any other mode but consistent: InvalidMode (6);
//   - the image's own faults as ReadMetadataImage reports them (1, 4, 7, 8, 9, 10).
//
// Main thread only (no locks). The registry refers to the tables it was given, which live in the
// prebuilt part's own objects for the life of the process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codeloader/MetadataResult.h"
#include "platform/codeloader/ReflectionIndex.h"
#include "platform/codeloader/ReflectionTable.h"

namespace platform::codeloader {

class AotModule {
public:
    AotModule(ReflectionIndex reflection, std::vector<std::uint8_t> fingerprint)
        : _reflection(std::move(reflection)), _fingerprint(std::move(fingerprint)) {}

    const std::string& Name() const noexcept { return _reflection.ModuleName(); }
    std::span<const std::uint8_t> Fingerprint() const noexcept { return _fingerprint; }
    const ReflectionIndex& Reflection() const noexcept { return _reflection; }
    bool Supplemented() const noexcept { return _supplemented; }

private:
    friend class AotModuleRegistry;

    ReflectionIndex _reflection;
    std::vector<std::uint8_t> _fingerprint;
    bool _supplemented = false;
};

class AotModuleRegistry {
public:
    // On success registers the module described by `table` and returns it; on failure throws
    // InvalidModuleError (a bad table, a name that is registered already or does not fit a metadata
    // image, or an object without a build-id, so no fingerprint) and registers nothing.
    const AotModule& Register(const CodeModuleTable& table);

    // The registered module of that name, or null.
    const AotModule* Find(std::string_view name) const noexcept;

    // The metadata supplement: checks `image` against the registered modules in `mode` and, when it
    // matches, marks that module supplemented. Returns the result code; never throws for any bytes.
    MetadataResult SupplementMetadata(std::span<const std::uint8_t> image, MetadataMode mode);

    // On success returns the metadata image of the registered module of that name, for this host's
    // variant; on failure throws ModuleNotFoundError.
    std::vector<std::uint8_t> WriteMetadataImage(std::string_view name) const;

private:
    std::vector<AotModule> _modules;
};

}  // namespace platform::codeloader
