// Wait objects for frame-loop coroutines: `co_await WaitScaledSeconds{1}` and the like.
//
// Scaled seconds count frame time (the engine's clock, virtual in tests); real seconds count
// the steady clock and are looked at once per frame. The frame loop has no fixed-step phase and
// no end-of-frame phase of its own, so WaitFixedStep and WaitFrameEnd resume at the next
// frame's update step. WaitWhile and WaitUntil look at their condition once per frame, starting
// at once; a failing condition fails the wait. Main thread only.
#pragma once

#include <chrono>

#include "platform/core/Delegate.h"
#include "platform/tasks/Delay.h"
#include "platform/tasks/Task.h"

namespace platform::scene {

struct WaitScaledSeconds {
    float Seconds = 0;
    tasks::Task<void> Wait() const {
        co_await tasks::Delay(
            std::chrono::duration_cast<tasks::FrameDuration>(std::chrono::duration<float>(Seconds)));
    }
    auto operator co_await() const { return Wait(); }
};

struct WaitRealSeconds {
    float Seconds = 0;
    tasks::Task<void> Wait() const {
        const auto due = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<float>(Seconds));
        while (tasks::FrameScheduler::Current() && std::chrono::steady_clock::now() < due)
            co_await tasks::NextFrame();
    }
    auto operator co_await() const { return Wait(); }
};

struct WaitFixedStep {
    tasks::Task<void> Wait() const { co_await tasks::NextFrame(); }
    auto operator co_await() const { return Wait(); }
};

struct WaitFrameEnd {
    tasks::Task<void> Wait() const { co_await tasks::NextFrame(); }
    auto operator co_await() const { return Wait(); }
};

struct WaitWhile {
    core::Delegate<bool()> Condition;
    tasks::Task<void> Wait() const {
        while (Condition() && tasks::FrameScheduler::Current()) co_await tasks::NextFrame();
    }
    auto operator co_await() const { return Wait(); }
};

struct WaitUntil {
    core::Delegate<bool()> Condition;
    tasks::Task<void> Wait() const {
        while (!Condition() && tasks::FrameScheduler::Current()) co_await tasks::NextFrame();
    }
    auto operator co_await() const { return Wait(); }
};

}  // namespace platform::scene
