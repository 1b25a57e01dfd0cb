// DeployLayout: the deploy folder, the one place a release side keeps what it has shipped and what
// each group of devices is answered. launcher-pack writes it; the services (launcher-devserver,
// deploy/nginx/version.js) only read it. Every file is written whole and replaced atomically
// (temporary file, fsync, rename), so a service reading at any moment sees one complete state.
//
//   DEPLOY/
//     releases/<id>/version.json   the release's version answer, exactly as a release folder holds it
//     releases/<id>/release.json   the entry: {"id", "made", "appVersions", "modules", "asmMetas",
//                                  "counter"}; written last, so an entry without it is not one
//     content/assemblies/          packages (and patches) named by digest, shared by every release,
//                                  never changed under a name: the content server's folder
//     channels/<name>.json         one channel's state and the answers the services give for it
//     routes.json                  which channel answers which requests (absent: all "production")
//
// Releases. An entry is immutable: an id once written is never written again. The id is the
// release's signed counter when it has one (so ids and counters agree), else the next number above
// every id there (1, 2, 3 ...). Ids are decimal without leading zeros and ordered as numbers.
//
// Channels. A name is 1 to 32 of [a-z0-9_-], starting with a letter or digit. The file:
//   {"channel": "production", "changed": "2026-12-31T19:30:00Z",
//    "stable": "3",                        the release every device gets ("" before the first)
//    "previous": ["2", "1"],               earlier stable releases, newest first: rollback's targets
//    "rollout": {"candidate": "4", "percent": 5, "salt": "<32 hex digits>"},   absent: none
//    "halted": {"why": "...", "keep": false, "at": "..."},   the rollout stopped (absent: running)
//    "paused": {"why": "...", "at": "..."},  the answers frozen as they were (absent: not paused)
//    "shed": {"retryAfter": 120},          version requests answered 503 with Retry-After (absent: no)
//    "answers": [{"appVersions": {"min": "1.0", "max": "1.9.99"}, "answer": "<text>"}, ...]}
// "answers" is what the services serve, computed by the packer from the state above and the
// release entries each time the file is written (never while paused): the first entry whose range
// holds the request's gameVersion is answered. The current stable release comes first (with the
// rollout member where the candidate serves the same versions), then each earlier stable release
// for the versions newer ones do not serve, so a device gets the newest build of its channel that
// serves its app version. No entry holds it: the answer is NoBuildAnswer.
//
// The rollout member of an answer (additive: a device that predates it takes the stable build in
// the members it reads): {"percent": 5, "salt": "...", "candidate": {<the candidate's complete
// version answer>}}, plus "halted": true when a halt kept the candidate for the devices that have
// it. A device takes the candidate when its bucket (packages/RolloutBucket.h) is inside the
// percentage. Halting without keep removes the member: every device gets the stable build.
//
// Routes. {"routes": {"2.pre": "testers", "pre": "testers", "2": "staging"}, "default": "production"}.
// A request's keys, in order: "<buildType>.pre" and "pre" when isPre is 1, then "<buildType>", then
// the default; the first key whose channel has a file answers. Keys are made from the checked
// buildType and isPre only and are looked up in the table: no request text reaches a file name.
//
// App versions: packages/AppVersionRange.h, the same ranges a signed statement names: {"min": "1.0",
// "max": "1.9.99"}, both inclusive, "" leaving that end open.
//
// Thread safety: stateless functions; UpdateChannel serialises writers of one channel across
// processes (an advisory lock on channels/<name>.lock), readers never wait.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "packages/AppVersionRange.h"

