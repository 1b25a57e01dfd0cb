// The package fetch and cache on the device path: whole launches against the dev server, with the
// example game's real code packages, a real sandbox folder and the retry ladder on the virtual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>

#include "launcher/PackageDownload.h"
#include "packages/Md5Digest.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/Watchdog.h"
#include "tests/launcher/CodePackages.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::GameLauncher;
using platform::engine::LogLevel;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace testing_support;
using namespace std::chrono_literals;

// The launcher's retry text, meaning "reloading game resources", with the failed-attempt count in
// the brackets. The tests compare whole status lines with it, so a change to the launcher's
// wording has to be made here too.
constexpr const char* RetryStatus = "正在重新加载游戏资源[{0}]";

// fmt::runtime has the pattern parsed when called instead of checked while compiling.
// RetryStatusFor(2) gives the text ending in [2].
std::string RetryStatusFor(int count) { return fmt::format(fmt::runtime(RetryStatus), count); }

// True once the boot can go no further, whether it started the game or failed; Running keeps the
// waiting loops going. The outcome is read through a static call, so it needs no world and can be
// passed as it is as a `done` condition.
bool BootEnded() {
    return GameLauncher::Outcome() == BootOutcome::Started || GameLauncher::Outcome() == BootOutcome::Failed;
}

// One text the status line showed, with the engine's virtual time when it was first sampled.
// Differences between two entries are therefore waits on that clock, not real time.
struct StatusChange {
    std::string Text;
    std::chrono::microseconds At;
};

// Runs a frame (the start hook, on a fresh launcher), then frames until `done` holds, recording
// every change of the status line with the frame time it was first seen at.
std::vector<StatusChange> RunRecordingStatus(LaunchWorld& world, const std::function<bool()>& done,
                                             std::uint64_t maxFrames = 20000) {
    // Only the last recorded text is compared, so a text that comes back after another one is
    // recorded again: 1, empty, 1 gives three entries, while 1, 1, 1 gives one.
    std::vector<StatusChange> changes;
    auto sample = [&] {
        // The status line is optional: while there is none, nothing is recorded. An empty text is
        // a value of its own and is recorded, which is how the tests see the line being cleared.
        const auto status = world.StatusLine();
        if (status && (changes.empty() || changes.back().Text != *status))
            changes.push_back({*status, world.Engine().Time()});
    };
    // This frame runs before the first sample and before `done` is first asked, so after a press
    // the launcher gets a frame to react.
    world.Engine().RunFrame();
    // The result of RunUntil is dropped, so running out of frames looks the same as `done`
    // holding. Callers check the condition they waited for themselves.
    world.Engine().RunUntil(
        [&] {
            // Sampling comes before `done`, so the text shown on the very frame that ends the wait
            // is recorded too.
            sample();
            return done();
        },
        maxFrames);
    // One more frame and sample catch a text that changes just after `done` first holds, such as
    // the line being cleared when the boot ends.
    world.Engine().RunFrame();
    sample();
    return changes;
}

// Drops the times, for tests that care about the order of the texts and not about how long each
// one stood.
std::vector<std::string> Texts(const std::vector<StatusChange>& changes) {
    std::vector<std::string> texts;
    for (const auto& change : changes) texts.push_back(change.Text);
    return texts;
}

// The time of the first change to `text`.
std::chrono::microseconds TimeOf(const std::vector<StatusChange>& changes, const std::string& text) {
    for (const auto& change : changes)
        if (change.Text == text) return change.At;
    // ADD_FAILURE marks the test failed but lets it go on; a fatal assertion cannot be used in a
    // function that returns a value. The zero time returned after it is only a placeholder.
    ADD_FAILURE() << "the status line never showed " << text;
    return {};
}

// The full address as the launcher logs it. The request path brings its own leading slash, so
// nothing is put between the two parts.
std::string Url(LaunchWorld& world, const CodePackage& package) {
    return world.Server().BaseUrl() + package.RequestPath();
}

