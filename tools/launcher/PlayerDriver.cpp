/*
 * Steers an unattended run from the engine's Render phase: each frame it takes a due screenshot,
 * then looks at the retry panel, then at the launch's outcome, and quits the engine once that is
 * settled. The frame at which the launch was first seen as started is shared state: WatchOutcome
 * counts the linger from it, and WantsToWait uses it to slow the frames down. The log sink reports
 * back only through an atomic flag.
 */
#include "tools/launcher/PlayerDriver.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "launcher/GameLauncher.h"
#include "launcher/LastGoodBuild.h"
#include "view/LauncherView.h"

namespace game::player {

using game::launcher::BootOutcome;
using game::launcher::GameLauncher;
using game::launcher::LastGoodBuild;
using game::view::LauncherView;

namespace {

// Matches the text anywhere in an entry: "ready" is found in "sdk ready in 3 ms". The flag is
// never cleared, so a line written before the launch has started counts too.
class LineWatch final : public platform::engine::LogSink {
public:
    LineWatch(std::string text, std::shared_ptr<std::atomic<bool>> written)
        : _text(std::move(text)), _written(std::move(written)) {}
    void Write(const platform::engine::LogEntry& entry) override {
        if (entry.Text.find(_text) != std::string::npos) _written->store(true);
    }

private:
    std::string _text;
    std::shared_ptr<std::atomic<bool>> _written;
};

}  // namespace

PlayerDriver::PlayerDriver(platform::engine::Engine& engine, platform::ui::Ui& ui,
                           const PlayerOptions& options)
    : _engine(engine), _ui(ui), _options(options) {
    // With no text to wait for, the flag starts out set, so the checks on it pass at once and no
    // sink is needed.
    if (_options.LingerUntil.empty()) {
        _lingerLineWritten->store(true);
    } else {
        _engine.GetLog().AddSink(std::make_shared<LineWatch>(_options.LingerUntil, _lingerLineWritten));
    }
    _engine.AddSystem(platform::engine::FramePhase::Render, *this);
}

// The engine holds this object as a system and outlives it in RunPlayer, so it must be removed
// here.
PlayerDriver::~PlayerDriver() { _engine.RemoveSystem(*this); }

void PlayerDriver::RunPhase(platform::engine::Engine&, platform::engine::FramePhase) {
    if (_options.ScreenshotFrame && _engine.FrameCount() == *_options.ScreenshotFrame) Screenshot("at frame");
    WatchRetryPanel();
    WatchOutcome();
}

bool PlayerDriver::LingerLineWritten() const noexcept { return _lingerLineWritten->load(); }

// True only between the first frame seen as started and the exit code, while the line is missing.
// Since WatchOutcome records that frame only with ExitOnLaunch, other runs never wait here.
bool PlayerDriver::WantsToWait() const { return _startedAtFrame && !_exitCode && !LingerLineWritten(); }

// Sleeps the whole budget; the line's arrival does not cut it short and is noticed on a later
// frame.
void PlayerDriver::WaitForWork(std::chrono::milliseconds budget) { std::this_thread::sleep_for(budget); }

void PlayerDriver::Screenshot(const char* why) {
    if (_options.ScreenshotPath.empty()) return;
    _ui.RequestScreenshot(_options.ScreenshotPath);
    _engine.GetLog().Info("[player] screenshot " + std::string(why) + ": " +
                          std::filesystem::absolute(_options.ScreenshotPath).string());
}

void PlayerDriver::WatchRetryPanel() {
    auto* view = LauncherView::Instance();
    const bool shown = view && view->retryPanel->IsShown();
    // No view counts as a hidden panel. Hiding clears the start time, so each showing gets its
    // full wait, while the screenshot flag stays set and only the first showing is pictured.
    if (!shown) {
        _retryShownAt.reset();
        return;
    }
    if (!_retryShownAt) {
        _retryShownAt = _engine.Time();
        if (_options.ScreenshotOnRetry && !_retryScreenshotTaken) {
            _retryScreenshotTaken = true;
            Screenshot("of the retry panel");
        }
    }
    if (!_options.PressRetryAfter) return;
    // Fractions of a second count: 1.5 becomes 1,500,000 microseconds, measured in engine time
    // rather than wall time.
    const auto wait = std::chrono::microseconds(static_cast<long long>(*_options.PressRetryAfter * 1e6));
    if (_engine.Time() - *_retryShownAt < wait) return;
    const auto rect = view->btnRetry->PanelRect();
    _engine.GetLog().Info("[player] pressing retry");
    _ui.Click(rect.X + rect.Width / 2, rect.Y + rect.Height / 2);
}

void PlayerDriver::WatchOutcome() {
    // Told once, and also without ExitOnLaunch, which is why this stands before the early return.
    if (GameLauncher::Outcome() == BootOutcome::Failed && !_failureTold) {
        // The last line of a failed launch says why, whatever came between the cause and the end.
        _failureTold = true;
        _engine.GetLog().Info("[player] launch failed: " +
                              GameLauncher::Record().FirstCause.value_or("unknown failure"));
    }
    if (!_options.ExitOnLaunch || _exitCode) return;
    switch (GameLauncher::Outcome()) {
        case BootOutcome::Failed:
            _exitCode = 1;
            _engine.Quit(1);
            break;
        case BootOutcome::Started:
            if (!_startedAtFrame) _startedAtFrame = _engine.FrameCount();
            // All three conditions must hold in the same frame; otherwise they are tried again on
            // the next. Started at frame 300 with LingerFrames 120, the earliest end is frame 420.
            if (_engine.FrameCount() - *_startedAtFrame >= _options.LingerFrames && LingerLineWritten() &&
                !LastGoodBuild::AwaitingStarted()) {
                _exitCode = 0;
                _engine.Quit(0);
            }
            break;
        default:
            break;
    }
}

}  // namespace game::player