namespace tools::deploy {

inline constexpr const char* ReleasesFolderName = "releases";
inline constexpr const char* ContentFolderName = "content";
inline constexpr const char* ChannelsFolderName = "channels";
inline constexpr const char* RoutesFileName = "routes.json";
inline constexpr const char* ReleaseAnswerFileName = "version.json";
inline constexpr const char* ReleaseEntryFileName = "release.json";
inline constexpr const char* DefaultChannelName = "production";
inline constexpr const char* NoBuildText = "no build for this app version";
inline constexpr const char* RolloutMember = "rollout";
// Percentages are kept in hundredths of a percent: the buckets of RolloutBucket.h.
inline constexpr std::uint32_t WholePermyriad = 10000;

// A deploy folder that cannot be read or written as this layout (a missing release, a damaged
// file, a refused change); the text says which file or what and why.
class DeployError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using AppVersionRange = game::packages::AppVersionRange;

// The versions both ranges hold, or none when they hold none in common.
std::optional<AppVersionRange> IntersectAppVersions(const AppVersionRange& a, const AppVersionRange& b);

// One immutable entry of the release history.
struct ReleaseEntry {
    std::string Id;
    std::string Made;  // UTC, "2026-12-31T19:30:00Z"
    AppVersionRange AppVersions;
    std::map<std::string, std::string> Modules;  // module name -> package digest
    std::string AsmMetas;
    std::optional<std::uint64_t> Counter;  // the signed statement's counter, when signed
    nlohmann::ordered_json Answer;         // releases/<id>/version.json
};

std::filesystem::path ReleasesFolder(const std::filesystem::path& deploy);
std::filesystem::path AssembliesFolder(const std::filesystem::path& deploy);  // content/assemblies
std::filesystem::path ChannelFile(const std::filesystem::path& deploy, std::string_view channel);

// The entries in the order they were made (ids as numbers), oldest first. Folders without a
// release.json (a release being written) are skipped. Throws DeployError for an entry that
// cannot be read.
std::vector<ReleaseEntry> ListReleases(const std::filesystem::path& deploy);
// On success the entry; throws DeployError "no release <id> in <deploy>" or for a damaged one.
ReleaseEntry ReadRelease(const std::filesystem::path& deploy, const std::string& id);
// The id a new release gets: `counter` as text when given (DeployError when an entry has it or a
// higher one), else one above the highest id.
std::string NextReleaseId(const std::filesystem::path& deploy, std::optional<std::uint64_t> counter);
// Writes releases/<id>/version.json, then release.json. Throws DeployError when the id exists;
// FileSystemError when a write fails (the entry then does not exist).
void WriteReleaseEntry(const std::filesystem::path& deploy, const ReleaseEntry& entry);

struct RolloutState {
    std::string Candidate;
    std::uint32_t Permyriad = 0;  // 0 to 10000
    std::string Salt;
};
struct HaltState {
    std::string Why;
    bool Keep = false;
    std::string At;
};
struct PauseState {
    std::string Why;
    std::string At;
};
struct ServedAnswer {
    AppVersionRange AppVersions;
    std::string Answer;  // the answer text, exactly as the services send it
};

struct ChannelState {
    std::string Name;
    std::string Changed;
    std::string Stable;
    std::vector<std::string> Previous;  // newest first
    std::optional<RolloutState> Rollout;
    std::optional<HaltState> Halted;
    std::optional<PauseState> Paused;
    std::optional<std::uint32_t> ShedRetryAfterSeconds;
    // The counter the channel's answers were last signed with; none while they are not signed here.
    std::optional<std::uint64_t> Counter;
    std::vector<ServedAnswer> Answers;
};

// Signs a complete answer (any statement it carries dropped) with `counter`, for this channel and
// the app versions it is served to; throws to refuse. The packer's one signing function stands
// behind it.
using AnswerSigner = std::function<nlohmann::ordered_json(
    const nlohmann::ordered_json& answer, std::uint64_t counter, const AppVersionRange& appVersions)>;

// Throws DeployError saying what a channel name may hold.
void CheckChannelName(std::string_view name);
// "5", "12.5", "0.25": percent to hundredths (at most two decimals, 0 to 100), or DeployError.
std::uint32_t ParsePercent(std::string_view text);
std::string PercentText(std::uint32_t permyriad);

// The channel file's JSON for `state` (what ReadChannel reads back).
nlohmann::ordered_json ChannelJson(const ChannelState& state);
// The release.json members of `entry` (not its answer).
nlohmann::ordered_json ReleaseJson(const ReleaseEntry& entry);

// The channels that have a file, by name.
std::vector<std::string> ListChannels(const std::filesystem::path& deploy);
// The channel's state, or none when it has no file; DeployError for a damaged file.
std::optional<ChannelState> ReadChannel(const std::filesystem::path& deploy, std::string_view name);

// The answers a channel in `state` serves, from the release entries (DeployError for one missing);
// with a signer, each signed with `counter` (the candidate inside a rollout member first).
std::vector<ServedAnswer> ComputeAnswers(const std::filesystem::path& deploy, const ChannelState& state,
                                         const AnswerSigner& signer = {}, std::uint64_t counter = 0);

// Read, change, write, under the channel's lock: `change` gets the current state (a fresh one named
// `name` when the channel has no file) and may throw to refuse. Unless the changed state is paused,
// its answers are computed again; then the file is replaced atomically and the new state returned.
// When `change` or the computing throws, the file stays as it was and the exception passes on.
// With `signer`, every answer is signed anew with one counter above the channel's last and above
// every counter of the releases it serves, so a device that ran any of them (a candidate, say)
// accepts the next answer, a rollback's old build included. A channel once signed refuses a change
// without a signer (DeployError): its answers would otherwise be refused on every device.
ChannelState UpdateChannel(const std::filesystem::path& deploy, std::string_view name,
                           const std::function<void(ChannelState&)>& change, const AnswerSigner& signer = {});

// The route table: request key -> channel name, and the default channel.
struct Routes {
    std::map<std::string, std::string> ByKey;
    std::string Default = DefaultChannelName;
};
Routes ReadRoutes(const std::filesystem::path& deploy);
void WriteRoutes(const std::filesystem::path& deploy, const Routes& routes);
// Throws DeployError unless `key` is "<0..255>", "<0..255>.pre" or "pre".
void CheckRouteKey(std::string_view key);

// What the version endpoint answers a request (already checked: buildType 0..255, isPre 0 or 1).
struct VersionAnswer {
    int Status = 200;
    std::string Body;  // the answer text, or a plain line for a status other than 200
    std::string ContentType = "application/json";
    std::optional<std::uint32_t> RetryAfterSeconds;
    std::string Channel;  // the channel that answered, empty for none
};
// The channel the routes give for the request; the answer by its app version; 503 when no channel
// has a file; 503 with Retry-After while the channel sheds load. Reads the files afresh.
VersionAnswer AnswerVersionRequest(const std::filesystem::path& deploy, int buildType,
                                   std::string_view gameVersion, bool isPre);
// {"retcode": 1, "error": "no build for this app version"}: what a device whose app version no
// release of its channel serves is answered, with status 200.
nlohmann::ordered_json NoBuildAnswer();

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcNow();

}  // namespace tools::deploy