// The sandbox starts without cache files here, so both packages have to come from the server. The
// later tests change one condition each against this plain course of a launch.
TEST(PackageFetch, AColdLaunchFetchesVerifiesAndCachesBothPackages) {
    LaunchWorld world(DeviceOptions());
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);

    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    // Exactly one request each: a second one would mean that a good download was thrown away and
    // fetched again.
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), 1u);
    EXPECT_EQ(world.Server().RequestCount(main.RequestPath()), 1u);
    EXPECT_EQ(ReadBytes(world.Sandbox() / core.CacheName()), core.Bytes) << "cached byte for byte as served";
    EXPECT_EQ(ReadBytes(world.Sandbox() / main.CacheName()), main.Bytes);
    // ElementsAre checks order and completeness at once: Game.Core is loaded before Game.Main,
    // both from a url, and no other line carries this tag.
    EXPECT_THAT(Containing(world.Lines(), "[LoadAssemblyAsync]"),
                ElementsAre("info [LoadAssemblyAsync] url: " + Url(world, core),
                            "info [LoadAssemblyAsync] url: " + Url(world, main)));
    EXPECT_THAT(world.Lines(LogLevel::Warning), IsEmpty());
    EXPECT_THAT(world.Lines(LogLevel::Error), IsEmpty());
    ASSERT_NE(world.Loader().FindLoaded("Game.Core"), nullptr);
    ASSERT_NE(world.Loader().FindLoaded("Game.Main"), nullptr);
    // A position equal to the number of lines stands for "not found", so being different from it
    // means that the game's entry ran and logged its start.
    EXPECT_NE(IndexOf(world.Lines(), "info [Game.Main] StartGame: build type 2"), world.Lines().size());
    // The launcher's own object is gone once the game has started.
    EXPECT_EQ(world.Engine().FindObject("Launcher"), nullptr);
}

TEST(PackageFetch, AWarmLaunchReadsBothCacheFilesAndRequestsNoPackage) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    // The folder belongs to the test and not to a world, so what the first launch caches is still
    // there for the second.
    options.Sandbox = device.Path() / "sandbox";
    {
        // The inner scope ends the first world before the second is made, so the two never run
        // side by side on one sandbox.
        LaunchWorld first(options);
        first.AddLauncher();
        ASSERT_EQ(first.RunUntilBootEnds(), BootOutcome::Started);
    }
    LaunchWorld second(options);
    second.AddLauncher();
    ASSERT_EQ(second.RunUntilBootEnds(), BootOutcome::Started);

    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    // Each world is asked through its own server, so these counts leave out the downloads of the
    // first launch.
    EXPECT_EQ(second.Server().RequestCount(core.RequestPath()), 0u);
    EXPECT_EQ(second.Server().RequestCount(main.RequestPath()), 0u);
    const std::string sandbox = options.Sandbox.string();
    auto lines = Containing(second.Lines(), "[LoadAssemblyAsync]");
    const auto fetchLines = Containing(second.Lines(), "[GetDataAsync]");
    // The fetch lines are appended to the load lines so that one ElementsAre covers both tags: a
    // single [GetDataAsync] line would make the list too long and fail it.
    lines.insert(lines.end(), fetchLines.begin(), fetchLines.end());
    EXPECT_THAT(lines, ElementsAre("info [LoadAssemblyAsync] path: " + sandbox + "/" + core.CacheName(),
                                   "info [LoadAssemblyAsync] path: " + sandbox + "/" + main.CacheName()));
    EXPECT_THAT(second.Lines(LogLevel::Warning), IsEmpty());
    EXPECT_THAT(second.Lines(LogLevel::Error), IsEmpty());
}

TEST(PackageFetch, AMissDeletesOnlyTheSameModulesStaleFiles) {
    TemporaryFolder device;
    const auto sandbox = device.Path() / "sandbox";
    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    // This file and the next are stale: both start with the module's name and an underscore, but
    // neither carries the current digest. The second shows that what follows the underscore need
    // not look like a digest.
    WriteBytes(sandbox / "Game.Core_0123456789abcdef0123456789abcdef.bytes", {1, 2, 3});
    WriteBytes(sandbox / "Game.Core_old.bytes", {4});
    // Shares the text Game.Core but goes on with a dot instead of an underscore, so it belongs to
    // another module and has to survive.
    WriteBytes(sandbox / "Game.Core.Tools_1.bytes", {5});
    // A valid cache file for Game.Main, so only Game.Core misses. It shows that one module's miss
    // leaves another module's file alone.
    WriteBytes(sandbox / main.CacheName(), main.Bytes);
    WriteBytes(sandbox / "metas_tag1.bytes", ReadBytes(LAUNCHER_APP_DIR "/data/metadata.bytes"));
    // A folder whose own name fits the stale pattern, with a file inside it. Neither may be
    // removed by the cleaning.
    WriteBytes(sandbox / "Game.Core_folder.bytes" / "inside.bytes", {6});

    auto options = DeviceOptions();
    options.Sandbox = sandbox;
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);

    // The names come in byte order, which puts Game.Core.Tools_1 before Game.Core_ and its digest,
    // since a dot (0x2e) sorts before an underscore (0x5f). The launch itself adds the .md5 file
    // beside the metadata copy.
    EXPECT_THAT(FileNames(sandbox), ElementsAre("Game.Core.Tools_1.bytes", core.CacheName(), main.CacheName(),
                                                "metas_tag1.bytes", "metas_tag1.bytes.md5"));
    EXPECT_TRUE(std::filesystem::exists(sandbox / "Game.Core_folder.bytes" / "inside.bytes"))
        << "only files directly in the sandbox folder are matched";
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), 1u);
    EXPECT_EQ(world.Server().RequestCount(main.RequestPath()), 0u)
        << "Game.Main's cache file was kept and used";
}

