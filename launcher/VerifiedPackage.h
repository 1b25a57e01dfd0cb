// VerifiedPackage: a code package unpacked into the code loader's memory and checked against its
// digest, not yet loaded: the half of a module load that touches no engine state, so that it can
// run ahead of the load, on another thread (EarlyPackageDecode.h).
//
// UnpackVerifiedPackage unpacks `packed` in one pass, the module image straight into a memory file
// of `loader` (CodeLoader::CreateModuleImage). Bytes that another process could change meanwhile
// (a mapped cache file) come with the digest they must have: they are digested as they are
// unpacked, from the copies they are unpacked from (UnpackCodePackage). On success returns the
// images; returns none when `digest` is given and the bytes do not match it, also when they fail to
// unpack. Bytes without a digest must be verified already and private to this process. Throws
// what unpacking throws for bytes that match (the package's own fault). `consumed` is told how
// much of `packed` is read for good, as UnpackCodePackage tells it.
// Any thread; `loader` must outlive the images.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "packages/PackageReader.h"
#include "platform/codeloader/CodeLoader.h"

namespace game::launcher {

struct VerifiedPackage {
    std::unique_ptr<platform::codeloader::ModuleImageBuffer> ModuleImage;
    packages::UnpackedCodePackage Unpacked;
};

std::optional<VerifiedPackage> UnpackVerifiedPackage(
    platform::codeloader::CodeLoader& loader, std::span<const std::uint8_t> packed,
    std::optional<std::string_view> digest, const std::function<void(std::size_t consumed)>& consumed = {});

}  // namespace game::launcher
