/*
 * Checks the order of work inside a frame by comparing a whole list of events. A system and a
 * component append words to one shared trace, so phases, component hooks, messages and a resumed
 * task can be read in sequence from a single vector. Messages and destroys asked for between
 * frames show up in the trace of the next RunFrame. The last two tests drive Run and RunUntil
 * instead, counting waits and frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/tasks/Delay.h"
#include "tests/engine/TestEngine.h"

using namespace platform::engine;
using platform::tasks::Task;
using testing_support::TemporaryFolder;
using testing_support::VirtualEngineOptions;

namespace {

using Trace = std::vector<std::string>;

class PhaseRecorder final : public FrameSystem {
public:
    explicit PhaseRecorder(Trace& trace) : _trace(trace) {}
    void RunPhase(Engine&, FramePhase phase) override {
        switch (phase) {
            case FramePhase::PollInput: _trace.push_back("input"); break;
            case FramePhase::PumpWeb: _trace.push_back("web"); break;
            case FramePhase::AdvanceTweens: _trace.push_back("tweens"); break;
            case FramePhase::Render: _trace.push_back("render"); break;
            default: _trace.push_back("other"); break;
        }
    }

private:
    Trace& _trace;
};

class Recorder final : public Component {
public:
    explicit Recorder(Trace& trace) : _trace(trace) {}
    void Start() override {
        _trace.push_back("start");
        RegisterMessageHandler("Ping", [this](const std::string& text) { _trace.push_back("message " + text); });
    }
    void Update() override { _trace.push_back("update"); }
    void OnDestroy() override { _trace.push_back("destroy"); }

private:
    Trace& _trace;
};

class FrameLoop : public ::testing::Test {
protected:
    FrameLoop() {
        for (auto phase : {FramePhase::PollInput, FramePhase::PumpWeb, FramePhase::AdvanceTweens, FramePhase::Render})
            engine.AddSystem(phase, recorder);
    }
    ~FrameLoop() override { engine.RemoveSystem(recorder); }

    // Declaration order matters: members are destroyed in reverse, so the engine goes first, while
    // the trace that a component's OnDestroy writes to still exists.
    TemporaryFolder folder;
    Trace trace;
    PhaseRecorder recorder{trace};
    Engine engine{VirtualEngineOptions(folder.Path())};
};

}  // namespace

TEST_F(FrameLoop, RunsItsPhasesInOrderWithTheStartHookBeforeTheFirstFrameHook) {
    engine.CreateObject("Recorder").AddComponent<Recorder>(trace);
    // The closure holds the captures that the coroutine uses after it resumes, so it has to
    // outlive the task; a temporary lambda would leave them dangling.
    auto body = [&]() -> Task<void> {
        co_await platform::tasks::Yield();
        trace.push_back("resumed");
    };
    auto task = body();
    engine.PostMessage("Recorder", "Ping", "one");  // before Start registers the handler: dropped
    engine.RunFrame();
    engine.PostMessage("Recorder", "Ping", "two");
    engine.RunFrame();
    // The first frame has a start but no update: Update first runs in the frame after Start.
    EXPECT_EQ(trace, (Trace{"input", "web", "resumed", "tweens", "start", "render",  //
                            "input", "web", "message two", "tweens", "update", "render"}));
    const auto lines = testing_support::LogLines(engine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "warning message dropped: scene object 'Recorder' has no method 'Ping'");
}

TEST_F(FrameLoop, DestroyIsDeferredToTheEndOfTheFrame) {
    auto& object = engine.CreateObject("Doomed");
    object.AddComponent<Recorder>(trace);
    engine.RunFrame();
    trace.clear();
    engine.Destroy(object);
    EXPECT_EQ(engine.FindObject("Doomed"), nullptr);
    EXPECT_EQ(object.Name(), "Doomed");  // still alive until the frame's destroy phase
    engine.RunFrame();
    // No update appears, since a destroyed object's component misses that hook; OnDestroy runs
    // after the tweens and before rendering.
    EXPECT_EQ(trace, (Trace{"input", "web", "tweens", "destroy", "render"}));
    EXPECT_EQ(engine.ObjectCount(), 0u);
}

TEST_F(FrameLoop, MessagesFromOtherThreadsArriveOnTheNextFrame) {
    engine.CreateObject("Recorder").AddComponent<Recorder>(trace);
    engine.RunFrame();
    std::thread sender([&] {
        for (int i = 0; i < 3; ++i) engine.PostMessage("Recorder", "Ping", std::to_string(i));
        engine.PostMessage("Nobody", "Ping", "lost");
    });
    // After the join all four messages are queued before the frame starts, and the handlers write
    // to the trace from this thread, inside RunFrame.
    sender.join();
    trace.clear();
    engine.RunFrame();
    EXPECT_EQ(trace, (Trace{"input", "web", "message 0", "message 1", "message 2", "tweens", "update", "render"}));
    EXPECT_EQ(testing_support::LogLines(engine).back(), "warning message dropped: no scene object 'Nobody' for 'Ping'");
}

TEST_F(FrameLoop, KeptObjectsSurviveASceneLoad) {
    engine.CreateObject("Kept").KeepAcrossSceneLoads();
    engine.CreateObject("Scene");
    engine.LoadScene([](Engine& e) { e.CreateObject("Next"); });
    engine.RunFrame();
    EXPECT_NE(engine.FindObject("Kept"), nullptr);
    EXPECT_EQ(engine.FindObject("Scene"), nullptr);
    EXPECT_NE(engine.FindObject("Next"), nullptr);
}

// Counts the waits the frame loop's pacing gives it, and quits the engine at a chosen frame.
class WaitCounter final : public FrameSystem {
public:
    explicit WaitCounter(std::uint64_t quitAtFrame) : _quitAtFrame(quitAtFrame) {}
    void RunPhase(Engine& engine, FramePhase) override {
        // The count already includes the running frame, so it is 1 in the first one and a quit
        // frame of 0 never matches.
        if (engine.FrameCount() == _quitAtFrame) engine.Quit(0);
    }
    bool WantsToWait() const override { return true; }
    void WaitForWork(std::chrono::milliseconds) override { ++Waits; }
    int Waits = 0;

private:
    std::uint64_t _quitAtFrame;
};

TEST(FramePacing, RunPacesEveryFrameButTheLast) {
    struct Case {
        std::uint64_t MaxFrames;
        std::uint64_t QuitAtFrame;  // 0: never
        int Waits;
    };
    // Waits fall between frames, so 3 frames give 2 waits. A maximum of 0 sets no limit: that run
    // ends by the quit in frame 2, after 1 wait. The last case quits in its first frame and never
    // waits.
    for (const Case& run : {Case{1, 0, 0}, Case{3, 0, 2}, Case{0, 2, 1}, Case{5, 1, 0}}) {
        TemporaryFolder root;
        Engine paced{VirtualEngineOptions(root.Path())};
        WaitCounter counter(run.QuitAtFrame);
        paced.AddSystem(FramePhase::Render, counter);
        paced.Run(run.MaxFrames);
        // The counter is destroyed before the engine, being declared after it, so it has to be
        // taken out first.
        paced.RemoveSystem(counter);
        EXPECT_EQ(counter.Waits, run.Waits) << run.MaxFrames << " frames, quit at " << run.QuitAtFrame;
    }
}

TEST_F(FrameLoop, RunUntilStopsAtItsFrameBudget) {
    EXPECT_FALSE(engine.RunUntil([] { return false; }, 7));
    EXPECT_EQ(engine.FrameCount(), 7u);
    // The count carries on from 7, so this call needs two more frames.
    EXPECT_TRUE(engine.RunUntil([&] { return engine.FrameCount() == 9; }, 100));
}