// Server errors climb the ladder: three automatic retries 1000 ms apart, then the retry panel.
TEST(PackageFetch, FailedDownloadsRetryThreeTimesThenWaitForThePanel) {
    auto options = DeviceOptions();
    const auto core = ExamplePackage("Game.Core");
    // Four answers with status 500 for Game.Core alone: the first attempt and the three automatic
    // retries use them up, so the fifth attempt, made after the press, gets the real package.
    options.Faults = {{tools::devserver::FaultKind::Status, 500, 4, core.RequestPath()}};
    LaunchWorld world(options);
    world.AddLauncher();
    // Ends the recording at the panel. The later checks on the retry texts and their times work on
    // this first recording, before `changes` is replaced.
    auto changes = RunRecordingStatus(world, [&] { return world.IsRetryPanelShown(); });
    ASSERT_TRUE(world.IsRetryPanelShown());
    EXPECT_EQ(world.StatusLine(), "") << "the panel clears the status line";
    const auto url = Url(world, core);
    const auto warnings = Containing(world.Lines(LogLevel::Warning), "[GetDataAsync]");
    ASSERT_EQ(warnings.size(), 4u);
    // The tag counts the failures that came before, so four failed attempts log 0 to 3. The reason
    // after the url is left open, as only the start of the line is compared.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(warnings[i].starts_with(fmt::format("[GetDataAsync][{0}][{1}] ", i, url))) << warnings[i];
    EXPECT_THAT(Containing(world.Lines(LogLevel::Error), "[GetDataAsync]"), IsEmpty())
        << "counts up to 3 only warn";
    // Compares the texts 1 with 2 and 2 with 3, the two waits that lie between automatic retries.
    // The bound is a lower one because a change is only seen on the frame after the wait has run
    // out.
    for (int count = 1; count < 3; ++count)
        EXPECT_GE(TimeOf(changes, RetryStatusFor(count + 1)) - TimeOf(changes, RetryStatusFor(count)),
                  1000ms);
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), 4u);

    world.PressRetry();
    // Recording starts afresh, so `changes` now holds only what was shown after the press.
    changes = RunRecordingStatus(world, BootEnded);
    EXPECT_EQ(GameLauncher::Outcome(), BootOutcome::Started);
    // The press goes on with the count instead of starting over: three automatic retries are
    // followed by number 4.
    EXPECT_EQ(Texts(changes).front(), RetryStatusFor(4));
    EXPECT_EQ(world.StatusLine(), "");
    EXPECT_EQ(ReadBytes(world.Sandbox() / core.CacheName()), core.Bytes);
}

TEST(PackageFetch, AnEmptyBodyCountsAsAFailedAttemptAndLogsNothing) {
    const auto core = ExamplePackage("Game.Core");
    auto options = DeviceOptions();
    // Replaces the default release: the example is published whole, then Game.Core's file is
    // overwritten with no bytes. The server then answers the request successfully, but with an
    // empty body.
    options.PrepareRelease = [&](const std::filesystem::path& release) {
        PublishExampleRelease(release);
        // substr(1) takes off the leading slash. With it the right side would be an absolute path,
        // and joining would throw away the release folder on the left.
        WriteBytes(release / "content" / core.RequestPath().substr(1), {});
    };
    LaunchWorld world(options);
    world.AddLauncher();
    // Stops at the first retry text, while the launcher still waits before its second attempt, so
    // the package can be repaired in between.
    RunRecordingStatus(world, [&] { return world.StatusLine() == RetryStatusFor(1); });
    ASSERT_EQ(world.StatusLine(), RetryStatusFor(1));
    EXPECT_THAT(Containing(world.Lines(), "[GetDataAsync]"), IsEmpty());
    // Puts the real bytes into the folder the running server serves from, so the second attempt
    // succeeds.
    Publish(world.Release(), core);

    const auto changes = RunRecordingStatus(world, BootEnded);
    EXPECT_EQ(GameLauncher::Outcome(), BootOutcome::Started);
    EXPECT_THAT(Containing(world.Lines(), "[GetDataAsync]"), IsEmpty());
    // One empty answer and one good one: the empty body was counted as a failure and caused one
    // retry.
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), 2u);
    EXPECT_EQ(ReadBytes(world.Sandbox() / core.CacheName()), core.Bytes);
}

