/*
 * Checks the life of scene objects: start hooks, destruction while a component's task waits,
 * lookup by name, and resource lookup. The tests drive a virtual-clock engine frame by frame, then
 * look at the scene and at the captured log. Waiter and Thrower are components whose Start hooks
 * begin a waiting task and throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/tasks/CompletionSource.h"
#include "platform/tasks/Delay.h"
#include "tests/engine/TestEngine.h"

using namespace platform::engine;
using platform::tasks::Task;
using testing_support::TemporaryFolder;
using testing_support::VirtualEngineOptions;

namespace {

// Starts a task that waits, then writes to its own fields: fatal if it ran after the owner died.
class Waiter final : public Component {
public:
    // The test completes its own copy of the source, so the two copies must share one state.
    // `resumed` is a reference to a local of the test, which can still be read after the component
    // is gone.
    Waiter(platform::tasks::CompletionSource<void> signal, bool& resumed) : _signal(signal), _resumed(resumed) {}
    void Start() override { StartTask(WaitThenMark()); }

private:
    Task<void> WaitThenMark() {
        co_await platform::tasks::Delay(100);
        co_await _signal.Task();
        _steps.push_back("after");
        _resumed = true;
    }
    platform::tasks::CompletionSource<void> _signal;
    bool& _resumed;
    std::vector<std::string> _steps;
};

class Thrower final : public Component {
public:
    void Start() override { throw std::runtime_error("start failed"); }
};

class Scene : public ::testing::Test {
protected:
    // Members end in reverse order, so the engine goes first and the folder is removed after it.
    TemporaryFolder folder;
    Engine engine{VirtualEngineOptions(folder.Path())};
};

}  // namespace

TEST_F(Scene, AnOwnerDestroyedWhileItsTaskWaitsAbandonsTheTask) {
    // At 10 ms per frame, 3 frames are 30 ms, inside the 100 ms delay, while 20 frames are 200 ms,
    // past it and waiting for the signal.
    for (int waitInFrames : {3, 20}) {  // destroyed during the delay, and while on the signal
        platform::tasks::CompletionSource<void> signal;
        bool resumed = false;
        auto& object = engine.CreateObject("Owner");
        object.AddComponent<Waiter>(signal, resumed);
        engine.RunFrames(waitInFrames);
        engine.Destroy(object);
        engine.RunFrame();
        signal.SetResult();
        // Another 200 ms, longer than the whole delay, so a task that was still alive would reach
        // its end in this time.
        engine.RunFrames(20);
        EXPECT_FALSE(resumed) << waitInFrames;
    }
    EXPECT_TRUE(testing_support::LogLines(engine).empty());
}

TEST_F(Scene, AFailingStartHookIsLoggedAndTheObjectStays) {
    engine.CreateObject("Broken").AddComponent<Thrower>();
    engine.RunFrame();
    EXPECT_NE(engine.FindObject("Broken"), nullptr);
    EXPECT_EQ(testing_support::LogLines(engine), (std::vector<std::string>{"exception std::runtime_error: start failed"}));
}

TEST_F(Scene, FindObjectGetsTheFirstLiveObjectOfThatName) {
    auto& first = engine.CreateObject("Twin");
    auto& second = engine.CreateObject("Twin");
    EXPECT_EQ(engine.FindObject("Twin"), &first);
    engine.Destroy(first);
    // No frame has run since Destroy, so the lookup must skip the destroyed object at once.
    EXPECT_EQ(engine.FindObject("Twin"), &second);
    EXPECT_EQ(engine.FindObject("Nobody"), nullptr);
}

TEST_F(Scene, ResourcesAreFoundByNameWithOrWithoutExtension) {
    const auto resources = engine.Paths().ResourcesPath;
    testing_support::WriteFile(resources / "build_mark", "1");
    testing_support::WriteFile(resources / "LauncherPanel.panel.json", "{}");
    EXPECT_EQ(engine.GetResources().ReadBytes("build_mark"), (std::vector<std::uint8_t>{'1'}));
    // Find accepts the name without ".panel.json" and returns the full path of the file.
    EXPECT_EQ(engine.GetResources().Find("LauncherPanel"), resources / "LauncherPanel.panel.json");
    EXPECT_THROW(engine.GetResources().ReadBytes("missing"), ResourceNotFound);
    EXPECT_THROW(engine.GetResources().ReadBytes("../sandbox/x"), ResourceNotFound);
    // The resource exists, but its content "1" is no panel, so the failure comes from
    // instantiating it and not from the lookup.
    EXPECT_THROW(engine.GetResources().Instantiate(engine, "build_mark"), std::runtime_error);
}
