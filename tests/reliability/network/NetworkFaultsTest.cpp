// Network faults under a whole launch: every fault the dev server can show, and the peers it
// cannot play (a port that never speaks, TLS then silence, an untrusted certificate, redirects out
// of https), on the version check and on the code packages. For each case, every attempt ends
// within the web limit that governs it plus 1 s of real time, the retry ladder climbs as the
// launcher's rungs say, and nothing unverified is left in the sandbox.
//
// Web settings are short so a case takes seconds: connect 1 s, a 1.5 s deadline for the version
// check, and a stall window of 2 s (under 100 bytes per second) that bounds a package download,
// which has no deadline. Every kind makes sense on both: the version check's POST and the
// package's GET meet each fault through the same transfer code, but the answers a fault spoils
// mean different rungs (an unreadable version answer ends the boot, a wrong package body climbs).
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "launcher/PackageDownload.h"
#include "packages/Md5Digest.h"
#include "tests/launcher/CodePackages.h"
#include "tests/reliability/Reliability.h"
#include "tests/reliability/network/AttemptClock.h"
#include "tests/reliability/network/LoopbackPeer.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::GameLauncher;
using game::launcher::PackageDownload;
using tools::devserver::FaultKind;
using namespace testing_support;
using namespace std::chrono_literals;

enum class Target { VersionCheck, Packages };

// Who answers the faulted requests.
enum class Peer {
    DevServer,
    Silent,
    HandshakeThenSilent,
    Untrusted,
    RedirectToHttp,
    RedirectToFile,
    RedirectToFtp
};

// The web limit that ends a faulted attempt. AtOnce: the peer ends it; the connect timeout still
// bounds it.
enum class Limit { AtOnce, Connect, Transfer };

// What the launch does with the failed attempts.
enum class Ladder {
    Climbs,       // three automatic retries, the panel, then error lines behind the panel
    WrongBodies,  // the same rungs with an MD5 error line for each attempt, never a restart
    EndsTheBoot,  // an answer that cannot be read: no retry
};

struct Row {
    const char* Name;
    Peer Answers;
    std::optional<FaultKind> Fault;
    std::int64_t Value;
    Limit EndsBy;
    Ladder OnVersion;
    Ladder OnPackages;
};

constexpr auto ConnectTimeout = 1000ms;
constexpr auto ApiDeadline = 1500ms;
constexpr auto StallWindow = 2000ms;
constexpr std::size_t ContentCap = std::size_t{4} << 20;
constexpr std::size_t AutomaticAttempts = 4;

