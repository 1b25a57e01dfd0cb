// AwaitEnumerator: a frame-loop task that advances an enumerator once per frame to its end.
//
// Each frame the task calls MoveNext() once; the task ends in the frame in which MoveNext()
// says there is nothing more (at once for an empty enumerator), or fails with what MoveNext()
// throws. A none enumerator throws NullReferenceError. Main thread only.
#pragma once

#include "platform/core/Containers.h"
#include "platform/tasks/Delay.h"
#include "platform/tasks/Task.h"

namespace platform::tasks {

inline Task<void> AwaitEnumerator(core::Ref<core::IEnumerator> enumerator) {
    while (enumerator->MoveNext()) co_await NextFrame();
}

}  // namespace platform::tasks
