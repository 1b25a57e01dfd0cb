// The skeletal-animation runtime: the component that plays a skeleton's animations, the
// attachments that hang on its slots, and the timeline track that drives its animation state.
//
// SkeletonAnimation plays named animations on numbered tracks (a higher track overrides a lower
// one); SetAnimation replaces what a track plays, ClearTrack empties it. Attachments are named;
// a point attachment marks a position and rotation on a bone, a region attachment shows a
// rectangle of a texture region. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/core/Object.h"
#include "platform/engine/Component.h"
#include "platform/scene/Timeline.h"

namespace platform::skeleton {

class Attachment : public core::Object {
public:
    explicit Attachment(std::string name) : _name(std::move(name)) {}
    ~Attachment() override;
    const std::string& Name() const noexcept { return _name; }
    std::string ToString() const override { return _name; }

private:
    std::string _name;
};

class PointAttachment final : public Attachment {
public:
    using Attachment::Attachment;
    float X = 0, Y = 0, Rotation = 0;
};

class RegionAttachment final : public Attachment {
public:
    using Attachment::Attachment;
    std::string Region;
    float X = 0, Y = 0, Width = 0, Height = 0, Rotation = 0;
};

class SkeletonAnimation : public engine::Component {
public:
    ~SkeletonAnimation() override;
    struct TrackEntry {
        std::string Animation;
        bool Loop = false;
        float Time = 0;
    };

    std::string SkeletonData;
    float TimeScale = 1;

    // Plays `animation` on `track` from its start, replacing what the track played.
    const TrackEntry& SetAnimation(std::int32_t track, const std::string& animation, bool loop);
    void ClearTrack(std::int32_t track) noexcept { _tracks.erase(track); }
    // The entry of `track`, or none when the track is empty.
    const TrackEntry* GetCurrent(std::int32_t track) const noexcept;
    void Advance(float seconds) noexcept;

private:
    std::map<std::int32_t, TrackEntry> _tracks;
};

// The timeline track whose clips set a SkeletonAnimation's animations.
class AnimationStateTrack final : public scene::TrackAsset {
public:
    std::int32_t TrackIndex = 0;
};

}  // namespace platform::skeleton
