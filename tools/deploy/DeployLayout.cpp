#include "tools/deploy/DeployLayout.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <tuple>

#include "platform/engine/FileSystem.h"
#include "tools/deploy/DeployFiles.h"

namespace tools::deploy {

namespace {

using Json = nlohmann::ordered_json;
using platform::engine::RealFileSystem;

constexpr std::size_t MaxChannelName = 32;
// Enough for any rollback a release engineer means; older stables stay in the history.
constexpr std::size_t KeptPrevious = 16;

Json RangeJson(const AppVersionRange& range) { return Json{{"min", range.Min}, {"max", range.Max}}; }

AppVersionRange RangeOf(const Json& object) {
    const auto found = object.find("appVersions");
    if (found == object.end()) return {};
    return AppVersionRange{Text(*found, "min"), Text(*found, "max")};
}

bool IsId(std::string_view text) {
    return !text.empty() && text.size() <= 16 &&
           text.find_first_not_of("0123456789") == std::string_view::npos &&
           (text == "0" || text.front() != '0');
}

std::uint64_t IdNumber(std::string_view id) {
    std::uint64_t value = 0;
    std::from_chars(id.data(), id.data() + id.size(), value);
    return value;
}

// Every id under releases/, entries and half-written ones alike, as numbers.
std::vector<std::uint64_t> TakenIds(const std::filesystem::path& deploy) {
    std::vector<std::uint64_t> ids;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(ReleasesFolder(deploy), error)) {
        const std::string name = item.path().filename().string();
        if (IsId(name)) ids.push_back(IdNumber(name));
    }
    return ids;
}

// An advisory lock held while one writer changes one channel.
class ChannelLock {
public:
    explicit ChannelLock(const std::filesystem::path& path) {
        _descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (_descriptor < 0 || ::flock(_descriptor, LOCK_EX) != 0)
            throw DeployError("cannot lock " + path.string() + ": " + std::strerror(errno));
    }
    ~ChannelLock() {
        if (_descriptor >= 0) ::close(_descriptor);
    }
    ChannelLock(const ChannelLock&) = delete;
    ChannelLock& operator=(const ChannelLock&) = delete;

private:
    int _descriptor = -1;
};

std::uint32_t PermyriadOf(const Json& percent) {
    if (!percent.is_number()) throw DeployError("member 'percent' is not a number");
    return ParsePercent(percent.dump());
}

ChannelState ChannelOf(const Json& json) {
    ChannelState state;
    state.Name = Text(json, "channel");
    state.Changed = Text(json, "changed");
    state.Stable = Text(json, "stable");
    for (const Json& id : json.value("previous", Json::array()))
        state.Previous.push_back(id.get<std::string>());
    if (const auto rollout = json.find("rollout"); rollout != json.end())
        state.Rollout = RolloutState{Text(*rollout, "candidate"), PermyriadOf(rollout->at("percent")),
                                     Text(*rollout, "salt")};
    if (const auto halted = json.find("halted"); halted != json.end())
        state.Halted = HaltState{Text(*halted, "why"), halted->value("keep", false), Text(*halted, "at")};
    if (const auto paused = json.find("paused"); paused != json.end())
        state.Paused = PauseState{Text(*paused, "why"), Text(*paused, "at")};
    if (const auto shed = json.find("shed"); shed != json.end())
        state.ShedRetryAfterSeconds = shed->at("retryAfter").get<std::uint32_t>();
    if (const auto counter = json.find("counter"); counter != json.end())
        state.Counter = counter->get<std::uint64_t>();
    const Json answers = json.value("answers", Json::array());
    for (const Json& served : answers)
        state.Answers.push_back({RangeOf(served), served.at("answer").get<std::string>()});
    return state;
}

// What the answers are computed from.
auto ServedStateOf(const ChannelState& state) {
    std::optional<std::tuple<std::string, std::uint32_t, std::string>> rollout;
    if (state.Rollout)
        rollout = std::tuple(state.Rollout->Candidate, state.Rollout->Permyriad, state.Rollout->Salt);
    const std::optional<bool> halted = state.Halted ? std::optional(state.Halted->Keep) : std::nullopt;
    return std::tuple(state.Stable, state.Previous, rollout, halted);
}

// One above the channel's last counter and every counter of the releases it names.
std::uint64_t NextCounter(const std::filesystem::path& deploy, const ChannelState& state) {
    std::uint64_t highest = state.Counter.value_or(0);
    std::vector<std::string> ids = state.Previous;
    ids.push_back(state.Stable);
    if (state.Rollout) ids.push_back(state.Rollout->Candidate);
    for (const std::string& id : ids)
        if (!id.empty()) highest = std::max(highest, ReadRelease(deploy, id).Counter.value_or(0));
    return highest + 1;
}

// Whether every version `inner` holds is held by `outer`.
bool HoldsAll(const AppVersionRange& outer, const AppVersionRange& inner) {
    using game::packages::CompareAppVersions;
    const bool low =
        outer.Min.empty() || (!inner.Min.empty() && CompareAppVersions(outer.Min, inner.Min) <= 0);
    const bool high =
        outer.Max.empty() || (!inner.Max.empty() && CompareAppVersions(inner.Max, outer.Max) <= 0);
    return low && high;
}

}  // namespace