TEST(PackageFetch, AMismatchedDownloadLogsTheComputedDigestAndIsFetchedAgain) {
    const auto core = ExamplePackage("Game.Core");
    auto options = DeviceOptions();
    // Two wrong bodies, then the real one. They arrive as normal answers, so only the digest check
    // can tell them from the package.
    options.Faults = {{tools::devserver::FaultKind::Wrong, 0, 2, core.RequestPath()}};
    LaunchWorld world(options);
    world.AddLauncher();
    const auto changes = RunRecordingStatus(world, BootEnded);
    ASSERT_EQ(GameLauncher::Outcome(), BootOutcome::Started);

    auto inverted = core.Bytes;
    // Rebuilds the body the server sends for this fault, with every bit turned over: 0x0f becomes
    // 0xf0. The length stays the same. The cast is needed because ~ works on an int.
    for (auto& byte : inverted) byte = static_cast<std::uint8_t>(~byte);
    const auto digest = game::packages::Md5Hex(inverted);
    const auto url = Url(world, core);
    // The digest in these lines is the one computed over the received bytes, not the expected one.
    // They are errors, where a failed request is only a warning at these counts.
    EXPECT_THAT(Containing(world.Lines(), "[GetDataAsync]"),
                ElementsAre(fmt::format("error [GetDataAsync][0][{0}] MD5:{1}", url, digest),
                            fmt::format("error [GetDataAsync][1][{0}] MD5:{1}", url, digest)));
    // Each MD5 line is followed by what it means, with both digests and the length received.
    const std::string note = fmt::format(
        "warning [LoadAssemblyAsync] the file on the content server does not match its name: expected "
        "MD5 {0}, received MD5 {1} over {2} bytes from {3}; upload the package again as the release "
        "wrote it",
        core.Digest, digest, inverted.size(), url);
    // Walks all lines rather than the filtered ones, because the point is that the note stands
    // directly after its MD5 line.
    const auto lines = world.Lines();
    std::size_t notes = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("] MD5:") == std::string::npos) continue;
        // Keeps the next line's index in range: an MD5 line at the very end of the log would have
        // no note to compare.
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1], note);
        ++notes;
    }
    // Without this count the loop would also pass if no MD5 line had been logged at all.
    EXPECT_EQ(notes, 2u);
    // Asks for a superset because the line also shows other texts, among them the empty one that
    // clears it.
    EXPECT_THAT(Texts(changes), testing::IsSupersetOf({RetryStatusFor(1), RetryStatusFor(2)}));
    EXPECT_EQ(ReadBytes(world.Sandbox() / core.CacheName()), core.Bytes)
        << "only the verified bytes are cached";
}

TEST(PackageFetch, AnUpperCaseDigestNeverMatches) {
    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    std::string upper = core.Digest;
    // The lambda takes an unsigned char because toupper is undefined for negative values. Digits
    // stay as they are; only the letters a to f change.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    // The right bytes under the upper-case name. The bytes therefore match in content, and only
    // the spelling of the digest can make the comparison fail.
    const CodePackage served{"Game.Core", core.Bytes, upper};
    auto options = DeviceOptions();
    options.PrepareRelease = [&](const std::filesystem::path& release) {
        Publish(release, served);
        Publish(release, main);
        // The version answer has to name the same spelling, so that the launcher asks for the file
        // that was published.
        std::ofstream(release / "version.json") << AnswerFor(served, main).dump();
    };
    LaunchWorld world(options);
    world.AddLauncher();
    RunRecordingStatus(world, [&] { return world.IsRetryPanelShown(); });
    ASSERT_TRUE(world.IsRetryPanelShown());
    world.PressRetry();
    // The press needs a frame to take the panel down; otherwise the next wait could end at once on
    // the panel that is still showing.
    world.Engine().RunFrame();
    RunRecordingStatus(world, [&] { return world.IsRetryPanelShown(); });
    ASSERT_TRUE(world.IsRetryPanelShown());

    const auto url = world.Server().BaseUrl() + served.RequestPath();
    const auto lines = Containing(world.Lines(), "[GetDataAsync]");
    ASSERT_EQ(lines.size(), 5u) << "three automatic retries, then one after the press";
    // The counts run from 0 to 4 across the press. The logged digest is the computed one, in lower
    // case, which is core.Digest and not the spelling in the url.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i], fmt::format("error [GetDataAsync][{0}][{1}] MD5:{2}", i, url, core.Digest));
    EXPECT_THAT(FileNames(world.Sandbox()), testing::Not(testing::Contains(served.CacheName())));
    // An unfinished download may be kept under a name of its own. A body that proved wrong must
    // not be, or a later launch could go on from it.
    for (const auto& name : FileNames(world.Sandbox()))
        EXPECT_FALSE(game::launcher::PackageDownload::IsKeptDownload(name))
            << name << " outlived its wrong body";
    // Waiting at the panel is not a failure: the boot stays open for as long as nobody presses.
    EXPECT_EQ(GameLauncher::Outcome(), BootOutcome::Running);
}

