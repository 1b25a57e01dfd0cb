// PlayerDriver: the player's unattended controls, checked once per frame after rendering:
// screenshots at a frame or when the retry panel shows, a press of the retry button after a
// while, and the end of the player once the launch has succeeded or failed.
//
// When the end waits for a log line (LingerUntil), the driver watches the engine's log from any
// thread, and while the line is missing it lets idle frames wait a real moment: the line follows
// answers from other threads, which a virtual clock's frames would otherwise race through.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/engine/Engine.h"
#include "platform/ui/Ui.h"
#include "tools/launcher/PlayerOptions.h"

namespace game::player {

class PlayerDriver final : public platform::engine::FrameSystem {
public:
    PlayerDriver(platform::engine::Engine& engine, platform::ui::Ui& ui, const PlayerOptions& options);
    ~PlayerDriver() override;

    void RunPhase(platform::engine::Engine& engine, platform::engine::FramePhase phase) override;
    bool WantsToWait() const override;
    void WaitForWork(std::chrono::milliseconds budget) override;
    // The code the player exits with when the driver ended it.
    std::optional<int> ExitCode() const noexcept { return _exitCode; }

private:
    void Screenshot(const char* why);
    void WatchRetryPanel();
    void WatchOutcome();
    bool LingerLineWritten() const noexcept;

    platform::engine::Engine& _engine;
    platform::ui::Ui& _ui;
    const PlayerOptions& _options;
    std::optional<platform::tasks::FrameDuration> _retryShownAt;
    std::optional<std::uint64_t> _startedAtFrame;
    bool _retryScreenshotTaken = false;
    bool _failureTold = false;
    std::optional<int> _exitCode;
    // Set by the log sink (any thread) once the LingerUntil line was written; shared with it
    // because the log keeps its sinks until the engine ends.
    std::shared_ptr<std::atomic<bool>> _lingerLineWritten = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace game::player
