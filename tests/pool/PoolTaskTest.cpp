/*
 * Checks coroutine tasks that run on pool threads, and the bridge between them and the engine's
 * frame loop. Small coroutines suspend and then return or throw, and the tests collect the outcome
 * with a blocking wait. In the bridge test the engine has to be run by hand, as frame tasks move
 * on only while it does.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/pool/FrameBridge.h"
#include "platform/pool/PoolTask.h"
#include "tests/engine/TestEngine.h"

namespace {

using namespace platform::pool;

PoolTask<int> AddLater(int a, int b) {
    co_await PoolDelay(1);
    co_return a + b;
}

PoolTask<int> Twice() {
    const int first = co_await AddLater(1, 2);
    co_return first + co_await AddLater(3, 4);
}

PoolTask<> FailLater() {
    co_await SwitchToPool{};
    throw std::runtime_error("pool work failed");
}

TEST(PoolTask, RunsOnThePoolAndYieldsItsResultToABlockingWait) {
    const auto caller = std::this_thread::get_id();
    std::thread::id worker;
    auto task = RunOnPool<int>([&worker]() -> PoolTask<int> {
        worker = std::this_thread::get_id();
        return Twice();
    });
    // (1 + 2) + (3 + 4) = 10. The wait also makes `worker` readable here, since the body set it
    // before finishing.
    EXPECT_EQ(task.Result(), 10);
    EXPECT_NE(worker, caller);
}

TEST(PoolTask, AFailureEscapingTheBodyIsRethrownByWaitAndResult) {
    const auto task = FailLater();
    EXPECT_THROW(task.Wait(), std::runtime_error);
    EXPECT_THROW(task.Result(), std::runtime_error) << "every reader sees the failure";
}

TEST(PoolTask, TheZeroTaskHasEndedWithTheZeroResult) {
    const PoolTask<int> none;
    EXPECT_TRUE(none.IsCompleted());
    EXPECT_EQ(none.Result(), 0);
}

TEST(FrameBridge, APoolResultReachesTheFrameLoopAndAFrameResultThePool) {
    testing_support::TemporaryFolder folder;
    platform::engine::Engine engine(testing_support::VirtualEngineOptions(folder.Path()));
    auto onFrame = ToFrameTask(AddLater(20, 22));
    ASSERT_TRUE(engine.RunUntil([&] { return onFrame.IsDone(); }, 100000));
    EXPECT_EQ(onFrame.await_resume(), 42);

    auto delayed = []() -> platform::tasks::Task<int> {
        co_await platform::tasks::Delay(100);
        co_return 7;
    };
    auto onPool = ToPoolTask(delayed());
    EXPECT_FALSE(onPool.IsCompleted());
    // The frames come first: Result() blocks this thread, which is the one that runs them.
    engine.RunFrames(20);
    EXPECT_EQ(onPool.Result(), 7);
}

}  // namespace
