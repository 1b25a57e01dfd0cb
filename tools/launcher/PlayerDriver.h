// PlayerDriver: the player's unattended controls, checked once per frame after rendering:
// screenshots at a frame or when the retry panel shows, a press of the retry button after a
// while, and the end of the player once the launch has succeeded or failed.
#pragma once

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
    // The code the player exits with when the driver ended it.
    std::optional<int> ExitCode() const noexcept { return _exitCode; }

private:
    void Screenshot(const char* why);
    void WatchRetryPanel();
    void WatchOutcome();

    platform::engine::Engine& _engine;
    platform::ui::Ui& _ui;
    const PlayerOptions& _options;
    std::optional<platform::tasks::FrameDuration> _retryShownAt;
    std::optional<std::uint64_t> _startedAtFrame;
    bool _retryScreenshotTaken = false;
    std::optional<int> _exitCode;
};

}  // namespace game::player
