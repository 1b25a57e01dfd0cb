// GameLauncher: the component that owns the launch, from the start hook to the game's entry.
//
// The app's first scene holds one scene object carrying this component. Its start hook reads
// the build mark, prepares the sandbox folder, shows the launch screen and starts the boot task
// without awaiting it. The boot task runs the version check, brings in the game's code modules
// (on a device through the code package pipeline, in the editor by name), calls the static entry
// Game.Main.GameMain.StartGame and destroys the launcher's own scene object. A failure escaping
// the boot task goes to the unobserved-failure handler (the engine's log); the launcher's object
// and the launch screen then stay as they are. A restart at the end of a retry ladder ends the
// process, and the next launch begins at the start hook again.
//
// The class is the launch's facade: it keeps the members game code and tools know it by, and
// each of them forwards to one step, handing it what the launch has decided so far. The version
// check makes the launch's plan (LaunchPlan.h), the fallback's choice fixes it, and the package
// steps and the entry read it; the launcher's own fields are the ones the launch is known by plus
// that plan. Where the steps live:
//   Boot.cpp                the start hook, Init, the boot task and the code package pipeline,
//                           in the order they run
//   VersionCheck.h          the version request and the plan made from its answer
//   ReleaseGuards.h         the last-good fallback's choice of the build, the marks around the entry
//   MetadataSupplement.cpp  the shipped metadata package offered to the code loader, through its
//                           verified sandbox copy (MetadataCopy.h)
//   PackageFetch.h          one code package: cache file or download, unpacked, loaded
//   PackageDownload.h       a download hashed and kept as it arrives, continued after a cut
//   RetryLadder.h           the failure policy both network operations run their attempts on
//   LaunchRecord.h          what the boot came to and its first cause, for the player to tell
//   SandboxCache.h          reading, writing and cleaning cache files so that a launch survives
//   LaunchLog.cpp           error lines and remote reports; LaunchScreen.cpp the status line
//   LaunchScreenProgress.h  the bar following the download bytes, when the settings ask
//   AppSettings.h           the app's settings, read and checked once at start; each step reads
//                           what it needs through AppSettingsOf(GetEngine())
//
// Only one GameLauncher exists, and only one network operation that uses _retryTimes runs at a
// time, because the boot awaits each step before the next. Everything runs on the main thread;
// awaited work resumes on the frame loop. The boot task is owned by the component: destroying the
// launcher's object while the boot waits abandons the boot.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "launcher/LaunchPlan.h"
#include "launcher/LaunchRecord.h"
#include "launcher/PackageFetch.h"
#include "launcher/RetryLadder.h"
#include "launcher/VersionCheck.h"
#include "platform/engine/Component.h"
#include "platform/engine/MemoryStream.h"
#include "platform/tasks/Task.h"
#include "view/PooledBuffer.h"

namespace platform::codeloader {
class CodeModule;
}
namespace platform::web {
class WebRequestException;
}

namespace game::launcher {

class CacheWrites;
class DownloadProgress;

class GameLauncher : public platform::engine::Component {
public:
    using FormFields = VersionFields;

    // Base address of the content server ("https://host", a deployment setting of the app's
    // settings this launcher's engine was given).
    std::string CdnServer() const;
    static constexpr const char* BuildMarkFileName = "build_mark";
    // Address of the version service: the deployment's host and "/prd/platform/version/getVersion".
    std::string PlatformUrl() const;

    // The start hook: Init, the launch screen, then the boot task without awaiting it.
    void Start() override;

    // Started once the game's entry has returned, Failed when the start hook or the boot task
    // let a failure escape.
    static BootOutcome Outcome() noexcept { return _record.Outcome; }
    // What this process's boot came to so far, its first cause among it (LaunchRecord.h).
    static const LaunchRecord& Record() noexcept { return _record; }

    // For game code: the build of this launch has started well, before the frames the
    // last-good fallback waits for have passed. Does nothing when the fallback is off or the
    // build was already confirmed.
    static void ConfirmStarted() noexcept;

    // Boot.
    void Init();
    platform::tasks::Task<void> StartAsync();
    void LoadAssembly();
    void StartGame(platform::codeloader::CodeModule& module);

    // Launch settings.
    static std::string IsPre(std::uint8_t buildType);
    // The stored preference of this launcher's engine.
    std::string GetPrefValue(const std::string& key, const std::string& defaultValue) const;

    // Version check.
    platform::tasks::Task<void> InitVersionAsync();
    platform::tasks::Task<std::string> GetVersionAsync(FormFields fields);

    // Restart of the app's process, once the cache writes of this launch have ended; returns only
    // when a step failed (logged).
    void Restart();