std::optional<AppVersionRange> IntersectAppVersions(const AppVersionRange& a, const AppVersionRange& b) {
    using game::packages::CompareAppVersions;
    AppVersionRange both;
    both.Min = a.Min.empty()   ? b.Min
               : b.Min.empty() ? a.Min
                               : (CompareAppVersions(a.Min, b.Min) >= 0 ? a.Min : b.Min);
    both.Max = a.Max.empty()   ? b.Max
               : b.Max.empty() ? a.Max
                               : (CompareAppVersions(a.Max, b.Max) <= 0 ? a.Max : b.Max);
    if (!both.Min.empty() && !both.Max.empty() && CompareAppVersions(both.Min, both.Max) > 0)
        return std::nullopt;
    return both;
}

std::filesystem::path ReleasesFolder(const std::filesystem::path& deploy) {
    return deploy / ReleasesFolderName;
}

std::filesystem::path AssembliesFolder(const std::filesystem::path& deploy) {
    return deploy / ContentFolderName / "assemblies";
}

std::filesystem::path ChannelFile(const std::filesystem::path& deploy, std::string_view channel) {
    CheckChannelName(channel);
    return deploy / ChannelsFolderName / (std::string(channel) + ".json");
}

std::vector<ReleaseEntry> ListReleases(const std::filesystem::path& deploy) {
    std::vector<std::uint64_t> ids = TakenIds(deploy);
    std::sort(ids.begin(), ids.end());
    std::vector<ReleaseEntry> entries;
    for (const std::uint64_t id : ids) {
        if (!std::filesystem::exists(ReleasesFolder(deploy) / std::to_string(id) / ReleaseEntryFileName))
            continue;
        entries.push_back(ReadRelease(deploy, std::to_string(id)));
    }
    return entries;
}

ReleaseEntry ReadRelease(const std::filesystem::path& deploy, const std::string& id) {
    const std::filesystem::path folder = ReleasesFolder(deploy) / id;
    if (!IsId(id) || !std::filesystem::exists(folder / ReleaseEntryFileName))
        throw DeployError("no release " + id + " in " + deploy.string());
    const Json json = ReadJsonFile(folder / ReleaseEntryFileName);
    try {
        ReleaseEntry entry;
        entry.Id = id;
        entry.Made = Text(json, "made");
        entry.AppVersions = RangeOf(json);
        entry.AsmMetas = Text(json, "asmMetas");
        const Json modules = json.value("modules", Json::object());
        for (const auto& [module, digest] : modules.items())
            entry.Modules[module] = digest.get<std::string>();
        if (const auto counter = json.find("counter"); counter != json.end() && !counter->is_null())
            entry.Counter = counter->get<std::uint64_t>();
        entry.Answer = ReadJsonFile(folder / ReleaseAnswerFileName);
        return entry;
    } catch (const Json::exception& error) {
        throw DeployError((folder / ReleaseEntryFileName).string() + " is damaged: " + error.what());
    }
}

