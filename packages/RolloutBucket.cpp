/*
 * Maps an install id and a salt to a repeatable bucket number, and makes new random install ids.
 */
#include "packages/RolloutBucket.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "packages/Md5Digest.h"

namespace game::packages {

std::uint32_t RolloutBucket(std::string_view installId, std::string_view salt) {
    std::vector<std::uint8_t> text(salt.begin(), salt.end());
    text.push_back(':');
    text.insert(text.end(), installId.begin(), installId.end());
    const auto digest = ComputeMd5(text);
    // Widening each byte before its shift keeps 0x80 and above out of a signed int's top bit.
    // Leading bytes 00 01 00 00 give 65536, bucket 5536.
    const std::uint32_t leading = (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
                                  (std::uint32_t{digest[2]} << 8) | std::uint32_t{digest[3]};
    return leading % RolloutBucketCount;
}

std::string NewInstallId() {
    std::uint8_t bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("cannot read the random source for an install id");
    return ToHex(bytes);
}

}  // namespace game::packages
