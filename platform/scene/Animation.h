// Animation types: the animator component, clips, curves, animation events and the record of an
// animator's current state.
//
// An AnimationCurve maps time to value through its keys, linearly between them and flat beyond
// the first and last; with no keys it yields 0. An Animator plays one named state at a speed and
// reports it as an AnimationState record. Values and components of the scene: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/engine/Component.h"

namespace platform::scene {

// The state an animator is in: which state (by the hash of its name), how far (normalized
// time, 1 per loop) and how long one loop takes in seconds.
struct AnimationState {
    std::int32_t NameHash = 0;
    float NormalizedTime = 0;
    float Length = 0;
    friend bool operator==(const AnimationState&, const AnimationState&) = default;
    std::size_t GetHashCode() const noexcept { return static_cast<std::size_t>(NameHash); }
};

class AnimationClip : public core::Object {
public:
    std::string Name;
    float Length = 0;
    bool Loops = false;
};

class AnimationCurve : public core::Object {
public:
    struct Key {
        float Time = 0;
        float Value = 0;
    };
    // Keeps the keys ordered by time.
    void AddKey(float time, float value);
    float Evaluate(float time) const noexcept;
    const std::vector<Key>& Keys() const noexcept { return _keys; }

private:
    std::vector<Key> _keys;
};

class AnimationEvent : public core::Object {
public:
    float Time = 0;
    std::string FunctionName;
    std::string Text;
};

class Animator : public engine::Component {
public:
    // Starts the named state from its beginning.
    void Play(const std::string& state, float length);
    AnimationState CurrentState() const noexcept { return _state; }
    float Speed = 1;
    // Advances the normalized time by `seconds` at the animator's speed.
    void Advance(float seconds) noexcept;

private:
    AnimationState _state;
};

}  // namespace platform::scene