std::string NextReleaseId(const std::filesystem::path& deploy, std::optional<std::uint64_t> counter) {
    const std::vector<std::uint64_t> ids = TakenIds(deploy);
    const std::uint64_t highest = ids.empty() ? 0 : *std::max_element(ids.begin(), ids.end());
    if (!counter) return std::to_string(highest + 1);
    if (!ids.empty() && highest >= *counter)
        throw DeployError("the counter " + std::to_string(*counter) + " is not above release " +
                          std::to_string(highest) + " already in " + deploy.string());
    return std::to_string(*counter);
}

void WriteReleaseEntry(const std::filesystem::path& deploy, const ReleaseEntry& entry) {
    const std::filesystem::path folder = ReleasesFolder(deploy) / entry.Id;
    if (!IsId(entry.Id)) throw DeployError("'" + entry.Id + "' is not a release id");
    if (std::filesystem::exists(folder / ReleaseEntryFileName))
        throw DeployError("release " + entry.Id + " already exists in " + deploy.string() +
                          ": entries never change");
    WriteJsonFile(folder / ReleaseAnswerFileName, entry.Answer, -1);
    WriteJsonFile(folder / ReleaseEntryFileName, ReleaseJson(entry));
}

void CheckChannelName(std::string_view name) {
    const bool valid =
        !name.empty() && name.size() <= MaxChannelName &&
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string_view::npos &&
        name.front() != '-' && name.front() != '_';
    if (!valid)
        throw DeployError(
            "'" + std::string(name) +
            "' is not a channel name: 1 to 32 of a-z, 0-9, '_' and '-', starting with a letter or digit");
}

std::uint32_t ParsePercent(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    std::uint32_t units = 0;
    std::uint32_t hundredths = 0;
    const bool digitsOnly = [&] {
        if (whole.empty() || whole.size() > 3 || (dot != std::string_view::npos && fraction.empty()))
            return false;
        if (fraction.size() > 2) return false;
        if (std::from_chars(whole.data(), whole.data() + whole.size(), units).ptr !=
            whole.data() + whole.size())
            return false;
        const std::string padded = std::string(fraction) + std::string(2 - fraction.size(), '0');
        return std::from_chars(padded.data(), padded.data() + 2, hundredths).ptr == padded.data() + 2;
    }();
    if (!digitsOnly || units * 100 + hundredths > WholePermyriad)
        throw DeployError("'" + std::string(text) +
                          "' is not a percentage from 0 to 100 (at most two decimals: 12.5)");
    return units * 100 + hundredths;
}

std::string PercentText(std::uint32_t permyriad) {
    std::string text = std::to_string(permyriad / 100);
    if (const std::uint32_t rest = permyriad % 100; rest != 0) {
        text += "." + std::to_string(rest / 10) + (rest % 10 != 0 ? std::to_string(rest % 10) : "");
    }
    return text;
}

