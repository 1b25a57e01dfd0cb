// The launch log: error lines to the local log and, fire-and-forget, to the remote log service.
#include "launcher/AppSettings.h"
#include "launcher/GameLauncher.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"
#include "view/LaunchReport.h"
#include "view/PooledBuffer.h"

namespace game::launcher {

#ifdef ENV_DEV
void GameLauncher::LogDebug(const std::string& message) {
    platform::engine::Engine::Current().GetLog().Info(message);
}
#endif

void GameLauncher::LogError(std::string_view line) {
    GetEngine().GetLog().Error(line);
    SendLog(std::string(line)).Forget();
}

void GameLauncher::LogWebRequestException(const std::string& method, const std::string& url,
                                          const platform::web::WebRequestException& e) {
    view::PooledBuffer line;
    view::AppendWebRequestLine(line.Get(), method, _retryTimes, url, e);
    LogError(std::string_view(line.Get().data(), line.Get().size()));
}

void GameLauncher::LogAttemptFailure(const RetryLadder& ladder, std::exception_ptr failure,
                                     const char* method, const std::string& url,
                                     const std::function<AttemptLines(const std::string&)>& lines) noexcept {
    try {
        const auto text = FailureText(failure);
        if (ladder.Current() == RetryLadder::Rung::Automatic) {
            GetEngine().GetLog().Warning(lines(text).Warning);
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const platform::web::WebRequestException& e) {
            LogWebRequestException(method, url, e);
        } catch (...) {
            LogError(lines(text).Error);
        }
    } catch (const std::exception& e) {
        // The ladder goes on whatever its line did; only the local log hears of it.
        try {
            GetEngine().GetLog().Error(fmt::format("[{0}][{1}] the failure could not be logged: {2}", method,
                                                   _retryTimes, e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}

std::string GameLauncher::FailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

platform::tasks::Task<void> GameLauncher::SendLog(std::string msg) {
    if (!_lastCode) _lastCode = GetPrefValue("LoginAccountKey", "");
    if (!_lastUid) _lastUid = GetPrefValue("LastUid", "");
    view::PooledBuffer url;
    view::AppendReportUrl(url.Get(), AppSettingsOf(GetEngine()).Deployment.LogHost,
                          view::ReportFields{_buildType, _gameVersion, *_lastCode, *_lastUid, msg});
    auto& web = GetEngine().GetService<platform::web::WebClient>();
    // The answer is ignored; a failure goes to the unobserved-failure handler.
    co_await web.GetAsync(url.ToString(), {platform::web::RequestKind::Report});
}

}  // namespace game::launcher
