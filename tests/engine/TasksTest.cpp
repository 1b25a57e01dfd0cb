/*
 * Checks how coroutine tasks run on the engine's frame loop: they start at the call, suspend at a
 * wait, and go on when a later frame runs. The tests start a task, advance the virtual clock by 10
 * ms per frame, and compare the recorded steps. Failures, completion sources, abandoned tasks,
 * WhenAll and WhenAny are all checked through this loop.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/tasks/CompletionSource.h"
#include "platform/tasks/Delay.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/WhenAll.h"
#include "tests/engine/TestEngine.h"

using namespace platform::tasks;
using platform::engine::Engine;
using testing_support::TemporaryFolder;
using testing_support::VirtualEngineOptions;

namespace {

// `steps` belongs to the fixture because the coroutines keep a reference to it across frames.
class Tasks : public ::testing::Test {
protected:
    TemporaryFolder folder;
    Engine engine{VirtualEngineOptions(folder.Path())};
    std::vector<std::string> steps;
};

Task<int> Answer(std::vector<std::string>& steps) {
    steps.push_back("answer before wait");
    co_await Delay(50);
    steps.push_back("answer after wait");
    co_return 42;
}

// The Yield puts the throw after a suspension, so the failure arises in a later frame and not
// inside the call that made the task.
Task<void> Failing() {
    co_await Yield();
    throw std::runtime_error("broken on purpose");
}

Task<void> Outer(std::vector<std::string>& steps) {
    try {
        co_await Failing();
    } catch (const std::runtime_error& e) {
        steps.push_back(std::string("caught ") + e.what());
    }
}

}  // namespace

TEST_F(Tasks, RunEagerlyUpToTheirFirstWait) {
    auto task = Answer(steps);
    EXPECT_EQ(steps, (std::vector<std::string>{"answer before wait"}));
    EXPECT_FALSE(task.IsDone());
    engine.RunUntil([&] { return task.IsDone(); }, 100);
    EXPECT_EQ(steps.back(), "answer after wait");
}

TEST_F(Tasks, DelayResumesInTheUpdateStepOfTheFrameWhereItsTimeHasPassed) {
    // 10 ms per frame: a 50 ms wait started before frame 1 ends in frame 5.
    std::uint64_t resumedInFrame = 0;
    // The lambda has a name because its coroutine reaches the captures through the lambda object,
    // which must stay alive until the task has ended. A temporary would be gone at the first wait.
    auto body = [&]() -> Task<void> {
        co_await Delay(50);
        resumedInFrame = engine.FrameCount();
    };
    auto waiter = body();
    // Four frames make 40 ms, still short of 50; the fifth reaches it.
    engine.RunFrames(4);
    EXPECT_EQ(resumedInFrame, 0u);
    engine.RunFrame();
    EXPECT_EQ(resumedInFrame, 5u);
    EXPECT_EQ(engine.Time(), std::chrono::milliseconds(50));
}

TEST_F(Tasks, FailuresTravelThroughAwaitsToTheAwaiter) {
    auto task = Outer(steps);
    engine.RunUntil([&] { return task.IsDone(); }, 10);
    EXPECT_EQ(steps, (std::vector<std::string>{"caught broken on purpose"}));
    // Outer caught the exception, so its own task ends normally.
    EXPECT_FALSE(task.IsFaulted());
}

TEST_F(Tasks, AnUnobservedFailureIsLoggedAsAnException) {
    // Nobody can await the task after Forget, so the log is the only place where its failure can
    // show.
    Failing().Forget();
    engine.RunFrames(2);
    const auto lines = testing_support::LogLines(engine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "exception std::runtime_error: broken on purpose");
}

TEST_F(Tasks, CompletionSourceResumesItsAwaiterOnTheFrameLoopNotInline) {
    CompletionSource<std::string> source;
    auto body = [&]() -> Task<void> { steps.push_back("got " + co_await source.Task()); };
    auto waiter = body();
    source.SetResult("pressed");
    EXPECT_TRUE(steps.empty()) << "the awaiter must not run inside SetResult";
    engine.RunFrame();
    EXPECT_EQ(steps, (std::vector<std::string>{"got pressed"}));
    // A source completes once: the Try form reports a second result with false, the plain form
    // throws.
    EXPECT_FALSE(source.TrySetResult("again"));
    EXPECT_THROW(source.SetResult("again"), std::logic_error);
}

TEST_F(Tasks, AnAbandonedTaskIsNeverResumed) {
    CompletionSource<void> source;
    auto body = [&]() -> Task<void> {
        co_await source.Task();
        steps.push_back("resumed");
    };
    { auto waiter = body(); }  // destroyed while waiting
    // Completes a source whose only awaiter no longer exists; this must neither fail nor run the
    // code after the wait.
    source.SetResult();
    engine.RunFrames(2);
    EXPECT_TRUE(steps.empty());
}

TEST_F(Tasks, WhenAllYieldsResultsInOrderAndRethrowsTheFirstFailure) {
    std::vector<Task<int>> tasks;
    // These lambdas capture nothing, so they may be temporaries: the coroutine needs nothing from
    // the lambda object.
    tasks.push_back([]() -> Task<int> { co_await Delay(30); co_return 1; }());
    // This task is done before the first one, yet its 2 must come second, as results follow the
    // order of the vector.
    tasks.push_back([]() -> Task<int> { co_return 2; }());
    std::vector<int> values;
    auto collect = [&]() -> Task<void> { values = co_await WhenAll(std::move(tasks)); };
    auto all = collect();
    engine.RunUntil([&] { return all.IsDone(); }, 10);
    EXPECT_EQ(values, (std::vector<int>{1, 2}));

    std::vector<Task<void>> failing;
    // Fails after one Yield, while the other task still waits out its 20 ms and then succeeds; the
    // combined task must end faulted.
    failing.push_back(Failing());
    failing.push_back([]() -> Task<void> { co_await Delay(20); }());
    auto failed = WhenAll(std::move(failing));
    engine.RunUntil([&] { return failed.IsDone(); }, 10);
    EXPECT_TRUE(failed.IsFaulted());
}

TEST_F(Tasks, WhenAnyCompletesWithTheFirstTaskToFinish) {
    std::vector<Task<int>> tasks;
    tasks.push_back([]() -> Task<int> { co_await Delay(100); co_return 1; }());
    tasks.push_back([]() -> Task<int> { co_await Delay(20); co_return 2; }());
    std::pair<std::size_t, int> winner{};
    auto body = [&]() -> Task<void> { winner = co_await WhenAny(std::move(tasks)); };
    auto any = body();
    engine.RunUntil([&] { return any.IsDone(); }, 20);
    // The pair is the index in the vector and the value: the task at index 1 ends after 20 ms with
    // 2, long before the 100 ms task.
    EXPECT_EQ(winner, (std::pair<std::size_t, int>{1, 2}));
}
