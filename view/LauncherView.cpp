/*
 * Builds the launch screen from its panel resource, binds its controls by position, fills in the
 * notice and publishes the result as the single current view. Create does all the work that can
 * fail on a view not yet published, so an error leaves the earlier screen in place. Afterwards the
 * view mainly serves the retry exchange: Retry shows the panel and hands out a task, and the
 * button's click hides the panel and completes that task.
 */
#include "view/LauncherView.h"

#include <chrono>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/ui/Panel.h"
#include "platform/ui/UiConfig.h"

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
// The member of the app's settings with the four values of the publication notice.
constexpr const char* NoticeSetting = "notice";
// FillNotice and NoticeKeys share this list, so the names reported to callers are the ones the
// screen reads. Each name is both a settings member and a variable in the text of txtDesc.
constexpr platform::json::SettingKey NoticeVariables[] = {
    {"val"},
    {"val2"},
    {"val3"},
    {"val4"},
};
// The bar runs on this fixed time and does not measure any loading.
constexpr std::chrono::seconds ProgressDuration{3};

// Throws when the notice object or the text is missing or of another type; an empty string is
// accepted.
std::string NoticeValue(const nlohmann::json& settings, const std::string& name) {
    const auto notice = settings.find(NoticeSetting);
    if (notice == settings.end() || !notice->is_object())
        throw std::runtime_error("the app's settings have no \"notice\" object for the launch screen");
    const auto value = notice->find(name);
    if (value == notice->end() || !value->is_string())
        throw std::runtime_error("the app's settings lack the notice text \"" + name + "\"");
    return value->get<std::string>();
}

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

void LauncherView::Create() {
    // Set before the panel is instantiated, and only when no default exists, so a font chosen
    // earlier is kept.
    if (platform::ui::UiConfig::DefaultFont().empty()) platform::ui::UiConfig::SetDefaultFont(MinFontName);
    Engine& engine = Engine::Current();
    GameObject& panelObject = engine.GetResources().Instantiate(engine, PanelResource);
    // From here until Release, any throw destroys the new panel object.
    PanelObjectGuard guard(panelObject);
    auto* panel = panelObject.GetComponent<platform::ui::Panel>();
    if (panel == nullptr) {
        throw std::runtime_error(std::string("the resource \"") + PanelResource +
                                 "\" has no UI panel component");
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<LauncherView> view(new LauncherView());
    view->InitUI(panel->Root(), panelObject);
    guard.Release();
    panelObject.KeepAcrossSceneLoads();
    // Only a fully bound screen replaces one shown before.
    if (_instance) engine.Destroy(*_instance->_panelObject);
    // The old view is freed only now, because the line above still needs its _panelObject.
    _instance = std::move(view);
}

void LauncherView::Destroy() {
    if (!_instance) return;
    // The panel object goes first, since the pointer to it lives in the view that reset deletes.
    _instance->_panelObject->GetEngine().Destroy(*_instance->_panelObject);
    _instance.reset();
}

void LauncherView::InitUI(Component& ui, GameObject& panelObject) {
    // Set first because FillNotice reaches the settings through it; the controls must likewise be
    // bound before they are filled.
    _panelObject = &panelObject;
    BindControls(ui);
    FillNotice();
    // Gives the tween its starting point, so the bar runs from 0 to 100.
    progress->SetValue(0);
    progress->TweenValue(100, ProgressDuration);
    // Capturing this stays valid when Create moves the unique_ptr, as the view itself does not
    // move.
    btnRetry->SetClickHandler([this] { OnRetry(); });
}

// The numbers are child positions in the panel resource, so reordering its children means changing
// them here. Positions left out, such as 1 and 3, are not bound.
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
    // These positions count within the retry and privacy panels, which must therefore be bound
    // first.
    btnRetry = &retryPanel->ChildAs<Button>(4);
    btnUser = &privacyPanel->ChildAs<Button>(6);
    btnPrivacy = &privacyPanel->ChildAs<Button>(7);
    btnAgree = &privacyPanel->ChildAs<Button>(8);
    btnReject = &privacyPanel->ChildAs<Button>(9);
}

void LauncherView::FillNotice() {
    const nlohmann::json& settings = _panelObject->GetEngine().Settings();
    for (const auto& key : NoticeVariables) {
        const std::string name(key.Name);
        txtDesc->SetVar(name, NoticeValue(settings, name));
    }
    // One flush after the loop covers all four variables.
    txtDesc->FlushVars();
}

std::span<const platform::json::SettingKey> LauncherView::NoticeKeys() noexcept { return NoticeVariables; }

void LauncherView::SetMessage(const std::string& msg) { txtMessage->SetText(msg); }

platform::tasks::Task<void> LauncherView::Retry() {
    retryPanel->SetVisible(true);
    // A completed source cannot signal again, so each call makes a new one.
    _tcs.emplace();
    return _tcs->Task();
}

void LauncherView::ChangeBg() {}

void LauncherView::OnRetry() {
    // Hidden before the signal, so that if the waiting code resumes at once and calls Retry again,
    // this press does not hide the newly shown panel.
    retryPanel->SetVisible(false);
    // A click with no Retry pending, or a second click after completion, signals nothing.
    if (_tcs && !_tcs->IsDone()) _tcs->TrySetResult();
}

}  // namespace game::view
