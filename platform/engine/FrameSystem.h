// FrameSystem: a part of the platform that the frame loop runs in one of its phases.
//
// The web layer pumps its transfers in PumpWeb, the UI toolkit polls input, advances tweens and
// renders; the engine itself runs the update step, the frame hooks and the destroys. A system
// is registered with Engine::AddSystem and must outlive its registration (RemoveSystem).
//
// WaitForWork lets a system that waits on I/O sleep in its own poll call (for the network,
// curl_multi_poll) when the frame has time left, instead of the engine sleeping blindly. It must
// return within `budget`; a budget of zero asks for a non-blocking check.
#pragma once

#include <chrono>

namespace platform::engine {

class Engine;

// The phases of one frame, in the order they run.
enum class FramePhase {
    PollInput,
    PumpWeb,
    DeliverMessages,
    UpdateStep,
    AdvanceTweens,
    FrameHooks,
    Destroys,
    Render,
};

class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual void RunPhase(Engine& engine, FramePhase phase) = 0;
    // True when the system waits on I/O and can sleep for it (see WaitForWork).
    virtual bool WantsToWait() const { return false; }
    virtual void WaitForWork(std::chrono::milliseconds /*budget*/) {}
};

}  // namespace platform::engine
