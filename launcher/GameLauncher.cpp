// The facade's members that forward to a step: the version check, the package fetch and the
// helpers of the package format, each handed what the launch's plan holds.
#include "launcher/GameLauncher.h"

#include <fmt/format.h>

#include "launcher/AppSettings.h"
#include "launcher/CacheWrites.h"
#include "launcher/DownloadProgress.h"
#include "launcher/LastGoodBuild.h"
#include "launcher/SandboxCache.h"
#include "packages/Md5Digest.h"
#include "packages/PackageReader.h"
#include "platform/engine/Engine.h"

namespace game::launcher {

std::string GameLauncher::CdnServer() const { return AppSettingsOf(GetEngine()).Deployment.CdnServer; }

std::string GameLauncher::PlatformUrl() const {
    return VersionServiceUrl(AppSettingsOf(GetEngine()).Deployment.PlatformHost);
}

platform::tasks::Task<void> GameLauncher::InitVersionAsync() {
    SetMessage("正在加载游戏资源版本");
    const auto started = GetEngine().Time();
    _gameVersion = GetEngine().App().Version;
    FormFields fields = VersionRequestFields(_buildType, _gameVersion);
    const SigningSettings signing = AppSettingsOf(GetEngine()).ReleaseSigning;
    auto& log = GetEngine().GetLog();
    log.Info(fmt::format("[getVersion] request: {0}", FieldsAsJson(fields)));
    auto answer = co_await RequestVersionAsync(std::move(fields), signing);
    // After a restart that returned the answer is empty, which reading it refuses.
    if (!answer) answer.emplace();
    log.Info(fmt::format("[getVersion] response: {0}", answer->Received));
    _record.Report.VersionMs = MillisecondsSince(started);
    Adopt(PlanFromAnswer(std::move(*answer), _buildType, signing));
    _record.NoteBuild(_plan->Build.AsmMetas, _plan->Build.AsmCore, _plan->Build.AsmMain);
    // Only the bucket leaves the device in its outcome report, never the install id.
    if (_plan->RolloutBucket) _record.Report.Bucket = static_cast<std::uint16_t>(*_plan->RolloutBucket);
    HideLoading();
}

platform::tasks::Task<std::string> GameLauncher::GetVersionAsync(FormFields fields) {
    const SigningSettings signing = AppSettingsOf(GetEngine()).ReleaseSigning;
    auto answer = co_await RequestVersionAsync(std::move(fields), signing);
    co_return answer ? std::move(answer->Text) : std::string();
}

platform::tasks::Task<std::optional<VersionAnswer>> GameLauncher::RequestVersionAsync(
    FormFields fields, SigningSettings signing) {
    auto ladder = Ladder();
    co_return co_await launcher::RequestVersionAsync(GetEngine(), ladder, PlatformUrl(), std::move(fields),
                                                     std::move(signing));
}

void GameLauncher::Adopt(LaunchPlan plan) {
    _asmCore = plan.Build.AsmCore;
    _asmMain = plan.Build.AsmMain;
    _asmMetas = plan.Build.AsmMetas;
    _plan = std::move(plan);
}

RetryLadder GameLauncher::Ladder() {
    RetryLadder::ErrorLines lines{
        [this](std::string_view line) { LogError(line); },
        [this](const char* operation, const std::string& url, const platform::web::WebRequestException& e) {
            LogWebRequestException(operation, url, e);
        }};
    return RetryLadder(_retryTimes, LadderScreen(), GetEngine().GetLog(), std::move(lines), _record);
}

CacheWrites* GameLauncher::Writes() const noexcept { return GetEngine().FindService<CacheWrites>(); }

PackageFetch GameLauncher::Fetch() {
    PackageFetch::Launch launch{_sandboxPath,
                                CdnServer(),
                                _plan ? _plan->SparedCacheFiles : std::vector<std::string>{},
                                _plan ? _plan->Patches : PackagePatches{},
                                [this](std::string_view line) { LogError(line); },
                                &GameLauncher::HideLoading,
                                &_record};
    launch.Writes = Writes();
    return PackageFetch(GetEngine(), Ladder(), std::move(launch));
}

platform::tasks::Task<platform::codeloader::CodeModule*> GameLauncher::LoadAssemblyAsync(std::string assembly,
                                                                                         std::string hash) {
    auto fetch = Fetch();
    co_return co_await fetch.LoadAsync(std::move(assembly), std::move(hash));
}

platform::tasks::Task<std::optional<std::vector<std::uint8_t>>> GameLauncher::GetDataAsync(std::string url,
                                                                                           std::string hash) {
    auto fetch = Fetch();
    co_return co_await fetch.DownloadAsync(std::move(url), std::move(hash));
}

DownloadProgress& GameLauncher::Progress() noexcept { return DownloadProgress::Launch(); }

void GameLauncher::DeleteFiles(const std::string& path, const std::string& pattern) const {
    DeleteMatching(GetEngine().Files(), path, pattern);
}

std::int32_t GameLauncher::ReadSize(platform::engine::MemoryStream& stream) {
    return game::packages::ReadSize(stream);
}

void GameLauncher::Decompress() { game::packages::Decompress(*_inputStream, *_outputStream); }

std::string GameLauncher::GetMd5(std::span<const std::uint8_t> bytes) {
    try {
        return packages::Md5Hex(bytes);
    } catch (const std::exception& e) {
        LogErrorFormat("[GetMd5] {0}", e.what());
        throw;
    }
}

std::string GameLauncher::ToHex(std::span<const std::uint8_t> bytes) { return game::packages::ToHex(bytes); }

char GameLauncher::GetHexValue(int i) { return game::packages::GetHexValue(i); }

void GameLauncher::ConfirmStarted() noexcept { LastGoodBuild::ConfirmStarted(); }

}  // namespace game::launcher
