// Timelines: the director component that plays one, the playable graph and its playables, and
// the track types a timeline is made of.
//
// A PlayableGraph is a handle; the zero graph is not valid, and creating a playable on it
// throws std::invalid_argument. A graph made with PlayableGraph::Create() owns its playables'
// behaviours until it is destroyed. Tracks hold clips (a start and a duration in seconds).
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/engine/Component.h"

namespace platform::scene {

class PlayableBehaviour : public core::Object {
public:
    virtual void OnPlay() {}
};

class PlayableGraph {
public:
    static PlayableGraph Create() { return PlayableGraph(std::make_shared<State>()); }
    PlayableGraph() noexcept = default;
    bool IsValid() const noexcept { return static_cast<bool>(_state); }
    std::size_t PlayableCount() const noexcept { return _state ? _state->Behaviours.size() : 0; }
    void Destroy() noexcept { _state.reset(); }

private:
    template <typename Behaviour>
    friend class Playable;
    struct State {
        std::vector<core::Ref<PlayableBehaviour>> Behaviours;
    };
    explicit PlayableGraph(std::shared_ptr<State> state) noexcept : _state(std::move(state)) {}
    std::shared_ptr<State> _state;
};

// A node of a graph driven by a behaviour of type Behaviour.
template <typename Behaviour>
class Playable {
public:
    static Playable Create(PlayableGraph graph, std::int32_t inputCount) {
        if (!graph.IsValid()) throw std::invalid_argument("the playable graph is not valid");
        if (inputCount < 0) throw std::invalid_argument("a playable cannot have a negative input count");
        auto behaviour = core::MakeRef<Behaviour>();
        graph._state->Behaviours.push_back(behaviour);
        return Playable(std::move(graph), std::move(behaviour), inputCount);
    }
    Behaviour& GetBehaviour() const { return *_behaviour; }
    std::int32_t InputCount() const noexcept { return _inputCount; }

private:
    Playable(PlayableGraph graph, core::Ref<Behaviour> behaviour, std::int32_t inputCount)
        : _graph(std::move(graph)), _behaviour(std::move(behaviour)), _inputCount(inputCount) {}
    PlayableGraph _graph;
    core::Ref<Behaviour> _behaviour;
    std::int32_t _inputCount = 0;
};

class TrackAsset : public core::Object {
public:
    struct Clip {
        double Start = 0;
        double Duration = 0;
        std::string Name;
    };
    std::string Name;
    std::vector<Clip> Clips;
    bool Muted = false;
    // The end of the last clip, in seconds.
    double Duration() const noexcept;
};

class ActivationTrack : public TrackAsset {};
class AnimationTrack : public TrackAsset {};
class AudioTrack : public TrackAsset {};
class ControlTrack : public TrackAsset {};
class SignalTrack : public TrackAsset {};
class PlayableTrack : public TrackAsset {};

class TimelineDirector : public engine::Component {
public:
    std::vector<core::Ref<TrackAsset>> Tracks;
    double Time = 0;
    void Play() noexcept { _playing = true; }
    void Stop() noexcept {
        _playing = false;
        Time = 0;
    }
    bool IsPlaying() const noexcept { return _playing; }

private:
    bool _playing = false;
};

inline double TrackAsset::Duration() const noexcept {
    double end = 0;
    for (const auto& clip : Clips) end = std::max(end, clip.Start + clip.Duration);
    return end;
}

}  // namespace platform::scene