const Row Rows[] = {
    {"Refuse", Peer::DevServer, FaultKind::Refuse, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"Reset", Peer::DevServer, FaultKind::Reset, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"Status503", Peer::DevServer, FaultKind::Status, 503, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"Stall", Peer::DevServer, FaultKind::Stall, 0, Limit::Transfer, Ladder::Climbs, Ladder::Climbs},
    {"Delay", Peer::DevServer, FaultKind::Delay, 5000, Limit::Transfer, Ladder::Climbs, Ladder::Climbs},
    {"Drip", Peer::DevServer, FaultKind::Drip, 100, Limit::Transfer, Ladder::Climbs, Ladder::Climbs},
    {"Cut", Peer::DevServer, FaultKind::Cut, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"Wrong", Peer::DevServer, FaultKind::Wrong, 0, Limit::AtOnce, Ladder::EndsTheBoot, Ladder::WrongBodies},
    {"Html", Peer::DevServer, FaultKind::Html, 0, Limit::AtOnce, Ladder::EndsTheBoot, Ladder::WrongBodies},
    // The body cap ends it; on the version check the deadline may come first.
    {"Endless", Peer::DevServer, FaultKind::Endless, 0, Limit::Transfer, Ladder::Climbs, Ladder::Climbs},
    {"RedirectLoop", Peer::DevServer, FaultKind::Redirect, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"Downgrade", Peer::DevServer, FaultKind::Downgrade, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"PortNeverSpeaks", Peer::Silent, std::nullopt, 0, Limit::Connect, Ladder::Climbs, Ladder::Climbs},
    {"TlsThenSilence", Peer::HandshakeThenSilent, std::nullopt, 0, Limit::Transfer, Ladder::Climbs,
     Ladder::Climbs},
    {"UntrustedCertificate", Peer::Untrusted, std::nullopt, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"RedirectToHttp", Peer::RedirectToHttp, std::nullopt, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"RedirectToFile", Peer::RedirectToFile, std::nullopt, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
    {"RedirectToFtp", Peer::RedirectToFtp, std::nullopt, 0, Limit::AtOnce, Ladder::Climbs, Ladder::Climbs},
};

struct NetworkCase {
    std::size_t Index;
    const Row* Fault;
    Target On;

    std::string Name() const {
        return std::string(Fault->Name) + (On == Target::VersionCheck ? "OnVersionCheck" : "OnPackages");
    }
    Ladder Expected() const { return On == Target::VersionCheck ? Fault->OnVersion : Fault->OnPackages; }
    std::chrono::milliseconds Bound() const {
        const auto transfer = On == Target::VersionCheck ? ApiDeadline : StallWindow;
        return (Fault->EndsBy == Limit::Transfer ? transfer : ConnectTimeout) + 1s;
    }
};

std::vector<NetworkCase> Cases() {
    std::vector<NetworkCase> cases;
    for (const auto& row : Rows)
        for (const auto target : {Target::VersionCheck, Target::Packages})
            cases.push_back({cases.size(), &row, target});
    return cases;
}

void PrintTo(const NetworkCase& networkCase, std::ostream* out) { *out << networkCase.Name(); }

// The peers a case runs against besides the world's dev server. The file and ftp redirects point
// at places that would serve or take the request if they were followed: the real bytes on disk,
// and a silent port that counts who connects.
struct Peers {
    TemporaryFolder Folder;
    std::filesystem::path Release = Folder.Path() / "release";
    std::optional<LoopbackPeer> Rogue;
    std::optional<LoopbackPeer> Bystander;
    std::optional<tools::devserver::DevServer> Stranger;

    std::string BaseUrl() const {
        if (Stranger) return Stranger->BaseUrl();
        return Rogue ? Rogue->BaseUrl() : "";
    }
};

std::function<std::string(const std::string&)> LocationFor(Peer peer, Peers& peers) {
    if (peer == Peer::RedirectToFile)
        return [&peers](const std::string& path) {
            const auto file = path == tools::devserver::VersionPath
                                  ? peers.Release / "version.json"
                                  : peers.Release / "content" / path.substr(1);
            return "file://" + file.string();
        };
    const std::string scheme = peer == Peer::RedirectToHttp ? "http" : "ftp";
    const int port = peers.Bystander->Port();
    return [scheme, port](const std::string& path) {
        return fmt::format("{0}://127.0.0.1:{1}{2}", scheme, port, path);
    };
}

void StartPeers(Peer peer, Peers& peers) {
    PublishExampleRelease(peers.Release);
    switch (peer) {
        case Peer::DevServer:
            return;
        case Peer::Silent:
            peers.Rogue.emplace(LoopbackPeerOptions{PeerBehaviour::Silent, {}});
            return;
        case Peer::HandshakeThenSilent:
            peers.Rogue.emplace(LoopbackPeerOptions{PeerBehaviour::HandshakeThenSilent, {}});
            return;
        case Peer::Untrusted: {
            tools::devserver::DevServerOptions options;
            options.ReleaseFolder = peers.Release;
            peers.Stranger.emplace(options);
            return;
        }
        default:
            peers.Bystander.emplace(LoopbackPeerOptions{PeerBehaviour::Silent, {}});
            peers.Rogue.emplace(LoopbackPeerOptions{PeerBehaviour::Redirect, LocationFor(peer, peers)});
    }
}

std::string RetryStatus(Target target, std::size_t count) {
    return fmt::format(fmt::runtime(target == Target::VersionCheck ? "正在重新加载游戏资源版本[{0}]"
                                                                   : "正在重新加载游戏资源[{0}]"),
                       count);
}

// What one case found; a failure names what broke.
struct Findings {
    std::size_t Trials = 0;
    std::vector<std::string> Failures;

    void Check(bool holds, const std::string& failure) {
        if (!holds) Failures.push_back(failure);
    }
};

class NetworkFault : public testing::TestWithParam<NetworkCase> {
protected:
    void SetUp() override {
        const auto sampled = SweepIndices(Cases().size(), 4);
        if (std::find(sampled.begin(), sampled.end(), GetParam().Index) == sampled.end())
            GTEST_SKIP() << "visited in the full form only (LAUNCHER_RELIABILITY=full)";
    }

    LaunchWorldOptions Options(Peers& peers) const {
        const auto& networkCase = GetParam();
        auto options = DeviceOptions();
        options.Web = {
            {"connectTimeoutMs", ConnectTimeout.count()},
            {"deadlineMs", ApiDeadline.count()},
            {"stallSeconds", std::chrono::duration_cast<std::chrono::seconds>(StallWindow).count()},
            {"stallBytesPerSecond", 100},
            {"bodyCaps", {{"content", ContentCap}}}};
        const bool onVersion = networkCase.On == Target::VersionCheck;
        if (networkCase.Fault->Fault) {
            const std::string path = onVersion ? std::string(tools::devserver::VersionPath)
                                               : ExamplePackage("Game.Core").RequestPath();
            options.Faults = {{*networkCase.Fault->Fault, networkCase.Fault->Value, -1, path}};
        }
        StartPeers(networkCase.Fault->Answers, peers);
        (onVersion ? options.PlatformHost : options.CdnServer) = peers.BaseUrl();
        return options;
    }
};

// The sandbox after failed attempts: no package cache file at all, and none that does not match
// the digest in its name.
void CheckNothingUnverifiedCached(const std::filesystem::path& sandbox, Findings& findings) {
    for (const auto& name : FileNames(sandbox)) {
        // What a download kept for its next attempt is no cache file: only its verified whole is.
        if (!name.starts_with("Game.") || PackageDownload::IsKeptDownload(name)) continue;
        const auto digest = name.substr(name.rfind('_') + 1, 32);
        const bool verified = game::packages::Md5Hex(ReadBytes(sandbox / name)) == digest;
        findings.Failures.push_back("a package cache file after failed downloads: " + name +
                                    (verified ? "" : ", not matching its name"));
    }
}

void CheckAttemptTimes(const NetworkCase& networkCase, const AttemptClock& clock, std::size_t lines,
                       Findings& findings) {
    findings.Check(clock.Attempts().size() == lines,
                   fmt::format("{0} attempts timed for {1} attempt lines", clock.Attempts().size(), lines));
    for (std::size_t i = 0; i < clock.Attempts().size(); ++i)
        findings.Check(clock.Attempts()[i] <= networkCase.Bound(),
                       fmt::format("attempt {0} took {1} ms, over its bound of {2} ms", i + 1,
                                   clock.Attempts()[i].count(), networkCase.Bound().count()));
}

// The attempt lines of a climbing ladder: warnings up to the count 3, errors from 4 on; for wrong
// bodies an MD5 error line at every count.
void CheckRungLines(const NetworkCase& networkCase, const std::vector<std::string>& lines,
                    const std::string& url, Findings& findings) {
    for (std::size_t count = 0; count < lines.size(); ++count) {
        std::string expected;
        if (networkCase.On == Target::VersionCheck)
            expected = count < AutomaticAttempts
                           ? fmt::format("warning [getVersion][{0}] Exception: ", count)
                           : fmt::format("error [getVersion][{0}][{1}] Result:", count, url);
        else if (networkCase.Expected() == Ladder::WrongBodies)
            expected = fmt::format("error [GetDataAsync][{0}][{1}] MD5:", count, url);
        else
            expected = fmt::format("{0} [GetDataAsync][{1}][{2}] ",
                                   count < AutomaticAttempts ? "warning" : "error", count, url);
        findings.Check(lines[count].starts_with(expected),
                       "attempt line \"" + lines[count] + "\", expected \"" + expected + "...\"");
    }
}

// The retry statuses shown, in order: 1 to 3 for the automatic retries, 4 after the press.
void CheckRetryStatuses(const NetworkCase& networkCase, const std::vector<std::string>& statuses,
                        Findings& findings) {
    std::vector<std::string> shown;
    const std::string stem =
        RetryStatus(networkCase.On, 0).substr(0, RetryStatus(networkCase.On, 0).find('['));
    for (const auto& status : statuses)
        if (status.starts_with(stem + "[")) shown.push_back(status);
    std::vector<std::string> expected;
    for (std::size_t count = 1; count <= AutomaticAttempts; ++count)
        expected.push_back(RetryStatus(networkCase.On, count));
    findings.Check(shown == expected, "retry statuses " + fmt::format("{}", fmt::join(shown, ", ")) +
                                          ", expected " + fmt::format("{}", fmt::join(expected, ", ")));
}

TEST_P(NetworkFault, EveryAttemptEndsInTimeTheLadderClimbsAndNothingUnverifiedIsCached) {
    const auto& networkCase = GetParam();
    Peers peers;
    LaunchWorld world(Options(peers));
    if (peers.Rogue) std::ofstream(world.Root() / "ca.pem", std::ios::app) << peers.Rogue->TrustPem();
    const bool onVersion = networkCase.On == Target::VersionCheck;
    const auto core = ExamplePackage("Game.Core");
    const std::string host = peers.BaseUrl().empty() ? world.Server().BaseUrl() : peers.BaseUrl();
    const std::string url =
        host + (onVersion ? std::string(tools::devserver::VersionPath) : core.RequestPath());
    AttemptClock clock(world, onVersion ? "[getVersion][" : "[GetDataAsync][", [&] {
        return onVersion || IndexOf(world.Lines(), "info [LoadAssemblyAsync] url: ") < world.Lines().size();
    });
    const auto budget = [&](std::size_t attempts) { return networkCase.Bound() * attempts + 20s; };
    world.AddLauncher();

    Findings findings;
    if (networkCase.Expected() == Ladder::EndsTheBoot) {
        findings.Check(
            clock.RunUntil([] { return GameLauncher::Outcome() == BootOutcome::Failed; }, budget(1)),
            "the boot did not fail");
        findings.Check(clock.AttemptLines().empty(), "a retry after an unreadable answer");
        findings.Check(world.VersionRequestCount() == 1,
                       fmt::format("{0} version requests", world.VersionRequestCount()));
        findings.Check(!world.IsRetryPanelShown(), "the retry panel shows");
        CheckAttemptTimes(networkCase, clock, 1, findings);
    } else {
        findings.Check(clock.RunUntil([&] { return world.IsRetryPanelShown(); }, budget(AutomaticAttempts)),
                       "no retry panel after the automatic retries");
        findings.Check(clock.AttemptLines().size() == AutomaticAttempts,
                       fmt::format("{0} attempt lines before the panel", clock.AttemptLines().size()));
        world.PressRetry();
        findings.Check(
            clock.RunUntil([&] { return clock.AttemptLines().size() > AutomaticAttempts; }, budget(1)),
            "no attempt after the press");
        findings.Check(clock.RunUntil([&] { return world.IsRetryPanelShown(); }, 5s),
                       "the retry panel does not show again");
        const auto lines = clock.AttemptLines();
        CheckRungLines(networkCase, lines, url, findings);
        CheckRetryStatuses(networkCase, clock.Statuses(), findings);
        CheckAttemptTimes(networkCase, clock, lines.size(), findings);
    }
    findings.Check(GameLauncher::Outcome() != BootOutcome::Started, "the game started");
    if (peers.Bystander)
        findings.Check(peers.Bystander->Accepted() == 0, "the redirect's target was contacted");
    CheckNothingUnverifiedCached(world.Sandbox(), findings);

    findings.Trials = clock.Attempts().size();
    Report(
        "network faults: " + networkCase.Name(), findings.Trials, findings.Failures.size(),
        fmt::format("every attempt ends within {0} ms (its timeout + 1 s), longest {1} ms; rungs in order; "
                    "nothing unverified cached",
                    networkCase.Bound().count(),
                    clock.Attempts().empty() ? 0 : std::ranges::max(clock.Attempts()).count()));
    for (const auto& failure : findings.Failures) ADD_FAILURE() << networkCase.Name() << ": " << failure;
}

INSTANTIATE_TEST_SUITE_P(Table, NetworkFault, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Name(); });

}  // namespace
