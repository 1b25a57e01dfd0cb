// FireAndForget: the coroutine type of a frame-loop routine that is started and never awaited.
//
// Calling such a coroutine runs it at once up to its first wait; from then on the current frame
// scheduler's root scope owns the frame, as with Task::Forget(): when the body ends, a failure
// that escaped it goes to the unobserved-failure handler and the frame is freed; when the
// scheduler ends first, the frame is abandoned. Without a scheduler the body runs inline to its
// end (the waits complete at once). A default-constructed FireAndForget is the zero task;
// Forget() on it, or on any other, does nothing more. Main thread only.
#pragma once

#include <coroutine>
#include <exception>

#include "platform/tasks/Task.h"

namespace platform::tasks {

class FireAndForget {
public:
    class promise_type : public detail::PromiseBase {
    public:
        FireAndForget get_return_object() noexcept {
            if (auto* scheduler = FrameScheduler::Current()) Detach(scheduler->RootScope());
            return {};
        }
        struct Final {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> handle) noexcept {
                auto& promise = handle.promise();
                if (promise.IsScoped()) return promise.Finish(handle);
                if (auto failure = promise.Failure()) ReportUnobservedFailure(failure);
                handle.destroy();
                return std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        Final final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}

    private:
        void DestroyFrame() noexcept override {
            std::coroutine_handle<promise_type>::from_promise(*this).destroy();
        }
    };

    // Marks the call as deliberately not awaited.
    void Forget() const noexcept {}
};

}  // namespace platform::tasks
