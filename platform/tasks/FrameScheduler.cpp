/*
 * Collects coroutine wakeups and plain callbacks in three queues (posted work, timers, next-frame
 * waits) and runs the due ones in one update step per frame. RunUpdateStep moves due work into a
 * local batch before running it, so work that posts more work never changes the list being walked.
 * Install and Uninstall keep a per-thread current scheduler, which the free
 * ReportUnobservedFailure consults.
 */
#include "platform/tasks/FrameScheduler.h"

#include <cstdio>
#include <typeinfo>
#include <utility>

#include "platform/tasks/TaskScope.h"

namespace platform::tasks {

namespace {
thread_local FrameScheduler* currentScheduler = nullptr;
}

FrameScheduler::FrameScheduler() : _rootScope(std::make_unique<TaskScope>()) {}

FrameScheduler::~FrameScheduler() {
    // Abandon the frames first: their awaiters clear their wakeups while the queues still exist.
    _rootScope.reset();
    if (currentScheduler == this) Uninstall();
}

FrameScheduler* FrameScheduler::Current() noexcept { return currentScheduler; }

void FrameScheduler::Install() noexcept {
    _previous = currentScheduler;
    currentScheduler = this;
}

void FrameScheduler::Uninstall() noexcept {
    if (currentScheduler == this) currentScheduler = _previous;
    _previous = nullptr;
}

void FrameScheduler::Post(WakeupPtr wakeup) { _posted.push_back(Item{std::move(wakeup), {}}); }

void FrameScheduler::Post(std::function<void()> callback) { _posted.push_back(Item{{}, std::move(callback)}); }

void FrameScheduler::PostAt(FrameDuration due, WakeupPtr wakeup) { _timers.emplace(due, std::move(wakeup)); }

void FrameScheduler::PostNextFrame(WakeupPtr wakeup) { _nextFrame.emplace_back(_frameIndex, std::move(wakeup)); }

void FrameScheduler::Run(Item& item) {
    if (item.Callback) {
        item.Callback();
        return;
    }
    if (!item.Wakeup) return;
    // The handle is taken out before resuming, so one wakeup resumes its coroutine at most once.
    // An empty handle means the awaiter died first, and the item is dropped.
    auto handle = std::exchange(item.Wakeup->Handle, {});
    if (handle) handle.resume();
}

void FrameScheduler::RunUpdateStep(FrameDuration delta) {
    _now += delta;
    // The index advances before the queues are read: a wait stored with frame 5 passes the test 5
    // < 6 in the following step.
    ++_frameIndex;

    std::vector<Item> ready;
    // Due times are inclusive: at 16000 microseconds, timers for 10000 and 16000 run and one for
    // 16001 stays. Equal due times keep their posting order.
    while (!_timers.empty() && _timers.begin()->first <= _now) {
        ready.push_back(Item{std::move(_timers.begin()->second), {}});
        _timers.erase(_timers.begin());
    }
    for (auto& item : _posted) ready.push_back(std::move(item));
    _posted.clear();
    std::vector<std::pair<std::uint64_t, WakeupPtr>> later;
    for (auto& [frame, wakeup] : _nextFrame) {
        if (frame < _frameIndex) ready.push_back(Item{std::move(wakeup), {}});
        else later.emplace_back(frame, std::move(wakeup));
    }
    _nextFrame = std::move(later);

    for (auto& item : ready) Run(item);
}

bool FrameScheduler::IsIdleUntil(FrameDuration horizon) const noexcept {
    if (!_posted.empty() || !_nextFrame.empty()) return false;
    // A timer due exactly at the horizon counts as work. The map is sorted, so its first key is
    // enough.
    return _timers.empty() || _timers.begin()->first > horizon;
}

void FrameScheduler::ReportUnobservedFailure(std::exception_ptr failure) noexcept {
    if (!_failureHandler) {
        std::fprintf(stderr, "unobserved task failure\n");
        return;
    }
    // An exception leaving this noexcept function would end the process, so a throwing handler
    // stops here.
    try {
        _failureHandler(failure);
    } catch (...) {
        std::fprintf(stderr, "the unobserved-failure handler failed\n");
    }
}

void ReportUnobservedFailure(std::exception_ptr failure) noexcept {
    if (auto* scheduler = FrameScheduler::Current()) {
        scheduler->ReportUnobservedFailure(failure);
        return;
    }
    try {
        // Rethrowing is how the stored exception's type and message become readable.
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "unobserved task failure: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unobserved task failure\n");
    }
}

}  // namespace platform::tasks