// Wrong bodies never restart the app, however long they go on; a request failure above 10 does.
TEST(PackageFetch, AFailureAfterElevenMismatchesRestartsAndTheLoadFails) {
    const auto core = ExamplePackage("Game.Core");
    auto options = DeviceOptions();
    // The faults for one path are used in order: eleven wrong bodies take the count to 11, then
    // the status 500 is the first request failure above 10.
    options.Faults = {{tools::devserver::FaultKind::Wrong, 0, 11, core.RequestPath()},
                      {tools::devserver::FaultKind::Status, 500, 1, core.RequestPath()}};
    LaunchWorld world(options);
    world.AddLauncher();
    world.Engine().RunFrame();
    int presses = 0;
    // The limit of 20 keeps the loop finite if the launcher should go on asking for ever. The
    // expected number of presses is well below it.
    while (presses < 20 && !BootEnded()) {
        world.Engine().RunUntil([&] { return world.IsRetryPanelShown() || BootEnded(); }, 20000);
        // No panel here means that the boot ended or that the frames ran out; the outcome check
        // after the loop tells the two apart.
        if (!world.IsRetryPanelShown()) break;
        world.PressRetry();
        ++presses;
        // Waits until the panel is gone, so that the next round does not count the same panel a
        // second time.
        world.Engine().RunUntil([&] { return !world.IsRetryPanelShown(); }, 100);
    }
    ASSERT_EQ(GameLauncher::Outcome(), BootOutcome::Failed);
    // Failures 1 to 3 are retried without a press. Failures 4 to 11 need one each, which makes 11
    // - 3 = 8.
    EXPECT_EQ(presses, 8) << "the 4th to the 11th failed attempt each waited for the panel";
    const auto lines = Containing(world.Lines(), "[GetDataAsync]");
    ASSERT_EQ(lines.size(), 11u) << "the failure that restarts is not logged by the fetch";
    for (int i = 0; i < 11; ++i)
        EXPECT_TRUE(lines[i].starts_with(fmt::format("error [GetDataAsync][{0}][", i)));
    // Eleven wrong bodies and the one failed request: after the restart nothing is asked for
    // again.
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), 12u);
    EXPECT_EQ(world.Lines(LogLevel::Exception).size(), 2u)
        << "the restart that returned, then the failed load";
    EXPECT_THAT(FileNames(world.Sandbox()), testing::Not(testing::Contains(core.CacheName())));
}

TEST(PackageFetch, GameMainsFetchCountsFromZeroAfterGameCoreNeededRetries) {
    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    auto options = DeviceOptions();
    // The faults are tied to their paths, so Game.Main's single failure waits until that package
    // is requested, however many attempts Game.Core needed.
    options.Faults = {{tools::devserver::FaultKind::Status, 500, 2, core.RequestPath()},
                      {tools::devserver::FaultKind::Status, 500, 1, main.RequestPath()}};
    LaunchWorld world(options);
    world.AddLauncher();
    const auto changes = RunRecordingStatus(world, BootEnded);
    ASSERT_EQ(GameLauncher::Outcome(), BootOutcome::Started);

    const auto warnings = Containing(world.Lines(LogLevel::Warning), "[GetDataAsync]");
    ASSERT_EQ(warnings.size(), 3u);
    // Two failures for Game.Core count 0 and 1; Game.Main's first failure is 0 again. A counter
    // shared by both fetches would give 2 here.
    EXPECT_TRUE(warnings[0].starts_with("[GetDataAsync][0][" + Url(world, core) + "] ")) << warnings[0];
    EXPECT_TRUE(warnings[1].starts_with("[GetDataAsync][1][" + Url(world, core) + "] ")) << warnings[1];
    EXPECT_TRUE(warnings[2].starts_with("[GetDataAsync][0][" + Url(world, main) + "] ")) << warnings[2];
    // Each successful download after retries clears the status line before the next step.
    auto texts = Texts(changes);
    // Drops what earlier launch steps showed before the first retry. If no retry text was shown,
    // everything is dropped and the comparison below fails.
    texts.erase(texts.begin(), std::find(texts.begin(), texts.end(), RetryStatusFor(1)));
    EXPECT_THAT(texts, ElementsAre(RetryStatusFor(1), RetryStatusFor(2), "", RetryStatusFor(1), ""));
}

