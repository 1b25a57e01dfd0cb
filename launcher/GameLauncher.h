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
// each of them forwards to one step. Where the steps live:
//   Boot.cpp                the start hook, Init, the boot task and the code package pipeline,
//                           in the order they run
//   VersionCheck.cpp        the version request and the publication of its answer
//   MetadataSupplement.cpp  the shipped metadata package through its verified sandbox copy
//   PackageFetch.cpp        one code package: cache file or download, unpacked, loaded
//   PackageDownload.h       a download hashed and kept as it arrives, continued after a cut
//   RetryLadder.h           the failure policy both network operations climb
//   ReleaseGuards.cpp       the signed release check and the last-good fallback around the entry
//   SandboxCache.h          reading, writing and cleaning cache files so that a launch survives
//   LaunchLog.cpp           error lines and remote reports; LaunchScreen.cpp the status line
//   LaunchScreenProgress.h  the bar following the download bytes, when the settings ask
//   AppSettings.h           the start-up check of the app's settings
//
// Only one GameLauncher exists, and only one network operation that uses _retryTimes runs at a
// time, because the boot awaits each step before the next. Everything runs on the main thread;
// awaited work resumes on the frame loop. The boot task is owned by the component: destroying the
// launcher's object while the boot waits abandons the boot.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "launcher/LastGoodBuild.h"
#include "launcher/LaunchScreenProgress.h"
#include "launcher/ReleaseSignature.h"
#include "launcher/RetryLadder.h"
#include "launcher/SandboxCache.h"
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

class DownloadProgress;
class PackageDownload;

// Where the boot of this process stands; for the player and tests to watch.
enum class BootOutcome { NotStarted, Running, Started, Failed };

class GameLauncher : public platform::engine::Component {
public:
    using FormFields = std::vector<std::pair<std::string, std::string>>;

    // Base address of the content server ("https://host", a deployment setting).
    static std::string CdnServer();
    static constexpr const char* BuildMarkFileName = "build_mark";
    // Address of the version service: the deployment's host and "/prd/platform/version/getVersion".
    static std::string PlatformUrl();

    // The start hook: Init, the launch screen, then the boot task without awaiting it.
    void Start() override;

    // Started once the game's entry has returned, Failed when the start hook or the boot task
    // let a failure escape.
    static BootOutcome Outcome() noexcept { return _outcome; }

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
    static std::string GetPrefValue(const std::string& key, const std::string& defaultValue);

    // Version check.
    platform::tasks::Task<void> InitVersionAsync();
    platform::tasks::Task<std::string> GetVersionAsync(FormFields fields);

    // Restart of the app's process; returns only when a step failed (logged).
    static void Restart();

    // Code packages.
    platform::tasks::Task<platform::codeloader::CodeModule*> LoadAssemblyAsync(std::string assembly,
                                                                               std::string hash);
    // The package at `url`, verified against `hash`, downloaded in memory.
    platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> GetDataAsync(std::string url,
                                                                                 std::string hash);
    // The same through `download`, which keeps what arrives for the next attempt or launch
    // (PackageDownload.h) and reports the progress.
    platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> GetDataAsync(std::string url,
                                                                                 std::string hash,
                                                                                 PackageDownload& download);
    // How far the launch's package downloads have got, per module and in all, for game code and
    // the launch screen to observe (DownloadProgress.h); main thread.
    static DownloadProgress& Progress() noexcept;
    static void DeleteFiles(const std::string& path, const std::string& pattern);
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

    // Launch log and remote error report.
#ifdef ENV_DEV
    static void LogDebug(const std::string& message);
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

    platform::tasks::Task<void> RunBoot();

