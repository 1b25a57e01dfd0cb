// The launcher's three ways to drive the launch screen.
#include "launcher/GameLauncher.h"
#include "view/LauncherView.h"

namespace game::launcher {

void GameLauncher::SetMessage(const std::string& message) { LauncherView::Instance()->SetMessage(message); }

void GameLauncher::HideLoading() { SetMessage(""); }

platform::tasks::Task<void> GameLauncher::Retry() {
    HideLoading();
    return LauncherView::Instance()->Retry();
}

}  // namespace game::launcher
