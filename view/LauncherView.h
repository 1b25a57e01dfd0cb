// LauncherView: the launch screen, from the launcher's start until the game's code removes it.
//
// The screen is one scene object instantiated from the panel resource "LauncherPanel": a
// background picture, the publication notice, a progress bar, the status line, a retry panel
// and the login, age-tips, service, version and privacy controls. The view gives the controls no
// behaviour of its own beyond the retry button; it binds them once (by child index) and exposes
// them as public members for the game's code, which takes over after the launcher.
//
// Lifetime: Create makes the screen and publishes it as Instance(); Destroy removes it. The view
// owns its panel object, and every control pointer below points into that object's element tree,
// so they are valid exactly while Instance() is this view. The panel object is kept across scene
// loads: the screen stays until Destroy, whatever scene the game loads.
//
// Main thread only: the controls, the click handler and the retry signal are all touched on the
// frame loop.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/tasks/CompletionSource.h"
#include "platform/tasks/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Component.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ProgressBar.h"
#include "platform/ui/TextField.h"

namespace game::view {

class LauncherView {
    // The font drawn with when the toolkit has no default font.
    static constexpr const char* MinFontName = "SourceHanSansCN-Min";

public:
    // The current launch screen, or null.
    static LauncherView* Instance() noexcept { return _instance.get(); }

    platform::ui::Image* imgBg = nullptr;
    platform::ui::TextField* txtDesc = nullptr;
    platform::ui::ProgressBar* progress = nullptr;
    platform::ui::TextField* txtMessage = nullptr;
    platform::ui::Group* groupLoading = nullptr;
    platform::ui::DropDown* txtServerId = nullptr;
    platform::ui::TextInput* txtAccount = nullptr;
    platform::ui::Button* btnStart = nullptr;
    platform::ui::Group* groupLogin = nullptr;
    platform::ui::Button* btnAgeTips = nullptr;
    platform::ui::Button* btnService = nullptr;
    platform::ui::TextField* txtVersion = nullptr;
    platform::ui::Component* retryPanel = nullptr;
    platform::ui::Component* privacyPanel = nullptr;
    platform::ui::Button* btnRetry = nullptr;
    platform::ui::Button* btnUser = nullptr;
    platform::ui::Button* btnPrivacy = nullptr;
    platform::ui::Button* btnAgree = nullptr;
    platform::ui::Button* btnReject = nullptr;

    // Builds the launch screen on `engine` and its UI toolkit and publishes it. On
    // success Instance() is the new screen (a screen shown before is removed); on failure
    // (a missing panel resource, no panel component, a child index beyond its list, a child of
    // another kind, no LaunchNotice among the engine's services) throws, leaves Instance() as it was and
    // leaves no half-built panel object behind.
    static void Create(platform::engine::Engine& engine);
    // Removes the current launch screen with all its controls, if any; Instance() is null after.
    static void Destroy();

    // Sets the status line.
    void SetMessage(const std::string& msg);
    // Shows the retry panel; the task completes on the frame loop after the player presses
    // the retry button. A later Retry replaces the signal of an earlier one.
    platform::tasks::Task<void> Retry();
    // Has no effect.
    void ChangeBg();

    LauncherView(const LauncherView&) = delete;
    LauncherView& operator=(const LauncherView&) = delete;
    ~LauncherView() = default;

private:
    LauncherView() = default;

    void InitUI(platform::ui::Component& ui, platform::engine::GameObject& panelObject);
    void BindControls(platform::ui::Component& ui);
    void FillNotice();
    void OnRetry();

    static std::unique_ptr<LauncherView> _instance;

    platform::engine::GameObject* _panelObject = nullptr;
    std::optional<platform::tasks::CompletionSource<void>> _tcs;
};

}  // namespace game::view
