// The boot, start hook to the game's entry, as one sequence: Init, the launch screen, the version
// check, then on a device the code package pipeline (metadata supplement, Game.Core, Game.Main) and
// in the editor the module by name, and the entry.
#include "launcher/GameLauncher.h"

#include <fmt/format.h>

#include <stdexcept>

#include "launcher/AppSettings.h"
#include "platform/codeloader/CodeLoader.h"
#include "platform/engine/Engine.h"
#include "view/LauncherView.h"

namespace game::launcher {

namespace {
constexpr const char* EntryModule = "Game.Main";
constexpr const char* EntryType = "Game.Main.GameMain";
constexpr const char* EntryMethod = "StartGame";
}  // namespace

std::string GameLauncher::CdnServer() const { return AppSettingsOf(GetEngine()).Deployment.CdnServer; }

std::string GameLauncher::PlatformUrl() const {
    return AppSettingsOf(GetEngine()).Deployment.PlatformHost + "/prd/platform/version/getVersion";
}

void GameLauncher::Start() {
    _outcome = BootOutcome::Running;
    try {
        Init();
        view::LauncherView::Create(GetEngine());
        if (AppSettingsOf(GetEngine()).LaunchScreen.ProgressFollowsDownload)
            _screenProgress.emplace(DownloadProgress::Launch());
    } catch (...) {
        _outcome = BootOutcome::Failed;
        throw;
    }
    // Runs synchronously up to its first pending wait (the version request) and goes on by itself.
    StartTask(RunBoot());
}

platform::tasks::Task<void> GameLauncher::RunBoot() {
    try {
        co_await StartAsync();
    } catch (...) {
        _outcome = BootOutcome::Failed;
        throw;  // on to the unobserved-failure handler
    }
    _outcome = BootOutcome::Started;
}

void GameLauncher::Init() {
    auto& engine = GetEngine();
    {
        auto buildMark = engine.GetResources().ReadBytes(BuildMarkFileName);
        if (buildMark.empty()) throw std::out_of_range("the build mark is empty");
        _buildType = buildMark[0];
    }  // the resource is released here
    if (engine.App().IsEditor) return;
    engine.GetLog().SetStackTrace(platform::engine::LogLevel::Info, platform::engine::StackTraceMode::None);
    _sandboxPath = engine.Paths().SandboxPath.string();
    // The folder holds only caches: a launch without it fetches everything and goes on.
    try {
        engine.Files().CreateDirectories(*_sandboxPath);
    } catch (const std::exception& e) {
        engine.GetLog().Warning(
            fmt::format("cannot create the sandbox folder {0}: {1}", *_sandboxPath, e.what()));
    }
}

platform::tasks::Task<void> GameLauncher::StartAsync() {
    co_await InitVersionAsync();
    if (GetEngine().App().IsEditor) {
        LoadAssembly();
        co_return;
    }
    co_await LoadAssemblyAsync();
}

// The code package pipeline. Each step leaves both work buffers empty; they are released here
// whatever the outcome.
platform::tasks::Task<void> GameLauncher::LoadAssemblyAsync() {
    _inputStream = std::make_unique<platform::engine::MemoryStream>();
    _outputStream = std::make_unique<platform::engine::MemoryStream>();
    std::exception_ptr failure;
    try {
        ChooseBuild();
        co_await LoadMetadataForAOTAssembly();
        co_await LoadAssemblyAsync("Game.Core", _asmCore);
        auto* gameMain = co_await LoadAssemblyAsync("Game.Main", _asmMain);
        HideLoading();
        StartGame(*gameMain);
    } catch (...) {
        failure = std::current_exception();
    }
    _inputStream.reset();
    _outputStream.reset();
    if (failure) std::rethrow_exception(failure);
}

void GameLauncher::LoadAssembly() {
    auto& loader = GetEngine().GetService<platform::codeloader::CodeLoader>();
    StartGame(loader.LoadByName(EntryModule));
}

void GameLauncher::StartGame(platform::codeloader::CodeModule& module) {
    auto& entry = module.FindType(EntryType).FindMethod(EntryMethod);
    ReachEntry();
    entry.Invoke();
    EntryReturned();
    GetEngine().Destroy(Object());
}

}  // namespace game::launcher
