// The version check: asks the version service which build is current and publishes its answer.
#include <nlohmann/json.hpp>

#include "launcher/GameLauncher.h"
#include "launcher/PlatformSettings.h"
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
    PublishAnswer(_release.Answer);
    HideLoading();
}

void GameLauncher::PublishAnswer(const std::string& answer) {
    const auto info = platform::json::ReadRecord<VersionInfo>(answer);
    Publish(info, _buildType);
    _asmCore = info.asmCore.value_or("");
    _asmMain = info.asmMain.value_or("");
    _asmMetas = info.asmMetas.value_or("");
}

platform::tasks::Task<std::string> GameLauncher::GetVersionAsync(FormFields fields) {
    RetryLadder ladder(_retryTimes, "正在重新加载游戏资源版本[{0}]", LadderScreen());
    while (true) {
        std::exception_ptr failure;
        try {
            auto& web = GetEngine().GetService<platform::web::WebClient>();
            const auto response = co_await web.PostFormAsync(PlatformUrl(), fields);
            std::string answer = response.Text();
            CheckRelease(answer);
            co_return answer;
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
