/*
 * Runs the sample routines of RefTypes and checks the lines they leave in the engine's captured
 * log, what they return and how far they get before returning. Each test gets a fresh engine over
 * a temporary folder, and Lines reduces the log to its texts. Where a routine continues on the
 * shared thread pool, a PoolGate holds the pool's threads so that the first half can be checked
 * alone; the test then opens the gate and waits for the rest.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/RefTypes.h"
#include "platform/pool/PoolTask.h"
#include "tests/engine/TestEngine.h"

namespace {

using game::catalogue::RefTypes;
using platform::engine::Engine;
using testing_support::TemporaryFolder;
using testing_support::VirtualEngineOptions;

class SmokeRoutines : public testing::Test {
protected:
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const auto& entry : _engine.GetLog().Captured()) lines.push_back(entry.Text);
        return lines;
    }
    // Waits (bounded) until the log holds `count` entries; the pool writes them on its threads.
    bool WaitForLines(std::size_t count) {
        // At most 2000 sleeps of 5 ms, so a missing entry fails the caller after roughly ten
        // seconds instead of hanging it.
        for (int attempt = 0; attempt < 2000; ++attempt) {
            if (_engine.GetLog().Captured().size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    TemporaryFolder _folder;
    // Declared after _folder because it is built from that folder's path; members are destroyed in
    // reverse, so the engine goes before its folder does.
    Engine _engine{VirtualEngineOptions(_folder.Path())};
};

// Occupies every pool thread until released, so that nothing due on the pool can run before the
// test has looked.
class PoolGate {
public:
    PoolGate() {
        const unsigned threads = platform::pool::ThreadPool::Shared().ThreadCount();
        for (unsigned i = 0; i < threads; ++i) _blockers.push_back(Block());
        std::unique_lock lock(_mutex);
        // Counts the blockers that have arrived, not those created: only then is no pool thread
        // free when the constructor returns.
        _changed.wait(lock, [&] { return _blocked == threads; });
    }
    ~PoolGate() { Open(); }
    void Open() {
        {
            std::lock_guard lock(_mutex);
            _open = true;
        }
        _changed.notify_all();
        // The blockers use the mutex and condition variable, so they must finish before these
        // members go. Clearing the list makes a second Open, from the destructor after a test's
        // own call, wait for nothing.
        for (auto& blocker : _blockers) blocker.Wait();
        _blockers.clear();
    }

private:
    platform::pool::PoolTask<> Block() {
        // From here the blocker runs on a pool thread; the blocking wait below then keeps that
        // thread, where a co_await would hand it back.
        co_await platform::pool::SwitchToPool{};
        std::unique_lock lock(_mutex);
        ++_blocked;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _open; });
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    unsigned _blocked = 0;
    bool _open = false;
    std::vector<platform::pool::PoolTask<>> _blockers;
};

TEST_F(SmokeRoutines, TestAsyncWritesTheValueOfItsPoolFunctionAndReturnsZero) {
    EXPECT_EQ(RefTypes::TestAsync(), 0);
    EXPECT_EQ(Lines(), std::vector<std::string>{"100"});
}

TEST_F(SmokeRoutines, MainWritesItsLinesInOrderAndReturnsAfterTheLast) {
    EXPECT_EQ(RefTypes::Main_1(), 0);
    const std::vector<std::string> expected{RefTypes::Greeting, "async task 1", "async task 2",
                                            "async task end", "async task end2"};
    EXPECT_EQ(Lines(), expected);
}

TEST_F(SmokeRoutines, TestAsync3ReturnsAtItsDelayAndFinishesOnThePool) {
    PoolGate gate;
    RefTypes::TestAsync3();
    EXPECT_EQ(Lines(), std::vector<std::string>{"async task 1"});
    gate.Open();
    ASSERT_TRUE(WaitForLines(2));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"async task 1", "async task 2"}));
}

TEST_F(SmokeRoutines, TestAsync2NotAwaitedHasWrittenItsFirstLineWhenItReturns) {
    PoolGate gate;
    auto task = RefTypes::TestAsync2();
    EXPECT_EQ(Lines(), std::vector<std::string>{"async task 1"});
    EXPECT_FALSE(task.IsCompleted());
    gate.Open();
    task.Wait();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"async task 1", "async task 2"}));
}

TEST_F(SmokeRoutines, TheFrameHookRunsTestAsyncEveryFrame) {
    auto& object = _engine.CreateObject("smoke");
    object.AddComponent<RefTypes>();
    // The start hook runs in the first frame, the frame hook in each later one. The start hook's
    // entries are not written to be run: cloning none fails, and the engine logs it.
    _engine.RunFrames(3);
    const auto entries = _engine.GetLog().Captured();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Level, platform::engine::LogLevel::Exception);
    EXPECT_EQ(entries[1].Text, "100");
    EXPECT_EQ(entries[2].Text, "100");
}

}  // namespace