std::vector<std::string> ListChannels(const std::filesystem::path& deploy) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(deploy / ChannelsFolderName, error)) {
        if (item.path().extension() != ".json") continue;
        const std::string name = item.path().stem().string();
        try {
            CheckChannelName(name);
            names.push_back(name);
        } catch (const DeployError&) {
            // A stray file (a temporary one, say) is not a channel.
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<ChannelState> ReadChannel(const std::filesystem::path& deploy, std::string_view name) {
    const std::filesystem::path path = ChannelFile(deploy, name);
    if (!std::filesystem::exists(path)) return std::nullopt;
    const Json json = ReadJsonFile(path);
    try {
        return ChannelOf(json);
    } catch (const Json::exception& error) {
        throw DeployError(path.string() + " is damaged: " + error.what());
    }
}

std::vector<ServedAnswer> ComputeAnswers(const std::filesystem::path& deploy, const ChannelState& state,
                                         const AnswerSigner& signer, std::uint64_t counter) {
    std::vector<ServedAnswer> answers;
    if (state.Stable.empty()) return answers;
    const auto signedAnswer = [&](const Json& answer, const AppVersionRange& range) {
        return signer ? signer(answer, counter, range) : answer;
    };
    const ReleaseEntry stable = ReadRelease(deploy, state.Stable);
    const bool candidateServed = state.Rollout && (!state.Halted || state.Halted->Keep);
    if (candidateServed) {
        const ReleaseEntry candidate = ReadRelease(deploy, state.Rollout->Candidate);
        if (const auto both = IntersectAppVersions(stable.AppVersions, candidate.AppVersions)) {
            nlohmann::ordered_json answer = stable.Answer;
            nlohmann::ordered_json rollout{{"percent", Json::parse(PercentText(state.Rollout->Permyriad))},
                                           {"salt", state.Rollout->Salt},
                                           {"candidate", signedAnswer(candidate.Answer, *both)}};
            if (state.Halted) rollout["halted"] = true;
            answer[RolloutMember] = std::move(rollout);
            answers.push_back({*both, signedAnswer(answer, *both).dump()});
        }
    }
    // An entry whose versions an earlier one holds entirely is never answered: it is left out, so
    // the services parse no more than they can serve.
    const auto add = [&answers, &signedAnswer](const ReleaseEntry& entry) {
        const bool shadowed = std::any_of(answers.begin(), answers.end(), [&](const ServedAnswer& earlier) {
            return HoldsAll(earlier.AppVersions, entry.AppVersions);
        });
        if (!shadowed)
            answers.push_back({entry.AppVersions, signedAnswer(entry.Answer, entry.AppVersions).dump()});
    };
    add(stable);
    for (const std::string& id : state.Previous) add(ReadRelease(deploy, id));
    return answers;
}

ChannelState UpdateChannel(const std::filesystem::path& deploy, std::string_view name,
                           const std::function<void(ChannelState&)>& change, const AnswerSigner& signer) {
    const std::filesystem::path path = ChannelFile(deploy, name);
    RealFileSystem().CreateDirectories(path.parent_path());
    ChannelLock lock(deploy / ChannelsFolderName / (std::string(name) + ".lock"));
    std::optional<ChannelState> current = ReadChannel(deploy, name);
    ChannelState state = current ? *current : ChannelState{};
    state.Name = std::string(name);
    const auto servedBefore = ServedStateOf(state);
    change(state);
    if (state.Previous.size() > KeptPrevious) state.Previous.resize(KeptPrevious);
    // A change of nothing served (shed, a resume after a pause) keeps the answers, and their
    // statements, as they are; a signer signs them anew (a channel signed from now on, say).
    const bool answersChange = !current || signer || ServedStateOf(state) != servedBefore;
    if (!state.Paused && answersChange) {
        if (state.Counter && !signer)
            throw DeployError("channel " + state.Name +
                              " serves signed answers: sign this change too (--sign)");
        const std::optional<std::uint64_t> counter =
            signer ? std::optional(NextCounter(deploy, state)) : std::nullopt;
        state.Answers = ComputeAnswers(deploy, state, signer, counter.value_or(0));
        if (counter) state.Counter = counter;
    }
    state.Changed = UtcNow();
    WriteJsonFile(path, ChannelJson(state));
    return state;
}

nlohmann::ordered_json ChannelJson(const ChannelState& state) {
    Json json{{"channel", state.Name}, {"changed", state.Changed}, {"stable", state.Stable}};
    json["previous"] = state.Previous;
    if (state.Rollout)
        json["rollout"] = Json{{"candidate", state.Rollout->Candidate},
                               {"percent", Json::parse(PercentText(state.Rollout->Permyriad))},
                               {"salt", state.Rollout->Salt}};
    if (state.Halted)
        json["halted"] =
            Json{{"why", state.Halted->Why}, {"keep", state.Halted->Keep}, {"at", state.Halted->At}};
    if (state.Paused) json["paused"] = Json{{"why", state.Paused->Why}, {"at", state.Paused->At}};
    if (state.ShedRetryAfterSeconds) json["shed"] = Json{{"retryAfter", *state.ShedRetryAfterSeconds}};
    if (state.Counter) json["counter"] = *state.Counter;
    json["answers"] = Json::array();
    for (const ServedAnswer& served : state.Answers)
        json["answers"].push_back(
            Json{{"appVersions", RangeJson(served.AppVersions)}, {"answer", served.Answer}});
    return json;
}

nlohmann::ordered_json ReleaseJson(const ReleaseEntry& entry) {
    Json json{{"id", entry.Id}, {"made", entry.Made}, {"appVersions", RangeJson(entry.AppVersions)}};
    json["modules"] = entry.Modules;
    json["asmMetas"] = entry.AsmMetas;
    json["counter"] = entry.Counter ? Json(*entry.Counter) : Json(nullptr);
    return json;
}

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace tools::deploy
