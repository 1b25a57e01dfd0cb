// FrameScheduler: the queue of coroutine resumptions that the frame loop runs in its update step.
//
// The engine owns one scheduler, drives it once per frame (RunUpdateStep) and installs it as the
// current scheduler of the main thread for its lifetime. Awaitables (delays, yields, completion
// sources, web requests) register a Wakeup here instead of resuming their coroutine directly, so
// every continuation runs on the frame loop, in a known phase of a known frame.
//
// A Wakeup is shared between the scheduler and the awaiter that registered it. When the awaiting
// coroutine is destroyed before it is resumed (its owner went away), the awaiter clears the
// Wakeup in its destructor and the scheduler drops it: no frame is ever resumed after it is gone.
//
// Main thread only.
#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::tasks {

class TaskScope;

using FrameDuration = std::chrono::microseconds;

struct Wakeup {
    std::coroutine_handle<> Handle;
};
using WakeupPtr = std::shared_ptr<Wakeup>;

// Owns a Wakeup for an awaiter; clears it when the awaiter dies first.
class WakeupRegistration {
public:
    WakeupRegistration() = default;
    WakeupRegistration(const WakeupRegistration&) = delete;
    WakeupRegistration& operator=(const WakeupRegistration&) = delete;
    ~WakeupRegistration() {
        if (_wakeup) _wakeup->Handle = {};
    }
    WakeupPtr Arm(std::coroutine_handle<> handle) {
        _wakeup = std::make_shared<Wakeup>(Wakeup{handle});
        return _wakeup;
    }

private:
    WakeupPtr _wakeup;
};

class FrameScheduler {
public:
    using FailureHandler = std::function<void(std::exception_ptr)>;

    FrameScheduler();
    ~FrameScheduler();
    FrameScheduler(const FrameScheduler&) = delete;
    FrameScheduler& operator=(const FrameScheduler&) = delete;

    // The scheduler installed on this thread, or null (then awaitables resume inline).
    static FrameScheduler* Current() noexcept;
    // Installs this scheduler as the current one of the calling thread until Uninstall.
    void Install() noexcept;
    void Uninstall() noexcept;

    // Frame time: the sum of the frame deltas the engine has reported so far.
    FrameDuration Now() const noexcept { return _now; }
    std::uint64_t FrameIndex() const noexcept { return _frameIndex; }

    // Resumes at the next update step (this frame's when it has not run yet).
    void Post(WakeupPtr wakeup);
    // Resumes at the first update step whose frame time is at or past `due`.
    void PostAt(FrameDuration due, WakeupPtr wakeup);
    // Resumes at the update step of a later frame than the current one.
    void PostNextFrame(WakeupPtr wakeup);
    // Runs a callback at the next update step (for completions that are not coroutines).
    void Post(std::function<void()> callback);

    // The engine calls this once per frame: advances frame time, then resumes everything that is
    // due, in order: elapsed delays (earliest first), posted work, next-frame waits from earlier
    // frames. Work posted while the step runs waits for the next frame.
    void RunUpdateStep(FrameDuration delta);
    // True when nothing is queued or due before `horizon`.
    bool IsIdleUntil(FrameDuration horizon) const noexcept;

    // Where failures that no awaiter observes go (set by the engine to its log).
    void SetUnobservedFailureHandler(FailureHandler handler) { _failureHandler = std::move(handler); }
    void ReportUnobservedFailure(std::exception_ptr failure) noexcept;

    // Fire-and-forget tasks without an owner live here; the scheduler's end destroys the ones
    // still pending.
    TaskScope& RootScope() noexcept { return *_rootScope; }

private:
    struct Item {
        WakeupPtr Wakeup;
        std::function<void()> Callback;
    };
    static void Run(Item& item);

    FrameDuration _now{0};
    std::uint64_t _frameIndex = 0;
    std::vector<Item> _posted;
    std::vector<std::pair<std::uint64_t, WakeupPtr>> _nextFrame;
    std::multimap<FrameDuration, WakeupPtr> _timers;
    FailureHandler _failureHandler;
    std::unique_ptr<TaskScope> _rootScope;
    FrameScheduler* _previous = nullptr;
};

// Reports a failure to the current scheduler's handler, or to standard error without one.
void ReportUnobservedFailure(std::exception_ptr failure) noexcept;

}  // namespace platform::tasks
