/*
 * Keeps curve keys sorted by time so that evaluation can find the surrounding pair by binary
 * search, and tracks an animator's progress as a fraction of its state's length.
 */
#include "platform/scene/Animation.h"

#include <algorithm>
#include <functional>

namespace platform::scene {

void AnimationCurve::AddKey(float time, float value) {
    // upper_bound puts a key after those of equal time, so duplicates keep the order they were
    // added in.
    const auto at = std::upper_bound(_keys.begin(), _keys.end(), time,
                                     [](float t, const Key& key) { return t < key.Time; });
    _keys.insert(at, Key{time, value});
}

float AnimationCurve::Evaluate(float time) const noexcept {
    if (_keys.empty()) return 0;
    if (time <= _keys.front().Time) return _keys.front().Value;
    if (time >= _keys.back().Time) return _keys.back().Value;
    const auto next = std::upper_bound(_keys.begin(), _keys.end(), time,
                                       [](float t, const Key& key) { return t < key.Time; });
    const Key& a = *(next - 1);
    const Key& b = *next;
    const float span = b.Time - a.Time;
    // With keys (0, 0) and (2, 10), time 0.5 gives 0 + 10 * 0.5 / 2 = 2.5.
    return span <= 0 ? b.Value : a.Value + (b.Value - a.Value) * (time - a.Time) / span;
}

void Animator::Play(const std::string& state, float length) {
    _state = AnimationState{static_cast<std::int32_t>(std::hash<std::string>{}(state)), 0, length};
}

void Animator::Advance(float seconds) noexcept {
    // Not wrapped at 1, so the whole part counts finished loops; a zero length would divide by
    // zero.
    if (_state.Length > 0) _state.NormalizedTime += seconds * Speed / _state.Length;
}

}  // namespace platform::scene