// One way to spoil a valid cache file. Apply edits the file's bytes in place. Name becomes the end
// of the test's name, so it has to be unique and made of letters and digits.
struct CacheDamage {
    const char* Name;
    std::function<void(std::vector<std::uint8_t>&)> Apply;
};

// GoogleTest finds this by the argument's type and prints the name; otherwise it would print the
// struct's raw bytes in each test's description.
void PrintTo(const CacheDamage& damage, std::ostream* out) { *out << damage.Name; }

class DamagedCacheFile : public testing::TestWithParam<CacheDamage> {};

TEST_P(DamagedCacheFile, IsDeletedAndFetchedAgainOnTheNextLaunch) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    const auto core = ExamplePackage("Game.Core");
    const auto cacheFile = options.Sandbox / core.CacheName();
    {
        LaunchWorld first(options);
        first.AddLauncher();
        ASSERT_EQ(first.RunUntilBootEnds(), BootOutcome::Started);
    }
    // Read after the first world is gone, so the damage is done to the finished cache file of a
    // good launch, between two launches.
    auto bytes = ReadBytes(cacheFile);
    GetParam().Apply(bytes);
    WriteBytes(cacheFile, bytes);

    LaunchWorld second(options);
    second.AddLauncher();
    ASSERT_EQ(second.RunUntilBootEnds(), BootOutcome::Started);
    const auto warnings = second.Lines(LogLevel::Warning);
    // The damage costs one warning that names the file, and not a failed attempt: the launch takes
    // the file as a miss and goes to the server.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(cacheFile.string()), std::string::npos) << warnings[0];
    EXPECT_EQ(second.Server().RequestCount(core.RequestPath()), 1u);
    // Game.Main's file is untouched and still serves, so the damage costs one download, not two.
    EXPECT_EQ(second.Server().RequestCount(ExamplePackage("Game.Main").RequestPath()), 0u);
    EXPECT_EQ(ReadBytes(cacheFile), core.Bytes);
}

