// The launch log: error lines to the local log and, fire-and-forget, to the remote log service.
#include "launcher/AppSettings.h"
#include "launcher/GameLauncher.h"
#include "platform/engine/Engine.h"
#include "platform/web/WebClient.h"
#include "view/LaunchReport.h"
#include "view/PooledBuffer.h"

namespace game::launcher {

#ifdef ENV_DEV
void GameLauncher::LogDebug(const std::string& message) const {
    GetEngine().GetLog().Info(message);
}
#endif

void GameLauncher::LogError(std::string_view line) {
    GetEngine().GetLog().Error(line);
    // SendLog gets its own copy because the line may view a pooled buffer that is released before
    // the request finishes.
    SendLog(std::string(line)).Forget();
}

void GameLauncher::LogWebRequestException(const std::string& method, const std::string& url,
                                          const platform::web::WebRequestException& e) {
    view::PooledBuffer line;
    view::AppendWebRequestLine(line.Get(), method, _retryTimes, url, e);
    LogError(std::string_view(line.Get().data(), line.Get().size()));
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