    // Code packages.
    platform::tasks::Task<platform::codeloader::CodeModule*> LoadAssemblyAsync(std::string assembly,
                                                                               std::string hash);
    // The package at `url`, verified against `hash`, downloaded in memory.
    platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> GetDataAsync(std::string url,
                                                                                 std::string hash);
    // How far the launch's package downloads have got, per module and in all, for game code and
    // the launch screen to observe (DownloadProgress.h); main thread.
    static DownloadProgress& Progress() noexcept;
    // Deletes every file in `path` whose name matches `pattern` ("*" any run of characters).
    void DeleteFiles(const std::string& path, const std::string& pattern) const;
    static std::int32_t ReadSize(platform::engine::MemoryStream& stream);
    void Decompress();
    platform::tasks::Task<void> LoadMetadataForAOTAssembly();
    platform::tasks::Task<void> LoadAssemblyAsync();
    std::string GetMd5(std::span<const std::uint8_t> bytes);
    static std::string ToHex(std::span<const std::uint8_t> bytes);
    static char GetHexValue(int i);

private:
    friend struct GameLauncherAccess;

    // Launch screen.
    static void SetMessage(const std::string& message);
    static void HideLoading();
    static platform::tasks::Task<void> Retry();
    // The launch screen and the restart, as the retry ladders reach them.
    RetryLadder::Screen LadderScreen();

    // Launch log and remote error report.
#ifdef ENV_DEV
    void LogDebug(const std::string& message) const;
#endif
    // Composite formatting: "{0}", "{1}" ... take the arguments by index.
    template <typename... Args>
    void LogErrorFormat(fmt::format_string<Args...> format, Args&&... args) {
        view::PooledBuffer line;
        fmt::format_to(std::back_inserter(line.Get()), format, std::forward<Args>(args)...);
        LogError(std::string_view(line.Get().data(), line.Get().size()));
    }
    // Writes the line at error level, then starts SendLog with it without waiting.
    void LogError(std::string_view line);
    void LogWebRequestException(const std::string& method, const std::string& url,
                                const platform::web::WebRequestException& e);
    platform::tasks::Task<void> SendLog(std::string msg);

    // Marks the boot failed, `failure` its cause unless an earlier one is known.
    void EndFailed(std::exception_ptr failure) noexcept;
    // The launch's outcome report (OutcomeReporter.h), once per launch, with the record's values
    // and `outcome`: queued and, unless `restarting`, delivered in the background. A launch ended
    // otherwise after it was reported only starts the delivery of the queue.
    void ReportOutcome(std::string_view outcome, bool restarting) noexcept;
    // The entry, as StartGame; `fellBack` when the build is the last good one, not the answer's.
    void StartGame(platform::codeloader::CodeModule& module, bool fellBack);
    // The record's values known at the start hook: the report's launch id, build type, app
    // version and channel, and whether the sampling rate reports this launch.
    void NoteReportStart();
    // Milliseconds of the engine's clock since `from` (a value of its Time()).
    std::int64_t MillisecondsSince(std::chrono::microseconds from) const noexcept;
    // The boot task; the bar follows the download bytes for as long as it runs when asked to.
    platform::tasks::Task<void> RunBoot(bool progressFollowsDownload);

    // The version request on a ladder of this launcher (VersionCheck.h): what GetVersionAsync
    // answers, with the release its statement vouches for.
    platform::tasks::Task<std::optional<VersionAnswer>> RequestVersionAsync(FormFields fields,
                                                                            SigningSettings signing);
    // A retry ladder on _retryTimes that reaches the launch screen and logs through this launcher.
    RetryLadder Ladder();
    // The host's cache writes (CacheWrites.h), through which this launch's cache files are written
    // off its path; null without them, and the files are written where they are made.
    CacheWrites* Writes() const noexcept;
    // The package step with what the plan decided so far.
    PackageFetch Fetch();
    // Takes `plan` as the launch's, and its build as _asmCore, _asmMain and _asmMetas.
    void Adopt(LaunchPlan plan);

    static inline LaunchRecord _record;

    std::unique_ptr<platform::engine::MemoryStream> _inputStream;
    std::unique_ptr<platform::engine::MemoryStream> _outputStream;
    std::optional<std::string> _sandboxPath;
    std::string _asmCore;
    std::string _asmMain;
    std::string _asmMetas;
    std::uint8_t _buildType = 0;
    std::string _gameVersion;
    std::optional<std::string> _lastCode;
    std::optional<std::string> _lastUid;
    std::int32_t _retryTimes = 0;
    // Set by the version check; fixed once the pipeline has chosen the build.
    std::optional<LaunchPlan> _plan;
};

}  // namespace game::launcher