// Torn and Empty change the file's length. The other three keep it, so they are found only by
// looking at the content: one bit in the middle (0x40), the byte at index 4, and the lowest bit of
// the last byte.
INSTANTIATE_TEST_SUITE_P(
    PackageFetch, DamagedCacheFile,
    testing::Values(CacheDamage{"Torn", [](auto& bytes) { bytes.resize(bytes.size() / 2); }},
                    CacheDamage{"OneByteChanged", [](auto& bytes) { bytes[bytes.size() / 2] ^= 0x40; }},
                    CacheDamage{"Empty", [](auto& bytes) { bytes.clear(); }},
                    // Unpacking stops at the first chunk, long before the digest is complete.
                    CacheDamage{"FirstChunkMarkedMultiPass", [](auto& bytes) { bytes[4] = 5; }},
                    CacheDamage{"LastByteChanged", [](auto& bytes) { bytes.back() ^= 0x01; }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(PackageFetch, ACacheFileThatCannotBeMappedIsAMissAndIsFetchedAgain) {
    TemporaryFolder device;
    auto options = DeviceOptions();
    options.Sandbox = device.Path() / "sandbox";
    const auto core = ExamplePackage("Game.Core");
    {
        LaunchWorld first(options);
        first.AddLauncher();
        ASSERT_EQ(first.RunUntilBootEnds(), BootOutcome::Started);
    }
    // Made after the first launch, so that launch wrote its cache through the ordinary file
    // system.
    FaultyFileSystem files;
    // The first attempt to map Game.Core's cache file fails with ENOMEM. The file on disk stays
    // intact, so the miss comes from the failed mapping alone.
    files.FailNth(FileCall::Map, 1, ENOMEM, core.CacheName());
    // The options hold a plain pointer. `files` is declared before the second world and so is
    // destroyed after it, which keeps the pointer valid throughout.
    options.Files = &files;
    LaunchWorld second(options);
    second.AddLauncher();
    ASSERT_EQ(second.RunUntilBootEnds(), BootOutcome::Started);

    // Guards the test itself: if the launcher no longer mapped this file, the fault would stay
    // unused and the test would prove nothing.
    EXPECT_TRUE(files.AllFaultsFired());
    const auto warnings = second.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with("[LoadAssemblyAsync] cannot read the file, taking it as absent: " +
                                        (options.Sandbox / core.CacheName()).string()))
        << warnings[0];
    EXPECT_EQ(second.Server().RequestCount(core.RequestPath()), 1u);
    EXPECT_EQ(second.Server().RequestCount(ExamplePackage("Game.Main").RequestPath()), 0u);
    EXPECT_EQ(ReadBytes(options.Sandbox / core.CacheName()), core.Bytes);
    // Counted while the second world still exists, so the mappings were released by the launch and
    // not by tearing the world down.
    EXPECT_EQ(files.OpenMappings(), 0u) << "no mapping outlives the launch step";
}

// A digest the version answer gives that names no usable file: refused at once, so a wrong
// answer can neither reach outside the sandbox folder nor wipe the module's cache.
struct UnusableDigestCase {
    // Used as the end of the test's name, so it holds only letters and digits.
    const char* Name;
    const char* Module;     // the module whose digest is unusable
    nlohmann::json Digest;  // a text, or null; discarded: the member is missing
    const char* Failure;    // what the boot's failure says
};

void PrintTo(const UnusableDigestCase& digest, std::ostream* out) { *out << digest.Name; }

class UnusableDigest : public testing::TestWithParam<UnusableDigestCase> {};

TEST_P(UnusableDigest, FailsTheLoadBeforeAnyFileOrRequest) {
    TemporaryFolder device;
    const auto sandbox = device.Path() / "sandbox";
    // A stale file of the refused module. An ordinary miss would delete it, so its survival shows
    // that the refusal came before the cleaning.
    WriteBytes(sandbox / (std::string(GetParam().Module) + "_old.bytes"), {1});
    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    const bool coreRefused = std::string_view(GetParam().Module) == "Game.Core";
    auto options = DeviceOptions();
    options.Sandbox = sandbox;
    options.PrepareRelease = [&](const std::filesystem::path& release) {
        PublishExampleRelease(release);
        auto answer = AnswerFor(core, main);
        const char* member = coreRefused ? "asmCore" : "asmMain";
        // Leaving the member out and setting it to null are separate cases. A null digest is not
        // discarded, so it goes through the other branch and is written as a JSON null.
        if (GetParam().Digest.is_discarded())
            answer.erase(member);
        else
            answer[member] = GetParam().Digest;
        std::ofstream(release / "version.json") << answer.dump();
    };
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);

    // Module name and underscore, as they stand in cache names and request paths. Filtering by it
    // leaves out the lines of Game.Core, which loads normally when Game.Main is the one refused.
    const auto refused = std::string(GetParam().Module) + "_";
    EXPECT_THAT(Containing(Containing(world.Lines(), "[LoadAssemblyAsync]"), refused), IsEmpty());
    EXPECT_THAT(Containing(Containing(world.Lines(), "[GetDataAsync]"), refused), IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(sandbox / (refused + "old.bytes"))) << "no stale file was deleted";
    const auto failures = world.Lines(LogLevel::Exception);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(GetParam().Failure), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find(GetParam().Module), std::string::npos) << failures[0];
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "escape.bytes"));
    // Game.Core comes first: if its digest is refused, nothing is fetched. If Game.Main's is
    // refused, Game.Core has already been fetched once.
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), coreRefused ? 0u : 1u);
    EXPECT_EQ(world.Server().RequestCount(main.RequestPath()), 0u);
    EXPECT_EQ(world.Server().RequestCount("/assemblies/"), coreRefused ? 0u : 1u);
}

