// Package downloads of a cold launch against the dev server: one connection for every request,
// what a cut download keeps and how the next attempt asks only for the rest, the answers that
// make it start over, and the progress an observer sees. The server's own counts say what went
// over the wire.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "launcher/DownloadProgress.h"
#include "launcher/PackageDownload.h"
#include "tests/launcher/CodePackages.h"
#include "tools/launcher-devserver/ByteRange.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::DownloadProgress;
using game::launcher::GameLauncher;
using game::launcher::LaunchProgress;
using game::launcher::PackageDownload;
using platform::engine::LogLevel;
using testing::IsEmpty;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;
using namespace testing_support;

const CodePackage& Core() {
    static const CodePackage core = ExamplePackage("Game.Core");
    return core;
}

std::filesystem::path PartialFile(const std::filesystem::path& sandbox) {
    return sandbox / ("Game.Core_" + Core().Digest + std::string(PackageDownload::PartialSuffix));
}

std::filesystem::path ValidatorFile(const std::filesystem::path& sandbox) {
    return sandbox / ("Game.Core_" + Core().Digest + std::string(PackageDownload::ValidatorSuffix));
}

FaultRule OnCore(FaultKind kind, int count) { return FaultRule{kind, 0, count, Core().RequestPath()}; }

// Game.Core's progress as an observer of the launch's signal saw it, report by report.
class CoreProgress {
public:
    CoreProgress()
        : _subscription(GameLauncher::Progress().Subscribe([this](const LaunchProgress& launch) {
              for (const auto& module : launch.Modules)
                  if (module.Module == "Game.Core") Seen.push_back(module);
          })) {}
    ~CoreProgress() { GameLauncher::Progress().Unsubscribe(_subscription); }

    std::vector<game::launcher::ModuleProgress> Seen;

private:
    DownloadProgress::Subscription _subscription;
};

// A launch must start, with Game.Core cached as served and nothing of its download left over.
void ExpectStartedAndClean(LaunchWorld& world, BootOutcome outcome) {
    EXPECT_EQ(outcome, BootOutcome::Started);
    EXPECT_EQ(ReadBytes(world.Sandbox() / Core().CacheName()), Core().Bytes);
    EXPECT_FALSE(std::filesystem::exists(PartialFile(world.Sandbox())));
    EXPECT_FALSE(std::filesystem::exists(ValidatorFile(world.Sandbox())));
    EXPECT_THAT(world.Lines(LogLevel::Error), IsEmpty());
}

TEST(Download, AColdLaunchMakesOneConnectionForTheVersionCheckAndBothPackages) {
    LaunchWorld world(DeviceOptions());
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    EXPECT_EQ(world.VersionRequestCount(), 1u);
    EXPECT_EQ(world.Server().RequestCount("/assemblies/"), 2u);
    EXPECT_EQ(world.Server().ConnectionsAccepted(), 1u);
}

TEST(Download, ACutDownloadAsksOnlyForTheRestOnItsNextAttempt) {
    // Against a server that ignores ranges the same cut costs the package and a half: the figure
    // the continued download saves, measured in the same run.
    std::size_t sent[2] = {};
    for (const bool serverIgnoresRanges : {false, true}) {
        SCOPED_TRACE(serverIgnoresRanges ? "ranges ignored" : "ranges answered");
        auto options = DeviceOptions();
        options.Faults = {OnCore(FaultKind::Cut, 1)};
        if (serverIgnoresRanges) options.Faults.push_back(OnCore(FaultKind::Whole, -1));
        LaunchWorld world(options);
        world.AddLauncher();
        ExpectStartedAndClean(world, world.RunUntilBootEnds());
        EXPECT_EQ(world.Server().RequestCount(Core().RequestPath()), 2u);
        EXPECT_EQ(Containing(world.Lines(LogLevel::Warning), "[GetDataAsync][0]").size(), 1u);
        sent[serverIgnoresRanges] = world.Server().BytesSent(Core().RequestPath());
    }
    const std::size_t whole = Core().Bytes.size();
    EXPECT_EQ(sent[0], whole) << "half cut short, the other half asked for: the package crossed once";
    EXPECT_EQ(sent[1], whole / 2 + whole);
    std::printf(
        "download | Game.Core %zu bytes, cut at 50%% | %zu bytes sent continued | %zu bytes sent "
        "started over\n",
        whole, sent[0], sent[1]);
}

