// The launcher's three ways to drive the launch screen, and the retry ladders' view of it.
#include "launcher/GameLauncher.h"
#include "view/LauncherView.h"

namespace game::launcher {

void GameLauncher::SetMessage(const std::string& message) {
    view::LauncherView::Instance()->SetMessage(message);
}

void GameLauncher::HideLoading() { SetMessage(""); }

platform::tasks::Task<void> GameLauncher::Retry() {
    HideLoading();
    return view::LauncherView::Instance()->Retry();
}

RetryLadder::Screen GameLauncher::LadderScreen() {
    return {&GameLauncher::SetMessage, &GameLauncher::Retry, [this] { Restart(); }};
}

}  // namespace game::launcher