// The hex texts name the refused byte: the ? in abc?x=1 is 0x3f, and the accented letter in
// MainNonAscii begins with 0xc3 in UTF-8. CoreNul passes its length of 5, as the text would
// otherwise end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    PackageFetch, UnusableDigest,
    testing::Values(
        UnusableDigestCase{"CoreSlash", "Game.Core", "../../escape", "path separator"},
        UnusableDigestCase{"CoreBackslash", "Game.Core", "..\\..\\escape", "path separator"},
        UnusableDigestCase{"MainSlash", "Game.Main", "sub/../../escape", "path separator"},
        UnusableDigestCase{"CoreEmpty", "Game.Core", "", "is empty"},
        UnusableDigestCase{"CoreNull", "Game.Core", nullptr, "is empty"},
        UnusableDigestCase{"CoreMissing", "Game.Core", nlohmann::json::value_t::discarded, "is empty"},
        UnusableDigestCase{"MainEmpty", "Game.Main", "", "is empty"},
        UnusableDigestCase{"MainMissing", "Game.Main", nlohmann::json::value_t::discarded, "is empty"},
        UnusableDigestCase{"CoreNul", "Game.Core", std::string("ab\0cd", 5), "0x00"},
        UnusableDigestCase{"CoreQuery", "Game.Core", "abc?x=1", "0x3f"},
        UnusableDigestCase{"CoreFragment", "Game.Core", "abc#top", "0x23"},
        UnusableDigestCase{"CorePercent", "Game.Core", "%2e%2e", "0x25"},
        UnusableDigestCase{"MainSpace", "Game.Main", "ab cd", "0x20"},
        UnusableDigestCase{"MainNonAscii", "Game.Main", "caf\u00e9", "0xc3"},
        UnusableDigestCase{"MainDelete", "Game.Main", "ab\u007f", "0x7f"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A kill during a cache write leaves its temporary file behind; the next launch that cleans the
// module's stale files removes it, and never takes it for a cache file. A temporary whose writer
// still runs (another player on this sandbox) is left to it.
TEST(PackageFetch, LeftoverTemporaryFilesOfACrashAreRemoved) {
    TemporaryFolder device;
    const auto sandbox = device.Path() / "sandbox";
    const auto core = ExamplePackage("Game.Core");
    const auto main = ExamplePackage("Game.Main");
    // No process can have this pid: it is above the kernel's largest.
    const std::string gone = ".tmp2147483646_";
    // Names as a writer leaves them: the final name, .tmp with the writer's pid, an underscore and
    // a number. They cover both packages, the metadata copy and its digest file.
    const std::vector<std::string> leftovers{core.CacheName() + gone + "0", main.CacheName() + gone + "1",
                                             "metas_tag1.bytes" + gone + "2",
                                             "metas_tag1.bytes.md5" + gone + "3"};
    // Each holds Game.Core's real bytes, so a launch that took one for the cache file could start
    // without a request; the request count at the end rules that out.
    for (const auto& name : leftovers) WriteBytes(sandbox / name, core.Bytes);
    // The test's parent stands in for another player that is still writing.
    const std::string live = core.CacheName() + ".tmp" + std::to_string(::getppid()) + "_9";
    WriteBytes(sandbox / live, {1});
    auto options = DeviceOptions();
    options.Sandbox = sandbox;
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    // The four leftovers are gone and the live one stays. It sorts right after Game.Core's cache
    // file because it is that name with more text behind it.
    EXPECT_THAT(FileNames(sandbox), ElementsAre(core.CacheName(), live, main.CacheName(), "metas_tag1.bytes",
                                                "metas_tag1.bytes.md5"));
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), 1u);
}

// Something another process of the same user can put under a package cache file's name. Read by
// name alone, a FIFO would block the boot forever and a link to /dev/zero would fill the memory.
struct PlantedCacheFile {
    const char* Name;
    // Called with the cache file's full path before the launch; the folder exists by then, but
    // nothing lies under that name.
    std::function<void(const std::filesystem::path& path)> Plant;
    const char* Refusal;  // why the cache file cannot be read
};

void PrintTo(const PlantedCacheFile& planted, std::ostream* out) { *out << planted.Name; }

class PlantedCacheFileTest : public testing::TestWithParam<PlantedCacheFile> {};

TEST_P(PlantedCacheFileTest, CountsAsUnreadableAndIsReplacedByTheFetchedPackage) {
    TemporaryFolder device;
    const auto sandbox = device.Path() / "sandbox";
    const auto core = ExamplePackage("Game.Core");
    const auto cacheFile = sandbox / core.CacheName();
    // Plant needs the folder to exist, and no world has been made yet that could create it.
    std::filesystem::create_directories(sandbox);
    GetParam().Plant(cacheFile);
    auto options = DeviceOptions();
    options.Sandbox = sandbox;
    LaunchWorld world(options);
    world.AddLauncher();
    {
        // A blocked read would stop the frame itself, so no limit on frames or virtual time could
        // end it. The watchdog bounds the launch from outside, and its scope ends before the
        // checks.
        const Watchdog watchdog(std::string("a launch over ") + GetParam().Name, 120);
        ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Started);
    }

    const auto warnings = world.Lines(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u) << testing::PrintToString(warnings);
    EXPECT_THAT(warnings[0],
                testing::StartsWith("[LoadAssemblyAsync] cannot read the file, taking it as absent: " +
                                    cacheFile.string()));
    EXPECT_THAT(warnings[0], testing::HasSubstr(GetParam().Refusal));
    EXPECT_EQ(world.Server().RequestCount(core.RequestPath()), 1u);
    // symlink_status looks at the name itself. With status, a link that was still there would be
    // followed and judged by its target.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(cacheFile)));
    EXPECT_EQ(ReadBytes(cacheFile), core.Bytes);
}

// The ASSERT_EQ in the Fifo case leaves only the lambda, not the test, so after a failed mkfifo
// the launch still runs, with the failure recorded.
INSTANTIATE_TEST_SUITE_P(
    PackageFetch, PlantedCacheFileTest,
    testing::Values(
        PlantedCacheFile{"Fifo", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                         "not a regular file (a FIFO)"},
        PlantedCacheFile{"LinkToDevZero",
                         [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
                         "a symbolic link, which is not followed"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