TEST(Download, ADigestMismatchDiscardsWhatTheDownloadKept) {
    auto options = DeviceOptions();
    // A whole wrong body, then nothing more: the ladder shows its panel with the partial file as
    // the mismatch left it.
    options.Faults = {OnCore(FaultKind::Wrong, 1), OnCore(FaultKind::Reset, -1)};
    LaunchWorld world(options);
    world.AddLauncher();
    world.Engine().RunUntil([&] { return world.IsRetryPanelShown(); }, 20000);
    ASSERT_TRUE(world.IsRetryPanelShown());
    EXPECT_EQ(Containing(world.Lines(LogLevel::Error), "MD5:").size(), 1u);
    // A body judged wrong is removed at once, not left for the next launch on the same digest.
    EXPECT_FALSE(std::filesystem::exists(PartialFile(world.Sandbox())));
    EXPECT_FALSE(std::filesystem::exists(ValidatorFile(world.Sandbox())));
}

// A hostile content server answers the continued request with a part that never ends: what it
// sends past the whole length its Content-Range announced is refused before it reaches the
// partial file, and the kept bytes go, so the next attempt asks for the whole package.
TEST(Download, APartLongerThanTheAnnouncedWholeNeverGrowsThePartialFile) {
    const std::size_t whole = Core().Bytes.size();
    auto options = DeviceOptions();
    const std::size_t cap = 4 * whole;
    options.Web = {{"bodyCaps", {{"content", cap}}}};
    options.Faults = {
        OnCore(FaultKind::Cut, 1),
        FaultRule{FaultKind::Endless, 8 * static_cast<std::int64_t>(whole), 1, Core().RequestPath()}};
    LaunchWorld world(options);
    world.AddLauncher();
    std::uintmax_t largest = 0;
    const auto partial = PartialFile(world.Sandbox());
    world.Engine().RunUntil(
        [&] {
            std::error_code error;
            const auto size = std::filesystem::file_size(partial, error);
            if (!error) largest = std::max(largest, size);
            return GameLauncher::Outcome() == BootOutcome::Started ||
                   GameLauncher::Outcome() == BootOutcome::Failed;
        },
        20000);
    ExpectStartedAndClean(world, GameLauncher::Outcome());
    EXPECT_LE(largest, whole) << "the partial file grew past the whole package";
    EXPECT_EQ(Containing(world.Lines(LogLevel::Warning), "more than").size(), 1u)
        << "the endless part is one failed attempt";
    EXPECT_EQ(world.Server().RequestCount(Core().RequestPath()), 3u) << "cut, endless part, whole";
}

// What a sandbox holds of an earlier launch's download of Game.Core when the next launch begins.
enum class Kept { FirstHalf, ZerosForTheFirstHalf, MoreThanTheWhole, MoreThanTheCap };
enum class Validator { None, Current, Stale };

struct KeptCase {
    const char* Name;
    Kept Partial;
    Validator Named;
    bool ServerIgnoresRanges;
    // Bytes of Game.Core the server sends in the launch, and the requests it gets.
    std::size_t (*Sent)(std::size_t whole, std::size_t half);
    std::size_t Requests;
    // A refused range or a continued download that does not verify starts over, with a warning.
    bool StartsOverAtOnce;
    // The web client's content cap just above the package, rather than the default.
    bool SmallCap;
};

// The content cap of the rows that ask for a small one, just above the larger package;
// MoreThanTheCap keeps more.
std::size_t SmallCap() {
    return std::max(Core().Bytes.size(), ExamplePackage("Game.Main").Bytes.size()) + 1024;
}

