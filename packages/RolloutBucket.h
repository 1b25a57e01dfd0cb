// RolloutBucket: which devices a staged rollout reaches, decided on the device.
//
// A device keeps a random install id (NewInstallId, made once and kept in its preferences; never
// derived from anything personal, and never sent anywhere: only its bucket may be). A rollout
// carries a salt; the device's bucket for it is a stable hash of salt and id onto 0..9999, and the
// device takes the candidate when its bucket is below the rollout's percentage in hundredths. So a
// device inside 5% stays inside at 20% (the same salt, a higher bound), and a new candidate, with
// a new salt, draws a cohort independent of the last one. The fleet simulation (bench/) runs these
// very functions.
//
// The hash: the first four bytes of MD5(salt ":" id), big-endian, modulo 10000 (a bias below
// 3e-6 per bucket). Stateless and thread safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace game::packages {

inline constexpr std::uint32_t RolloutBucketCount = 10000;
inline constexpr const char* InstallIdPreferenceKey = "LauncherInstallId";

std::uint32_t RolloutBucket(std::string_view installId, std::string_view salt);

// Whether a device in `bucket` is inside a rollout of `permyriad` hundredths of a percent.
constexpr bool InsideRollout(std::uint32_t bucket, std::uint32_t permyriad) noexcept {
    return bucket < permyriad;
}

// 32 lower-case hexadecimal digits from the operating system's random source. Throws
// std::runtime_error when it cannot be read.
std::string NewInstallId();

}  // namespace game::packages
