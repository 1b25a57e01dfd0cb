// The version endpoint's side of the deploy folder: which channel a request routes to and what it
// is answered (DeployLayout.h), as deploy/nginx/version.js answers it too.
#include <algorithm>
#include <charconv>

#include "tools/deploy/DeployFiles.h"
#include "tools/deploy/DeployLayout.h"

namespace tools::deploy {

namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> RequestKeys(int buildType, bool isPre) {
    const std::string type = std::to_string(buildType);
    std::vector<std::string> keys;
    if (isPre) keys.insert(keys.end(), {type + ".pre", "pre"});
    keys.push_back(type);
    return keys;
}

VersionAnswer PlainAnswer(int status, std::string line) {
    VersionAnswer answer;
    answer.Status = status;
    answer.Body = std::move(line) + "\n";
    answer.ContentType = "text/plain; charset=utf-8";
    return answer;
}

// A route to a name that is no channel's (a hand-edited routes.json) names no file: the next
// key is tried, as version.js does.
std::optional<ChannelState> RoutedChannel(const std::filesystem::path& deploy, const std::string& name) {
    try {
        CheckChannelName(name);
    } catch (const DeployError&) {
        return std::nullopt;
    }
    return ReadChannel(deploy, name);
}

}  // namespace

void CheckRouteKey(std::string_view key) {
    const std::string_view type = key.ends_with(".pre") ? key.substr(0, key.size() - 4) : key;
    if (key == "pre") return;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(type.data(), type.data() + type.size(), value);
    const bool number = !type.empty() && error == std::errc() && end == type.data() + type.size() &&
                        value <= 255 && std::to_string(value) == type;
    if (!number)
        throw DeployError("'" + std::string(key) +
                          "' is not a route key: a build type 0..255, with '.pre' or not, or 'pre'");
}

Routes ReadRoutes(const std::filesystem::path& deploy) {
    const std::filesystem::path path = deploy / RoutesFileName;
    Routes routes;
    if (!std::filesystem::exists(path)) return routes;
    const Json json = ReadJsonFile(path);
    try {
        const Json table = json.value("routes", Json::object());
        for (const auto& [key, channel] : table.items()) routes.ByKey[key] = channel.get<std::string>();
        if (json.contains("default")) routes.Default = json.at("default").get<std::string>();
    } catch (const Json::exception& error) {
        throw DeployError(path.string() + " is damaged: " + error.what());
    }
    return routes;
}

void WriteRoutes(const std::filesystem::path& deploy, const Routes& routes) {
    for (const auto& [key, channel] : routes.ByKey) {
        CheckRouteKey(key);
        CheckChannelName(channel);
    }
    CheckChannelName(routes.Default);
    Json json{{"routes", routes.ByKey}, {"default", routes.Default}};
    WriteJsonFile(deploy / RoutesFileName, json);
}

VersionAnswer AnswerVersionRequest(const std::filesystem::path& deploy, int buildType,
                                   std::string_view gameVersion, bool isPre) {
    std::optional<ChannelState> channel;
    try {
        const Routes routes = ReadRoutes(deploy);
        for (const std::string& key : RequestKeys(buildType, isPre)) {
            const auto route = routes.ByKey.find(key);
            if (route == routes.ByKey.end()) continue;
            if ((channel = RoutedChannel(deploy, route->second))) break;
        }
        if (!channel) channel = RoutedChannel(deploy, routes.Default);
    } catch (const DeployError&) {
        return PlainAnswer(500, "the deploy's channel files cannot be read");
    }
    if (!channel) return PlainAnswer(503, "the deploy has no channel for this request");
    if (channel->ShedRetryAfterSeconds) {
        VersionAnswer shed = PlainAnswer(503, "the version service sheds load: retry after " +
                                                  std::to_string(*channel->ShedRetryAfterSeconds) + " s");
        shed.RetryAfterSeconds = channel->ShedRetryAfterSeconds;
        shed.Channel = channel->Name;
        return shed;
    }
    VersionAnswer answer;
    answer.Channel = channel->Name;
    const auto served =
        std::find_if(channel->Answers.begin(), channel->Answers.end(),
                     [&](const ServedAnswer& entry) { return entry.AppVersions.Contains(gameVersion); });
    answer.Body = served == channel->Answers.end() ? NoBuildAnswer().dump() : served->Answer;
    return answer;
}

nlohmann::ordered_json NoBuildAnswer() { return Json{{"retcode", 1}, {"error", NoBuildText}}; }

}  // namespace tools::deploy
