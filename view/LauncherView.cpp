/*
 * Builds the launch screen from a panel resource, binds its controls by child index and keeps the
 * one current view in a static pointer. Create prepares the new view completely before touching
 * the old one, so a throw during binding leaves the shown screen in place. Retry and the retry
 * button's handler work as a pair through a shared completion source: one shows the panel and
 * hands out a task, the other hides it and completes that task.
 */
#include "view/LauncherView.h"

#include <chrono>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/ui/Panel.h"
#include "platform/ui/UiConfig.h"
#include "view/LaunchNotice.h"

namespace game::view {

namespace {

using platform::engine::Engine;
using platform::engine::GameObject;
using platform::ui::Button;
using platform::ui::Component;
using platform::ui::DropDown;
using platform::ui::Group;
using platform::ui::Image;
using platform::ui::ProgressBar;
using platform::ui::TextField;
using platform::ui::TextInput;

constexpr const char* PanelResource = "LauncherPanel";
constexpr std::chrono::seconds ProgressDuration{3};

// Destroys the panel object unless the view took it over.
class PanelObjectGuard {
public:
    explicit PanelObjectGuard(GameObject& object) : _object(&object) {}
    PanelObjectGuard(const PanelObjectGuard&) = delete;
    PanelObjectGuard& operator=(const PanelObjectGuard&) = delete;
    ~PanelObjectGuard() {
        if (_object != nullptr) _object->GetEngine().Destroy(*_object);
    }
    void Release() noexcept { _object = nullptr; }

private:
    GameObject* _object;
};

}  // namespace

std::unique_ptr<LauncherView> LauncherView::_instance;

void LauncherView::Create(Engine& engine) {
    if (platform::ui::UiConfig::DefaultFont().empty()) platform::ui::UiConfig::SetDefaultFont(MinFontName);
    GameObject& panelObject = engine.GetResources().Instantiate(engine, PanelResource);
    // From here until Release, a throw destroys the new panel object during unwinding, whether the
    // component is absent or a control fails to bind.
    PanelObjectGuard guard(panelObject);
    auto* panel = panelObject.GetComponent<platform::ui::Panel>();
    if (panel == nullptr) {
        throw std::runtime_error(std::string("the resource \"") + PanelResource +
                                 "\" has no UI panel component");
    }
    std::unique_ptr<LauncherView> view(new LauncherView());
    view->InitUI(panel->Root(), panelObject);
    guard.Release();
    panelObject.KeepAcrossSceneLoads();
    // Only a fully bound screen replaces one shown before.
    if (_instance) engine.Destroy(*_instance->_panelObject);
    _instance = std::move(view);
}

void LauncherView::Destroy() {
    if (!_instance) return;
    // The view's destructor is defaulted and does not destroy the panel, so that happens here,
    // while the view still holds the pointer to it.
    _instance->_panelObject->GetEngine().Destroy(*_instance->_panelObject);
    _instance.reset();
}

void LauncherView::InitUI(Component& ui, GameObject& panelObject) {
    // Must come first: FillNotice reaches the engine through this pointer.
    _panelObject = &panelObject;
    BindControls(ui);
    FillNotice();
    progress->SetValue(0);
    // The bar runs from 0 to 100 on time alone; no loading step drives it here.
    progress->TweenValue(100, ProgressDuration);
    // Capturing this stays valid when Create moves the unique_ptr into _instance, since the view
    // itself keeps its heap address.
    btnRetry->SetClickHandler([this] { OnRetry(); });
}

void LauncherView::BindControls(Component& ui) {
    imgBg = &ui.ChildAs<Image>(0);
    txtDesc = &ui.ChildAs<TextField>(2);
    progress = &ui.ChildAs<ProgressBar>(4);
    txtMessage = &ui.ChildAs<TextField>(5);
    groupLoading = &ui.ChildAs<Group>(7);
    txtServerId = &ui.ChildAs<DropDown>(9);
    txtAccount = &ui.ChildAs<TextInput>(10);
    btnStart = &ui.ChildAs<Button>(11);
    groupLogin = &ui.ChildAs<Group>(12);
    btnAgeTips = &ui.ChildAs<Button>(13);
    btnService = &ui.ChildAs<Button>(14);
    txtVersion = &ui.ChildAs<TextField>(15);
    retryPanel = &ui.ChildAs<Component>(16);
    privacyPanel = &ui.ChildAs<Component>(17);
    // From here the indices count within the sub-panel, not the root: child 4 of retryPanel is the
    // retry button, while child 4 of the root is the progress bar.
    btnRetry = &retryPanel->ChildAs<Button>(4);
    btnUser = &privacyPanel->ChildAs<Button>(6);
    btnPrivacy = &privacyPanel->ChildAs<Button>(7);
    btnAgree = &privacyPanel->ChildAs<Button>(8);
    btnReject = &privacyPanel->ChildAs<Button>(9);
}

void LauncherView::FillNotice() {
    const auto& notice = _panelObject->GetEngine().GetService<LaunchNotice>();
    for (const auto& [name, text] : notice.Variables) txtDesc->SetVar(name, text);
    txtDesc->FlushVars();
}

void LauncherView::SetMessage(const std::string& msg) { txtMessage->SetText(msg); }

platform::tasks::Task<void> LauncherView::Retry() {
    retryPanel->SetVisible(true);
    _tcs.emplace();
    return _tcs->Task();
}

void LauncherView::ChangeBg() {}

void LauncherView::OnRetry() {
    retryPanel->SetVisible(false);
    // A press before any Retry call finds no source, and a second press finds it done; both just
    // hide the panel.
    if (_tcs && !_tcs->IsDone()) _tcs->TrySetResult();
}

}  // namespace game::view