    // Signed releases and the last-good fallback (ReleaseGuards.cpp).
    // Throws ReleaseRefused when signing is on and `answer` does not carry a statement it can trust.
    void CheckRelease(const std::string& answer);
    // The refusal's one error line and report; never throws, so the ladder goes on.
    void LogRefusal(const ReleaseRefused& refused) noexcept;
    // Picks the build the pipeline loads and which cache files cleanup must spare.
    void ChooseBuild();
    // The build of `answer` this device runs when it carries a staged rollout (RolloutChoice.h),
    // checked as the answer is; refuses with ReleaseRefused as CheckRelease does.
    std::string TakeRolloutBuild(const std::string& answer);
    // Right before and right after the game's entry runs.
    void ReachEntry();
    void EntryReturned();

    // One failed attempt of a network operation, logged as its ladder's rung says: the warning
    // line while the rung is Automatic; above, a web request failure through
    // LogWebRequestException(method, url, ...) and any other as the error line. Never throws: a
    // failure to compose or write the line must not end the ladder.
    struct AttemptLines {
        std::string Warning;
        std::string Error;
    };
    void LogAttemptFailure(const RetryLadder& ladder, std::exception_ptr failure, const char* method,
                           const std::string& url,
                           const std::function<AttemptLines(const std::string& failureText)>& lines) noexcept;
    static std::string FailureText(std::exception_ptr failure);
    static RetryLadder::Screen LadderScreen() noexcept;
    // What a download whose answer arrived whole comes to: its bytes match the digest; they do not
    // (logged, discarded: the ladder climbs); or they were a continued download that does not
    // match (one warning, discarded: the whole package is asked for at once). A failing digest
    // is logged and rethrown.
    enum class DownloadVerdict { Verified, Wrong, StartOver };
    DownloadVerdict Judge(const std::string& url, const std::string& hash, PackageDownload& download);
    // The most one package answer may bring (the web client's content cap).
    std::size_t ContentCap();
    // The one step from a code package's packed bytes to its loaded module, for a cache file and a
    // download alike: unpacked in one pass, the module image straight into the code loader's
    // memory, then loaded. Bytes that another process could change meanwhile (a mapped cache file)
    // come with the digest they must have: they are digested as they are unpacked, from the
    // copies they are unpacked from, and only when the digest matches is `onVerified` called and
    // the module loaded; otherwise returns null having loaded nothing, also when the bytes fail to
    // unpack. Bytes without a digest must be verified already and private to this process (a
    // download's body). Throws what unpacking and loading throw for verified bytes. `consumed`
    // is told how much of `packed` is read for good, as UnpackCodePackage tells it.
    platform::codeloader::CodeModule* LoadVerifiedPackage(
        std::span<const std::uint8_t> packed, std::optional<std::string_view> digest,
        const std::function<void()>& onVerified = {},
        const std::function<void(std::size_t consumed)>& consumed = {});
    // The sandbox folder's cache, its warnings tagged with `tag`.
    SandboxCache Cache(std::string tag);
    // Fills _inputStream with the packed metadata package and unpacks it: from the cache copy when
    // it is verified and unpacks, else copied anew from the shipped package, once.
    platform::tasks::Task<void> UnpackMetadataCopyAsync(std::string shippedLocation);
    struct MetadataPackage {
        std::vector<std::uint8_t> Bytes;
        bool FromCopy = false;  // read from the cache copy rather than the shipped package
    };
    // The verified cache copy (when `mayUseCopy`), or else a fresh copy of the shipped package.
    platform::tasks::Task<MetadataPackage> ReadMetadataCopyAsync(std::string shippedLocation,
                                                                 bool mayUseCopy);
    // Beside "metas_<tag>.bytes": the MD5 of the shipped package it was copied from.
    static constexpr const char* MetadataDigestSuffix = ".md5";

    static inline BootOutcome _outcome = BootOutcome::NotStarted;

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
    SigningSettings _signing;
    std::optional<std::uint64_t> _acceptedCounter;
    std::optional<LastGoodBuild> _lastGood;
    // The cache files of the build the launch may fall back to, and of the rollout's build this
    // device did not take, which stale-file cleanup keeps.
    std::vector<std::string> _sparedCacheFiles;
    // Set when the app's settings ask the launch screen's bar to follow the download bytes.
    std::optional<LaunchScreenProgress> _screenProgress;
};

}  // namespace game::launcher