const KeptCase KeptCases[] = {
    {"HalfWithItsValidatorIsContinued", Kept::FirstHalf, Validator::Current, false,
     [](std::size_t whole, std::size_t half) { return whole - half; }, 1, false, false},
    {"HalfWithAnotherVersionsValidatorStartsOver", Kept::FirstHalf, Validator::Stale, false,
     [](std::size_t whole, std::size_t) { return whole; }, 1, false, false},
    {"HalfWithoutAValidatorStartsOver", Kept::FirstHalf, Validator::None, false,
     [](std::size_t whole, std::size_t) { return whole; }, 1, false, false},
    {"HalfFromAServerThatIgnoresRangesStartsOver", Kept::FirstHalf, Validator::Current, true,
     [](std::size_t whole, std::size_t) { return whole; }, 1, false, false},
    {"MoreThanTheWholeStartsOverAfterTheServerRefusesTheRange", Kept::MoreThanTheWhole, Validator::Current,
     false, [](std::size_t whole, std::size_t) { return whole; }, 2, true, false},
    {"BytesThatDoNotVerifyStartOverAndAreNeverLoaded", Kept::ZerosForTheFirstHalf, Validator::Current, false,
     [](std::size_t whole, std::size_t half) { return whole - half + whole; }, 2, true, false},
    // No package may be that long: the kept bytes are dropped unread and never asked to be continued.
    {"MoreThanTheCapIsDiscardedBeforeAnyRequest", Kept::MoreThanTheCap, Validator::Current, false,
     [](std::size_t whole, std::size_t) { return whole; }, 1, false, true},
};

std::vector<std::uint8_t> KeptBytes(Kept kept) {
    const auto& whole = Core().Bytes;
    const std::size_t half = whole.size() / 2;
    switch (kept) {
        case Kept::FirstHalf:
            return {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(half)};
        case Kept::ZerosForTheFirstHalf:
            return std::vector<std::uint8_t>(half, 0);
        case Kept::MoreThanTheWhole: {
            auto longer = whole;
            longer.insert(longer.end(), 7, 0x5a);
            return longer;
        }
        case Kept::MoreThanTheCap: {
            auto longer = whole;
            longer.resize(SmallCap() + 1024, 0x5a);
            return longer;
        }
    }
    return {};
}

TEST(Download, WhatAnEarlierLaunchKeptIsContinuedOrStartedOverAsTheServerAnswers) {
    for (const auto& row : KeptCases) {
        SCOPED_TRACE(row.Name);
        TemporaryFolder device;
        auto options = DeviceOptions();
        options.Sandbox = device.Path() / "sandbox";
        if (row.ServerIgnoresRanges) options.Faults = {OnCore(FaultKind::Whole, -1)};
        if (row.SmallCap) options.Web = {{"bodyCaps", {{"content", SmallCap()}}}};
        LaunchWorld world(options);
        const auto validators =
            tools::devserver::ValidatorsOf(world.Release() / "content" / Core().RequestPath().substr(1));
        ASSERT_TRUE(validators);
        std::filesystem::create_directories(options.Sandbox);
        const auto kept = KeptBytes(row.Partial);
        WriteBytes(PartialFile(options.Sandbox), kept);
        if (row.Named != Validator::None) {
            const std::string tag =
                row.Named == Validator::Current ? validators->ETag : "\"another version\"";
            WriteBytes(ValidatorFile(options.Sandbox), {tag.begin(), tag.end()});
        }
        CoreProgress progress;

        world.AddLauncher();
        ExpectStartedAndClean(world, world.RunUntilBootEnds());
        EXPECT_EQ(world.Server().BytesSent(Core().RequestPath()),
                  row.Sent(Core().Bytes.size(), Core().Bytes.size() / 2));
        EXPECT_EQ(world.Server().RequestCount(Core().RequestPath()), row.Requests);
        EXPECT_EQ(Containing(world.Lines(LogLevel::Warning), "fetching it whole").size(),
                  row.StartsOverAtOnce ? 1u : 0u);
        EXPECT_THAT(Containing(world.Lines(), "[GetDataAsync]"), IsEmpty()) << "no attempt failed";
        ASSERT_FALSE(progress.Seen.empty());
        // A launch with a validator starts from what it kept; the last report is the whole.
        const bool continues = row.Named != Validator::None && row.Partial != Kept::MoreThanTheCap;
        EXPECT_EQ(progress.Seen.front().Received, continues ? kept.size() : 0u);
        EXPECT_EQ(progress.Seen.back().Received, Core().Bytes.size());
        EXPECT_EQ(progress.Seen.back().Expected, Core().Bytes.size());
    }
}

