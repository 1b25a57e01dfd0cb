// The version check: asks the version service which build is current and publishes its answer.
#include <nlohmann/json.hpp>

#include <random>

#include "launcher/GameLauncher.h"
#include "launcher/PlatformSettings.h"
#include "launcher/RetryAfter.h"
#include "launcher/RolloutChoice.h"
#include "launcher/VersionInfo.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"

namespace game::launcher {

namespace {

std::string FieldsAsJson(const GameLauncher::FormFields& fields) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [name, value] : fields) json[name] = value;
    return json.dump();
}

// A number from 0 to 1 of the system's random source: each device spreads its wait its own way.
double SpreadUnit() {
    std::random_device source;
    return static_cast<double>(source() - std::random_device::min()) /
           static_cast<double>(std::random_device::max() - std::random_device::min());
}

void Publish(const VersionInfo& info, std::uint8_t buildType) {
    PlatformSettings::BuildType = buildType;
    PlatformSettings::GameVersion = info.serverVersion;
    PlatformSettings::Manifest = info.manifest;
    PlatformSettings::Url = info.url;
    PlatformSettings::Wss = info.wss;
    PlatformSettings::ResVersion = info.resVersion;
    PlatformSettings::Platform = info.platform;
    PlatformSettings::IsPre = info.isPre;
    PlatformSettings::IsAuditing = info.isAuditing == 1;
}

}  // namespace

platform::tasks::Task<void> GameLauncher::InitVersionAsync() {
    SetMessage("正在加载游戏资源版本");
    _gameVersion = GetEngine().App().Version;
    FormFields fields{
        {"buildType", std::to_string(_buildType)},
        {"gameVersion", _gameVersion},
        {"isPre", IsPre(_buildType)},
    };
    _signing = SigningSettings::Current();
    auto& log = GetEngine().GetLog();
    log.Info(fmt::format("[getVersion] request: {0}", FieldsAsJson(fields)));
    const std::string answer = co_await GetVersionAsync(std::move(fields));
    log.Info(fmt::format("[getVersion] response: {0}", answer));
    const auto info = platform::json::ReadRecord<VersionInfo>(answer);
    Publish(info, _buildType);
    _asmCore = info.asmCore.value_or("");
    _asmMain = info.asmMain.value_or("");
    _asmMetas = info.asmMetas.value_or("");
    HideLoading();
}

platform::tasks::Task<std::string> GameLauncher::GetVersionAsync(FormFields fields) {
    RetryLadder ladder(_retryTimes, "正在重新加载游戏资源版本[{0}]", LadderScreen());
    while (true) {
        std::exception_ptr failure;
        try {
            auto& web = GetEngine().GetService<platform::web::WebClient>();
            const auto response = co_await web.PostFormAsync(PlatformUrl(), fields);
            std::string answer = response.Text();
            // A deploy's answer to an app version none of its releases serves: a failed attempt.
            if (IsNoBuildAnswer(answer)) throw std::runtime_error(NoBuildText);
            CheckRelease(answer);
            co_return TakeRolloutBuild(answer);
        } catch (...) {
            failure = std::current_exception();
        }
        if (ladder.Current() == RetryLadder::Rung::Restart) {
            Restart();
            co_return std::string();
        }
        // A refused answer may be a stale one a proxy served: it climbs like a failed attempt, with
        // its one error line at every rung.
        try {
            std::rethrow_exception(failure);
        } catch (const ReleaseRefused& refused) {
            LogRefusal(refused);
        } catch (const platform::web::WebRequestException& shedding) {
            if (const auto wait = RetryAfterWait(shedding, SpreadUnit()))
                ladder.WaitNextAutomaticRetry(*wait);
            LogAttemptFailure(ladder, failure, "getVersion", PlatformUrl(), [&](const std::string& text) {
                return AttemptLines{fmt::format("[getVersion][{0}] Exception: {1}", _retryTimes, text),
                                    fmt::format("[getVersion] Exception: {0}", text)};
            });
        } catch (...) {
            LogAttemptFailure(ladder, failure, "getVersion", PlatformUrl(), [&](const std::string& text) {
                return AttemptLines{fmt::format("[getVersion][{0}] Exception: {1}", _retryTimes, text),
                                    fmt::format("[getVersion] Exception: {0}", text)};
            });
        }
        co_await ladder.ClimbAsync();
    }
}

}  // namespace game::launcher
