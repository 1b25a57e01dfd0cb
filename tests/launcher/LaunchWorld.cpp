/*
 * Sets up a complete launch inside one folder and lets tests drive it frame by frame. The
 * constructor writes a release, starts the dev server on it, prepares copies of the app's files
 * and points the settings at the server's address before creating the host. Tests then add the
 * launcher, run frames or click retry, and read the results from the log, the view and the server.
 * Platform settings, view, boot outcome and SDK bridge belong to the process, so worlds must not
 * overlap, and constructor and destructor clear what would leak into the next.
 */
#include "tests/launcher/LaunchWorld.h"

#include <fstream>

#include "bridge/PlixSdkBridge.h"
#include "launcher/PlatformSettings.h"
#include "launcher/PrebuiltModules.h"
#include "view/LauncherView.h"

namespace testing_support {

using game::view::LauncherView;

// The fields besides the three package entries are fixed, so launches given different packages
// still agree on the rest.
nlohmann::json VersionAnswer(const std::string& asmCore, const std::string& asmMain,
                             const std::string& asmMetas) {
    return {{"retcode", 0},
            {"platform", 3},
            {"serverVersion", "2.1.0"},
            {"resVersion", 12},
            {"isAuditing", 0},
            {"isPre", 0},
            {"manifest", "manifest-7"},
            {"asmCore", asmCore},
            {"asmMain", asmMain},
            {"asmMetas", asmMetas},
            {"url", "https://game.test/api"},
            {"wss", "wss://game.test/ws"}};
}

// Count comes before value here but after it in the rule: VersionFault(Status, -1, 502) becomes
// {Status, 502, -1, VersionPath}.
tools::devserver::FaultRule VersionFault(tools::devserver::FaultKind kind, int count, std::int64_t value) {
    return {kind, value, count, std::string(tools::devserver::VersionPath)};
}

// Names are compared exactly and the first match wins when a field is repeated.
std::optional<std::string> FieldValue(const tools::devserver::Fields& fields, const std::string& name) {
    for (const auto& [fieldName, value] : fields)
        if (fieldName == name) return value;
    return std::nullopt;
}

std::string DescribePlatformSettings() {
    using game::launcher::PlatformSettings;
    // Keeps an unset setting apart from one set to an empty string.
    const auto text = [](const std::optional<std::string>& value) { return value.value_or("(none)"); };
    return "BuildType=" + std::to_string(PlatformSettings::BuildType) +
           " GameVersion=" + text(PlatformSettings::GameVersion) +
           " ResVersion=" + std::to_string(PlatformSettings::ResVersion) +
           " IsAuditing=" + (PlatformSettings::IsAuditing ? "true" : "false") +
           " IsPre=" + std::to_string(PlatformSettings::IsPre) +
           " Manifest=" + text(PlatformSettings::Manifest) +
           " Platform=" + std::to_string(PlatformSettings::Platform) + " Url=" + text(PlatformSettings::Url) +
           " Wss=" + text(PlatformSettings::Wss);
}

// These are statics, so without the reset a launch would begin with the answer of the launch
// before it.
void ResetPlatformSettings() {
    using game::launcher::PlatformSettings;
    PlatformSettings::BuildType = 0;
    PlatformSettings::GameVersion.reset();
    PlatformSettings::ResVersion = 0;
    PlatformSettings::IsAuditing = false;
    PlatformSettings::IsPre = 0;
    PlatformSettings::Manifest.reset();
    PlatformSettings::Platform = 0;
    PlatformSettings::Url.reset();
    PlatformSettings::Wss.reset();
}

LaunchWorld::LaunchWorld(LaunchWorldOptions options) : _options(std::move(options)) {
    ResetPlatformSettings();
    const auto root = _folder.Path();
    // Must come before the answer is written, as opening a file stream does not create missing
    // folders.
    std::filesystem::create_directories(Release() / "content" / "assemblies");
    WriteVersionAnswer(VersionAnswer());
    // Runs after the default answer, so a test can replace version.json or add packages, and
    // before the server is created.
    if (_options.PrepareRelease) _options.PrepareRelease(Release());

    tools::devserver::DevServerOptions serverOptions;
    serverOptions.ReleaseFolder = Release();
    // The web settings below name this same file as caBundle; the two paths have to stay equal for
    // the client to accept the server's certificate.
    serverOptions.TrustPemPath = root / "ca.pem";
    serverOptions.Faults = _options.Faults;
    serverOptions.ExtraHeaders = _options.ServerHeaders;
    _server = std::make_unique<tools::devserver::DevServer>(serverOptions);

    auto engineOptions = VirtualEngineOptions(root);
    // Passing a folder lets one world start with the preferences another one stored.
    if (!_options.Sandbox.empty()) engineOptions.Paths.SandboxPath = _options.Sandbox;
    engineOptions.App.IsEditor = _options.Editor;
    engineOptions.App.Platform = _options.Platform;
    if (_options.AppVersion) engineOptions.App.Version = *_options.AppVersion;
    if (_options.IdleFrameWait) engineOptions.TargetFrame = *_options.IdleFrameWait;
    if (!_options.DataFolder.empty()) {
        engineOptions.Paths.DataPath = _options.DataFolder;
        std::filesystem::create_directories(_options.DataFolder);
    }
    // Copies, so the hooks never touch the app's own files. Overwriting is allowed because the
    // target may already hold files, for instance in a data folder used by an earlier world.
    std::filesystem::copy(
        LAUNCHER_APP_DIR "/resources", engineOptions.Paths.ResourcesPath,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    // After the copy, which would otherwise overwrite the test's changes; PrepareData below
    // follows its own copy for the same reason.
    if (_options.PrepareResources) _options.PrepareResources(engineOptions.Paths.ResourcesPath);
    std::filesystem::copy(
        LAUNCHER_APP_DIR "/data", engineOptions.Paths.DataPath,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    if (_options.PrepareData) _options.PrepareData(engineOptions.Paths.DataPath);
    // The address is known once the server exists, which is why the server is made before the
    // settings.
    const std::string base = _server->BaseUrl();
    nlohmann::json web = {{"caBundle", (root / "ca.pem").string()}};
    // The test's values win, the bundle included. The merge is shallow, so a nested object
    // replaces the earlier one whole.
    web.update(_options.Web);
    // An empty host means the dev server; LaunchWithOneReport redirects the log host alone this
    // way.
    const auto hostOr = [&](const std::string& host) { return host.empty() ? base : host; };
    engineOptions.SettingsOverride = {{"deployment",
                                       {{"platformHost", hostOr(_options.PlatformHost)},
                                        {"cdnServer", hostOr(_options.CdnServer)},
                                        {"logHost", hostOr(_options.LogHost)}}},
                                      {"web", web}};

    if (_options.Files) engineOptions.Files = _options.Files;
    game::launcher::LauncherHostOptions host;
    // The options are moved from here, so changes to them belong above this line.
    host.Engine = std::move(engineOptions);
    host.Ui.Render.Mode = platform::ui::RenderMode::Offscreen;
    host.ModulesFolder = _options.ModulesFolder.empty() ? std::filesystem::path(LAUNCHER_APP_DIR "/modules")
                                                        : _options.ModulesFolder;
    host.EditorModules = _options.EditorModules;
    host.DebugFolder = root / "debug";
    _host = std::make_unique<game::launcher::LauncherHost>(std::move(host));
}

namespace {

// The SDK bridge lives for the whole test process, but the handlers a Game.Main set on it are
// code of that module, which this world's loader is about to unload: a later Game.Main replacing
// them would run code that is gone. The bridge is made on first use; made here without a Java VM
// it throws once and holds no handlers.
void ClearSdkHandlers() {
    try {
        auto& sdk = game::bridge::PlixSdkBridge::Instance();
        sdk.InitCallback.Clear();
        sdk.LoginSuccessCallback.Clear();
        sdk.LoginFailCallback.Clear();
        sdk.PayCallback.Clear();
        sdk.CheckChatCallback.Clear();
        sdk.LoadAdCallback.Clear();
        sdk.ShowAdCallback.Clear();
        sdk.LogoutCallback.Clear();
    } catch (const std::exception&) {
    }
}

}  // namespace

// The order matters. The view goes while its host still exists, and the handlers are cleared
// before the reset unloads the code they point to. The loader is asked first, so a world that
// never loaded Game.Main leaves the bridge unmade. The server stops last, as the host may have
// requests open until it is gone.
LaunchWorld::~LaunchWorld() {
    LauncherView::Destroy();
    if (_host->Loader().FindLoaded("Game.Main") != nullptr) ClearSdkHandlers();
    _host.reset();
    _server->Stop();
}

std::filesystem::path LaunchWorld::Sandbox() const { return _host->Engine().Paths().SandboxPath; }

// The launcher does nothing visible until a frame runs its start hook.
game::launcher::GameLauncher& LaunchWorld::AddLauncher() {
    return Engine().CreateObject("Launcher").AddComponent<game::launcher::GameLauncher>();
}

game::launcher::BootOutcome LaunchWorld::RunUntilBootEnds(std::uint64_t maxFrames) {
    using game::launcher::BootOutcome;
    using game::launcher::GameLauncher;
    Engine().RunFrame();  // the start hook: the outcome of an earlier launch in this process is replaced
    // Running out of frames is not reported here; the caller sees it because the returned outcome
    // is neither Started nor Failed.
    Engine().RunUntil(
        [] {
            return GameLauncher::Outcome() == BootOutcome::Started ||
                   GameLauncher::Outcome() == BootOutcome::Failed;
        },
        maxFrames);
    // One more frame runs the destroys of the frame in which the boot ended.
    Engine().RunFrame();
    return GameLauncher::Outcome();
}

std::vector<std::string> LaunchWorld::Lines() { return LogLines(Engine()); }

std::vector<std::string> LaunchWorld::Lines(platform::engine::LogLevel level) {
    std::vector<std::string> lines;
    for (const auto& entry : Engine().GetLog().Captured())
        if (entry.Level == level) lines.push_back(entry.Text);
    return lines;
}

// Nothing is returned when there is no view, which differs from a view with an empty message.
std::optional<std::string> LaunchWorld::StatusLine() const {
    auto* view = LauncherView::Instance();
    if (!view) return std::nullopt;
    return view->txtMessage->Text();
}

bool LaunchWorld::IsRetryPanelShown() const {
    auto* view = LauncherView::Instance();
    return view && view->retryPanel->IsShown();
}

// Clicks the middle of the button, so the press takes the same way as a user's: a button at X 100
// with width 60 is hit at 130. The view must exist, and a hidden panel would not be expected to
// receive the click.
void LaunchWorld::PressRetry() {
    const auto rect = LauncherView::Instance()->btnRetry->PanelRect();
    Ui().Click(rect.X + rect.Width / 2, rect.Y + rect.Height / 2);
}

void LaunchWorld::WriteVersionAnswer(const nlohmann::json& answer) {
    // The temporary stream is closed when the statement ends, so the file is complete on return.
    std::ofstream(Release() / "version.json") << answer.dump();
}

// Failed tries count as well: against a refusing server the first panel comes after four.
std::size_t LaunchWorld::VersionRequestCount() const {
    return _server->RequestCount(tools::devserver::VersionPath);
}

// A report without a message gives an empty entry, so the result has as many elements as there
// were reports.
std::vector<std::string> LaunchWorld::ReportMessages() const {
    std::vector<std::string> messages;
    for (const auto& report : _server->Reports())
        messages.push_back(FieldValue(report.Query, "message").value_or(""));
    return messages;
}

}  // namespace testing_support
