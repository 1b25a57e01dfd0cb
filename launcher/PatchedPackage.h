// PatchedPackage: a code package made on the device from the package it already holds and a
// patch (packages/PackagePatch.h), instead of downloading the package.
//
// A patch is an optimisation, never a dependency. The device asks for one only when its sandbox
// holds a package the answer lists a patch from (PackagePatches.h), and only after that package's
// bytes match their digest; the result counts only when its MD5 is the new package's digest, so a
// patch gives exactly the bytes a whole download would, under the same check. Whatever goes wrong
// (no answer, 404, a damaged or foreign patch, a mismatch, a full disk) costs one warning and no
// bytes: the caller then fetches the whole package as usual, within the same attempt. The fetch
// makes one request and never climbs the retry ladder.
//
// Lines: "[LoadAssemblyAsync] patch: <address>" before the request; the caller logs
// "[LoadAssemblyAsync] patched: <cache file>" for the package a patch made.
//
// Patch address: CdnServer + "/assemblies/asm_<module>_<digest>.from_<old digest>.patch". The
// patch arrives through a PackageDownload named "<module>_<digest>.from_<old digest>.patch", so a
// patch cut short is continued by the next launch, and its kept files match the module's stale-file
// pattern like a package's.
//
// Main thread. The engine's file system, log, web client and the cache must outlive a fetch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "launcher/DownloadProgress.h"
#include "launcher/SandboxCache.h"
#include "platform/engine/FileSystem.h"
#include "platform/engine/Log.h"
#include "platform/tasks/Task.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

// What one patched fetch needs; everything but the texts must outlive it.
struct PatchFetch {
    platform::engine::FileSystem& Files;
    platform::engine::Log& Log;
    platform::web::WebClient& Web;
    SandboxCache& Cache;
    std::string SandboxFolder;
    std::string ContentServer;  // CdnServer
    std::string Module;
    std::string Digest;  // the new package's
    std::vector<std::string> From;
    std::size_t BodyCap = 0;  // the content cap: bounds the patch and the package it makes
    DownloadProgress& Progress;
    // When given, the length of a patch that arrived whole is added to it, used or not.
    std::uint64_t* Received = nullptr;
};

// The new package's bytes, verified by its digest, made from the first listed package the cache
// holds whole and its patch; none when the cache holds none of them (no request is made), or after
// one warning when the patch could not be used.
platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> FetchPatchedPackageAsync(PatchFetch fetch);

}  // namespace game::launcher
