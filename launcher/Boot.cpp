// The boot, start hook to the game's entry, as one sequence: Init, the launch screen, the version
// check, then on a device the code package pipeline (metadata supplement, Game.Core, Game.Main) and
// in the editor the module by name, and the entry.
#include "launcher/GameLauncher.h"

#include <fmt/format.h>

#include <stdexcept>

#include "launcher/AppSettings.h"
#include "launcher/CacheWrites.h"
#include "launcher/LaunchScreenProgress.h"
#include "launcher/OutcomeReporter.h"
#include "launcher/ReleaseGuards.h"
#include "platform/codeloader/CodeLoader.h"
#include "platform/engine/Engine.h"
#include "view/LauncherView.h"

namespace game::launcher {

namespace {
constexpr const char* EntryModule = "Game.Main";
constexpr const char* EntryType = "Game.Main.GameMain";
constexpr const char* EntryMethod = "StartGame";

}  // namespace

void GameLauncher::Start() {
    _record = LaunchRecord{};
    _record.Outcome = BootOutcome::Running;
    _record.StartedAt = GetEngine().Time();
    bool progressFollowsDownload = false;
    try {
        Init();
        NoteReportStart();
        view::LauncherView::Create(GetEngine());
        progressFollowsDownload = AppSettingsOf(GetEngine()).LaunchScreen.ProgressFollowsDownload;
    } catch (...) {
        EndFailed(std::current_exception());
        throw;
    }
    // Runs synchronously up to its first pending wait (the version request) and goes on by itself.
    StartTask(RunBoot(progressFollowsDownload));
}

platform::tasks::Task<void> GameLauncher::RunBoot(bool progressFollowsDownload) {
    std::optional<LaunchScreenProgress> screenProgress;
    if (progressFollowsDownload) screenProgress.emplace(DownloadProgress::Launch());
    try {
        co_await StartAsync();
    } catch (...) {
        EndFailed(std::current_exception());
        throw;  // on to the unobserved-failure handler
    }
    _record.Outcome = BootOutcome::Started;
}

void GameLauncher::EndFailed(std::exception_ptr failure) noexcept {
    _record.Outcome = BootOutcome::Failed;
    try {
        _record.NoteCause(FailureText(failure));
    } catch (...) {
        // Without memory for the text the record keeps what it had.
    }
    ReportOutcome(
        _record.Report.Cause == view::CauseSignatureRefused ? view::OutcomeRefused : view::OutcomeFailed,
        false);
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

// The code package pipeline owns the two work buffers: made here, released here whatever the
// outcome, and each step leaves both empty.
platform::tasks::Task<void> GameLauncher::LoadAssemblyAsync() {
    _inputStream = std::make_unique<platform::engine::MemoryStream>();
    _outputStream = std::make_unique<platform::engine::MemoryStream>();
    std::exception_ptr failure;
    try {
        if (!_plan) throw std::logic_error("[LoadAssemblyAsync] the version check has not run");
        const BuildIdentity answered = _plan->Build;
        Adopt(ChooseBuild(std::move(*_plan), GetEngine(), [this](std::string_view line) { LogError(line); }));
        if (_plan->Build != answered) _record.NoteCauseKind(view::CauseFallback);
        const auto pipelineStarted = GetEngine().Time();
        _record.Report.DownloadMs = 0;
        try {
            co_await LoadMetadataForAOTAssembly();
            co_await LoadAssemblyAsync("Game.Core", _asmCore);
            auto* gameMain = co_await LoadAssemblyAsync("Game.Main", _asmMain);
            _record.Report.LoadMs = MillisecondsSince(pipelineStarted) - _record.Report.DownloadMs;
            HideLoading();
            StartGame(*gameMain, _plan->Build != answered);
        } catch (...) {
            // Past the ladders, a failure of the pipeline is its unpacking or loading.
            _record.NoteCauseKind(view::CauseLoadFailed);
            throw;
        }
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

void GameLauncher::StartGame(platform::codeloader::CodeModule& module) { StartGame(module, false); }

void GameLauncher::StartGame(platform::codeloader::CodeModule& module, bool fellBack) {
    auto& entry = module.FindType(EntryType).FindMethod(EntryMethod);
    const LaunchPlan plan = _plan.value_or(LaunchPlan{});
    ReachEntry(plan, GetEngine());
    _record.Report.EntryMs = MillisecondsSince(_record.StartedAt);
    entry.Invoke();
    EntryReturned(plan, GetEngine());
    // After the entry: the report never delays the game.
    ReportOutcome(fellBack ? view::OutcomeFallback : view::OutcomeEntry, false);
    // The launch's cache is complete before the launcher goes; the entry never waited for it.
    if (auto* writes = Writes()) writes->Finish();
    GetEngine().Destroy(Object());
}

void GameLauncher::NoteReportStart() {
    _record.Report.Launch = OutcomeReporter::NewLaunchId();
    _record.Report.BuildType = _buildType;
    _record.Report.GameVersion = GetEngine().App().Version;
    // The channel as the device asks for it: the build type and isPre that choose its answer.
    _record.Report.Channel = std::to_string(_buildType) + (IsPre(_buildType) == "1" ? ".pre" : "");
    _record.Sampled = OutcomeReporter::Draw(AppSettingsOf(GetEngine()).OutcomeReports);
}

}  // namespace game::launcher
