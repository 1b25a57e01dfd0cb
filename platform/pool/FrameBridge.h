// ToPoolTask and ToFrameTask: a result handed between a frame-loop task and a pool task.
//
// ToPoolTask(task) is a pool task that ends with the frame-loop task's outcome; it may be
// awaited on any thread. ToFrameTask(task) is a frame-loop task that ends with the pool task's
// outcome; it looks for the pool task's end once per frame and resumes its awaiter on the frame
// loop (without a frame loop it blocks until the end). Both are called on the main thread.
#pragma once

#include <type_traits>

#include "platform/pool/PoolTask.h"
#include "platform/tasks/Delay.h"
#include "platform/tasks/Task.h"

namespace platform::pool {

template <typename T>
PoolTask<T> ToPoolTask(tasks::Task<T> task) {
    if constexpr (std::is_void_v<T>)
        co_await task;
    else
        co_return co_await task;
}

template <typename T>
tasks::Task<T> ToFrameTask(PoolTask<T> task) {
    while (tasks::FrameScheduler::Current() && !task.IsCompleted()) co_await tasks::NextFrame();
    if constexpr (std::is_void_v<T>)
        task.Wait();
    else
        co_return task.Result();
}

}  // namespace platform::pool
