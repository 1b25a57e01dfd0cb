/*
 * Keeps one playback entry per track number, which SetAnimation overwrites, Advance moves on in
 * time and GetCurrent looks up without creating one.
 */
#include "platform/skeleton/Skeleton.h"

namespace platform::skeleton {

// Out of line, so that the types' code lives in this module.
Attachment::~Attachment() = default;
SkeletonAnimation::~SkeletonAnimation() = default;

const SkeletonAnimation::TrackEntry& SkeletonAnimation::SetAnimation(std::int32_t track,
                                                                     const std::string& animation,
                                                                     bool loop) {
    // Map nodes stay put, so the returned reference lasts until the track is cleared.
    return _tracks[track] = TrackEntry{animation, loop, 0};
}

const SkeletonAnimation::TrackEntry* SkeletonAnimation::GetCurrent(std::int32_t track) const noexcept {
    const auto found = _tracks.find(track);
    return found == _tracks.end() ? nullptr : &found->second;
}

void SkeletonAnimation::Advance(float seconds) noexcept {
    // With TimeScale 2, 0.5 seconds add 1 to each entry's Time.
    for (auto& [index, entry] : _tracks) entry.Time += seconds * TimeScale;
}

}  // namespace platform::skeleton
