/*
 * Keeps the prebuilt modules by name and matches metadata images against them. Register builds a
 * complete AotModule, with its names and build fingerprint, and adds it only after a trial image
 * could be written. SupplementMetadata reads an image back and compares it with that same data,
 * and WriteMetadataImage produces one through the same ImageOf helper, so both sides describe a
 * module alike.
 */
#include "platform/codeloader/AotModuleRegistry.h"

#include <algorithm>
#include <stdexcept>

#include "platform/codeloader/BuildFingerprint.h"
#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/MetadataImage.h"

namespace platform::codeloader {

namespace {

// A template so that const and mutable lookups share one search; the pointer takes its constness
// from `modules`.
template <class Modules>
auto* FindIn(Modules& modules, std::string_view name) noexcept {
    auto found =
        std::ranges::find_if(modules, [&](const AotModule& module) { return module.Name() == name; });
    return found == modules.end() ? nullptr : &*found;
}

MetadataImage ImageOf(const AotModule& module) {
    return {MetadataVariant::Host(),
            module.Name(),
            {module.Fingerprint().begin(), module.Fingerprint().end()},
            NamesOf(module.Reflection())};
}

}  // namespace

const AotModule& AotModuleRegistry::Register(const CodeModuleTable& table) {
    ReflectionIndex reflection = ReflectionIndex::Read(table, "module of the prebuilt part");
    const std::string name = reflection.ModuleName();
    if (Find(name) != nullptr)
        throw InvalidModuleError("module '" + name + "' of the prebuilt part is registered twice");
    std::vector<std::uint8_t> fingerprint = BuildFingerprintOf(&table);
    if (fingerprint.empty()) {
        throw InvalidModuleError(
            "module '" + name +
            "' of the prebuilt part has no build fingerprint: its object has no GNU build-id");
    }
    // `name` is a copy, so the message below can still use it after `reflection` has been moved
    // away.
    AotModule module(std::move(reflection), std::move(fingerprint));
    try {
        // Registering only what can be written keeps the build's writer from failing later.
        platform::codeloader::WriteMetadataImage(ImageOf(module));
    } catch (const std::invalid_argument& error) {
        throw InvalidModuleError("module '" + name +
                                 "' of the prebuilt part cannot be described: " + error.what());
    }
    // A later Register can move the modules as the vector grows, so this reference holds only
    // until then.
    return _modules.emplace_back(std::move(module));
}

const AotModule* AotModuleRegistry::Find(std::string_view name) const noexcept {
    return FindIn(_modules, name);
}

MetadataResult AotModuleRegistry::SupplementMetadata(std::span<const std::uint8_t> image, MetadataMode mode) {
    // The mode is judged before the image is read, so a damaged image in superset mode still gives
    // NotImplemented.
    if (mode == MetadataMode::Superset) return MetadataResult::NotImplemented;
    if (mode != MetadataMode::Consistent) return MetadataResult::InvalidMode;
    const MetadataReadResult read = ReadMetadataImage(image);
    if (read.Result != MetadataResult::Success) return read.Result;
    AotModule* module = FindIn(_modules, read.Image.ModuleName);
    if (module == nullptr || !std::ranges::equal(module->Fingerprint(), read.Image.Fingerprint)) {
        return MetadataResult::AotModuleNotFound;
    }
    // Comes before the type comparison: a repeat with the right name and fingerprint gives
    // AlreadySupplemented even if its types differ.
    if (module->_supplemented) return MetadataResult::AlreadySupplemented;
    if (NamesOf(module->Reflection()) != read.Image.Types) return MetadataResult::AotModuleNotFound;
    module->_supplemented = true;
    return MetadataResult::Success;
}

std::vector<std::uint8_t> AotModuleRegistry::WriteMetadataImage(std::string_view name) const {
    const AotModule* module = Find(name);
    if (module == nullptr) {
        throw ModuleNotFoundError("module '" + std::string(name) +
                                  "' of the prebuilt part is not registered");
    }
    return platform::codeloader::WriteMetadataImage(ImageOf(*module));
}

}  // namespace platform::codeloader