TEST(Download, APartThatDoesNotStartAtTheKeptLengthIsRefusedBeforeAByteOfItIsKept) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    // Asked for the rest, the server answers once with a part from the package's first byte.
    options.Faults = {OnCore(FaultKind::Elsewhere, 1)};
    LaunchWorld world(options);
    const auto validators =
        tools::devserver::ValidatorsOf(world.Release() / "content" / Core().RequestPath().substr(1));
    ASSERT_TRUE(validators);
    std::filesystem::create_directories(options.Sandbox);
    const auto kept = KeptBytes(Kept::FirstHalf);
    WriteBytes(PartialFile(options.Sandbox), kept);
    WriteBytes(ValidatorFile(options.Sandbox), {validators->ETag.begin(), validators->ETag.end()});
    CoreProgress progress;

    world.AddLauncher();
    ExpectStartedAndClean(world, world.RunUntilBootEnds());
    const std::size_t whole = Core().Bytes.size();
    EXPECT_EQ(Containing(world.Lines(LogLevel::Warning), "does not follow the kept bytes").size(), 1u);
    EXPECT_THAT(Containing(world.Lines(), "MD5:"), IsEmpty());
    EXPECT_EQ(world.Server().RequestCount(Core().RequestPath()), 2u);
    EXPECT_EQ(world.Server().BytesSent(Core().RequestPath()), whole + whole) << "the refused part, then all";
    // Until the download starts over, it holds no more than what was kept.
    const auto startOver = std::find_if(progress.Seen.begin(), progress.Seen.end(),
                                        [&](const auto& module) { return module.Received < kept.size(); });
    ASSERT_NE(startOver, progress.Seen.end());
    for (auto report = progress.Seen.begin(); report != startOver; ++report)
        EXPECT_EQ(report->Received, kept.size());
}

struct ProgressCase {
    const char* Name;
    std::vector<FaultRule> Faults;
    bool LengthKnown;
};

TEST(Download, AnObserverSeesEveryPackageGrowToItsLengthOrToAnUnknownOne) {
    const ProgressCase cases[] = {
        {"LengthAnnounced", {}, true},
        {"ChunkedWithoutALength", {OnCore(FaultKind::Chunked, -1)}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        auto options = DeviceOptions();
        options.Faults = row.Faults;
        LaunchWorld world(options);
        CoreProgress progress;
        std::vector<LaunchProgress> launch;
        const auto subscription =
            GameLauncher::Progress().Subscribe([&](const LaunchProgress& now) { launch.push_back(now); });
        world.AddLauncher();
        const auto outcome = world.RunUntilBootEnds();
        GameLauncher::Progress().Unsubscribe(subscription);
        ExpectStartedAndClean(world, outcome);

        ASSERT_GE(progress.Seen.size(), 3u);
        EXPECT_EQ(progress.Seen.front().Received, 0u);
        for (std::size_t i = 1; i < progress.Seen.size(); ++i)
            EXPECT_GE(progress.Seen[i].Received, progress.Seen[i - 1].Received) << "report " << i;
        EXPECT_EQ(progress.Seen.back().Received, Core().Bytes.size());
        const std::optional<std::uint64_t> expected =
            row.LengthKnown ? std::optional<std::uint64_t>(Core().Bytes.size()) : std::nullopt;
        EXPECT_EQ(progress.Seen.back().Expected, expected);
        // The whole launch's figures add up its modules', unknown while one of them is.
        ASSERT_FALSE(launch.empty());
        std::uint64_t received = 0;
        for (const auto& module : launch.back().Modules) received += module.Received;
        EXPECT_EQ(launch.back().Received, received);
        if (!row.LengthKnown) {
            EXPECT_EQ(launch.back().Expected, std::nullopt);
        }
    }
}

}  // namespace
