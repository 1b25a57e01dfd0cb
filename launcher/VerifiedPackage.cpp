#include "launcher/VerifiedPackage.h"

#include "packages/Md5Digest.h"

namespace game::launcher {

std::optional<VerifiedPackage> UnpackVerifiedPackage(platform::codeloader::CodeLoader& loader,
                                                     std::span<const std::uint8_t> packed,
                                                     std::optional<std::string_view> digest,
                                                     const std::function<void(std::size_t)>& consumed) {
    VerifiedPackage verified;
    const auto room = [&](std::size_t length) {
        verified.ModuleImage = loader.CreateModuleImage(length);
        return verified.ModuleImage->Bytes();
    };
    try {
        verified.Unpacked = packages::UnpackCodePackage(
            packed, room, digest ? packages::PackedDigest::Compute : packages::PackedDigest::Skip, consumed,
            [&](std::span<const std::uint8_t> part) { verified.ModuleImage->Written(part); });
    } catch (...) {
        // Damage may stop the unpacking before the digest is complete; such bytes are only a
        // cache miss. Bytes that match and still fail are the package's own fault.
        if (digest && packages::Md5Hex(packed) != *digest) return std::nullopt;
        throw;
    }
    if (digest && packages::ToHex(*verified.Unpacked.Digest) != *digest) return std::nullopt;
    return verified;
}

}  // namespace game::launcher
