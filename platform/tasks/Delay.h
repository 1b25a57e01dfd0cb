// Frame-loop waits: Delay (frame time), Yield (next update step), NextFrame (a later frame).
//
// `co_await Delay(1000)` resumes the coroutine in the update step of the first frame whose frame
// time is at least 1000 ms past the moment of the call. Frame time is the engine's clock: real
// deltas in a player, a fixed step per frame under the virtual clock, so a test runs a second of
// waiting in a few dozen frames, deterministically. Without a scheduler on the thread the waits
// complete at once. Main thread only.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/tasks/FrameScheduler.h"

namespace platform::tasks {

class [[nodiscard]] DelayAwaiter {
public:
    explicit DelayAwaiter(FrameDuration duration) noexcept : _duration(duration) {}
    bool await_ready() const noexcept { return FrameScheduler::Current() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto* scheduler = FrameScheduler::Current();
        scheduler->PostAt(scheduler->Now() + _duration, _registration.Arm(handle));
    }
    void await_resume() const noexcept {}

private:
    FrameDuration _duration;
    WakeupRegistration _registration;
};

class [[nodiscard]] StepAwaiter {
public:
    enum class Kind { Yield, NextFrame };
    explicit StepAwaiter(Kind kind) noexcept : _kind(kind) {}
    bool await_ready() const noexcept { return FrameScheduler::Current() == nullptr; }
    void await_suspend(std::coroutine_handle<> handle) {
        auto* scheduler = FrameScheduler::Current();
        if (_kind == Kind::Yield) scheduler->Post(_registration.Arm(handle));
        else scheduler->PostNextFrame(_registration.Arm(handle));
    }
    void await_resume() const noexcept {}

private:
    Kind _kind;
    WakeupRegistration _registration;
};

inline DelayAwaiter Delay(std::int64_t milliseconds) noexcept {
    return DelayAwaiter{std::chrono::milliseconds(milliseconds)};
}
inline DelayAwaiter Delay(FrameDuration duration) noexcept { return DelayAwaiter{duration}; }
// Resumes at the next update step: later in this frame when the step is still to come.
inline StepAwaiter Yield() noexcept { return StepAwaiter{StepAwaiter::Kind::Yield}; }
// Resumes at the update step of the next frame, never in the current one.
inline StepAwaiter NextFrame() noexcept { return StepAwaiter{StepAwaiter::Kind::NextFrame}; }

}  // namespace platform::tasks
