// A downloaded package unpacked as it arrives: whole cold launches against the dev server, with
// Game.Core cut into many chunks so that most of it arrives after its first chunks are whole.
// What the launch does, logs and keeps is what it did when the package was unpacked after its
// download; the module image is seen in its memory file before the last byte is in, and bytes that
// do not match their digest are unpacked there but never loaded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "launcher/PackageDownload.h"
#include "packages/ChunkParser.h"
#include "packages/PackageErrors.h"
#include "tests/launcher/CodePackages.h"
#include "tools/launcher-devserver/ByteRange.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::GameLauncher;
using game::launcher::LaunchProgress;
using game::launcher::PackageDownload;
using platform::engine::LogLevel;
using testing::IsEmpty;
using tools::devserver::FaultKind;
using tools::devserver::FaultRule;
using namespace testing_support;

constexpr std::size_t SmallChunks = 4096;

const CodePackage& Core() {
    static const CodePackage core = ExamplePackage("Game.Core", SmallChunks);
    return core;
}

// Game.Core's package in small chunks, with `core` served under that package's name.
LaunchWorldOptions ChunkedCoreOptions(const CodePackage& core = Core()) {
    auto options = DeviceOptions();
    options.PrepareRelease = [&core](const std::filesystem::path& release) {
        const auto main = ExamplePackage("Game.Main");
        WriteBytes(release / "content" / Core().RequestPath().substr(1), core.Bytes);
        Publish(release, main);
        std::ofstream(release / "version.json") << AnswerFor(Core(), main).dump();
    };
    return options;
}

std::filesystem::path KeptFile(const std::filesystem::path& sandbox, std::string_view suffix) {
    return sandbox / ("Game.Core_" + Core().Digest + std::string(suffix));
}

// Whether a module image's memory file of this process begins as a module image does: the first
// chunk of a package has been unpacked into it.
bool AModuleImageIsUnpacked() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || !target.string().starts_with("/memfd:module-image")) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        char magic[4] = {};
        if (file.read(magic, sizeof magic) && std::memcmp(magic,
                                                          "\x7f"
                                                          "ELF",
                                                          4) == 0)
            return true;
    }
    return false;
}

// The bytes of Game.Core's download received so far, as the launch's progress tells them.
class CoreReceived {
public:
    CoreReceived()
        : _subscription(GameLauncher::Progress().Subscribe([this](const LaunchProgress& launch) {
              for (const auto& module : launch.Modules)
                  if (module.Module == "Game.Core") Bytes = module.Received;
          })) {}
    ~CoreReceived() { GameLauncher::Progress().Unsubscribe(_subscription); }

    std::uint64_t Bytes = 0;

private:
    game::launcher::DownloadProgress::Subscription _subscription;
};

void ExpectStartedWithCoreCached(LaunchWorld& world, BootOutcome outcome) {
    EXPECT_EQ(outcome, BootOutcome::Started);
    EXPECT_NE(world.Loader().FindLoaded("Game.Core"), nullptr);
    EXPECT_EQ(ReadBytes(world.Sandbox() / Core().CacheName()), Core().Bytes);
    EXPECT_FALSE(std::filesystem::exists(KeptFile(world.Sandbox(), PackageDownload::PartialSuffix)));
    EXPECT_FALSE(std::filesystem::exists(KeptFile(world.Sandbox(), PackageDownload::ValidatorSuffix)));
}

// Runs the launch to its end; whether a module image was unpacked at some frame while Game.Core's
// download had only part of its bytes.
bool LaunchSeesAnImageBeforeCoreIsWhole(LaunchWorld& world) {
    CoreReceived received;
    world.AddLauncher();
    bool unpackedEarly = false;
    world.Engine().RunUntil(
        [&] {
            if (received.Bytes > 0 && received.Bytes < Core().Bytes.size() && AModuleImageIsUnpacked())
                unpackedEarly = true;
            return GameLauncher::Outcome() == BootOutcome::Started ||
                   GameLauncher::Outcome() == BootOutcome::Failed;
        },
        20000);
    return unpackedEarly;
}

TEST(UnpackOnArrival, TheFirstChunksAreInTheModuleImageBeforeTheLastByteArrives) {
    ASSERT_GT(Core().Bytes.size(), 8 * SmallChunks) << "a package of many chunks";
    auto options = ChunkedCoreOptions();
    // Half the package, then the ladder's wait before the rest is asked for.
    options.Faults = {FaultRule{FaultKind::Cut, 0, 1, Core().RequestPath()}};
    LaunchWorld world(options);
    const bool unpackedEarly = LaunchSeesAnImageBeforeCoreIsWhole(world);
    EXPECT_TRUE(unpackedEarly) << "the module image was unpacked only once the package was whole";
    ExpectStartedWithCoreCached(world, GameLauncher::Outcome());
    EXPECT_EQ(world.Server().BytesSent(Core().RequestPath()), Core().Bytes.size())
        << "each byte crossed once";
    EXPECT_EQ(Containing(world.Lines(LogLevel::Warning), "[GetDataAsync][0]").size(), 1u);
    EXPECT_THAT(world.Lines(LogLevel::Error), IsEmpty());
}

// Sent as its encoded sibling and cut halfway: what the first half decoded to is unpacked while the
// ladder waits, and the rest comes plainly.
TEST(UnpackOnArrival, AnEncodedAnswerIsUnpackedAsItIsDecoded) {
    auto options = ChunkedCoreOptions();
    const auto prepare = options.PrepareRelease;
    options.PrepareRelease = [prepare](const std::filesystem::path& release) {
        prepare(release);
        // This package saves too little for the packer to write one, but a server may send it.
        std::vector<std::uint8_t> sibling(ZSTD_compressBound(Core().Bytes.size()));
        sibling.resize(
            ZSTD_compress(sibling.data(), sibling.size(), Core().Bytes.data(), Core().Bytes.size(), 3));
        WriteBytes(release / "content" / (Core().RequestPath().substr(1) + ".zst"), sibling);
    };
    options.Faults = {FaultRule{FaultKind::Cut, 0, 1, Core().RequestPath()}};
    LaunchWorld world(options);
    const bool unpackedEarly = LaunchSeesAnImageBeforeCoreIsWhole(world);
    EXPECT_TRUE(unpackedEarly) << "the decoded bytes were unpacked only once the package was whole";
    ExpectStartedWithCoreCached(world, GameLauncher::Outcome());
    EXPECT_THAT(world.Lines(LogLevel::Error), IsEmpty());
}

TEST(UnpackOnArrival, BytesThatDoNotMatchTheirDigestAreNeverLoaded) {
    // A sound package, only not the one the digest names: it unpacks whole on arrival.
    const CodePackage other = ExamplePackage("Game.Core", 2 * SmallChunks);
    ASSERT_NE(other.Digest, Core().Digest);
    LaunchWorld world(ChunkedCoreOptions(other));
    world.AddLauncher();
    world.Engine().RunUntil([&] { return world.IsRetryPanelShown(); }, 20000);
    ASSERT_TRUE(world.IsRetryPanelShown());
    EXPECT_EQ(Containing(world.Lines(LogLevel::Error), "MD5:" + other.Digest).size(), 4u);
    EXPECT_EQ(world.Loader().FindLoaded("Game.Core"), nullptr);
    EXPECT_FALSE(AModuleImageIsUnpacked())
        << "what the wrong bytes unpacked to is let go while the panel waits";
    EXPECT_FALSE(std::filesystem::exists(world.Sandbox() / Core().CacheName()));

    WriteBytes(world.Release() / "content" / Core().RequestPath().substr(1), Core().Bytes);
    world.PressRetry();
    ExpectStartedWithCoreCached(world, world.RunUntilBootEnds());
}

// Bytes that match their digest but do not unpack are the package's own fault: the load fails, as
// it did when the package was unpacked after its download, with the same failure.
TEST(UnpackOnArrival, AVerifiedPackageThatDoesNotUnpackFailsTheLoad) {
    std::vector<std::uint8_t> broken = Core().Bytes;
    // Every byte of a block past the middle made 0xff: a literal run longer than the block.
    const std::span<const std::uint8_t> stream = std::span(broken).subspan(4);
    game::packages::ChunkParser parser(stream);
    std::vector<game::packages::Chunk> chunks;
    while (auto chunk = parser.Next()) chunks.push_back(*chunk);
    const auto middleOn = std::find_if(chunks.begin() + static_cast<std::ptrdiff_t>(chunks.size() / 2),
                                       chunks.end(), [](const auto& chunk) { return chunk.IsCompressed(); });
    ASSERT_NE(middleOn, chunks.end());
    const auto& middle = *middleOn;
    const auto at = static_cast<std::size_t>(middle.Payload.data() - broken.data());
    std::fill_n(broken.begin() + static_cast<std::ptrdiff_t>(at), middle.Payload.size(), std::uint8_t{0xff});
    const CodePackage brokenCore = MakePackage("Game.Core", broken);

    auto options = DeviceOptions();
    options.PrepareRelease = [&](const std::filesystem::path& release) {
        const auto main = ExamplePackage("Game.Main");
        Publish(release, brokenCore);
        Publish(release, main);
        std::ofstream(release / "version.json") << AnswerFor(brokenCore, main).dump();
    };
    LaunchWorld world(options);
    world.AddLauncher();
    ASSERT_EQ(world.RunUntilBootEnds(), BootOutcome::Failed);
    const auto failures = world.Lines(LogLevel::Exception);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(game::packages::CorruptedBlockText), std::string::npos) << failures[0];
    EXPECT_THAT(Containing(world.Lines(), "[GetDataAsync]"), IsEmpty()) << "no attempt failed";
    EXPECT_EQ(world.Server().RequestCount(brokenCore.RequestPath()), 1u);
    EXPECT_EQ(world.Loader().FindLoaded("Game.Core"), nullptr);
}

// What an earlier launch left of Game.Core's download.
enum class Kept { Nothing, FirstHalfWithItsValidator, ZerosWithItsValidator };

struct ArrivalCase {
    const char* Name;
    Kept Before;
    std::vector<FaultRule> Faults;
    std::size_t Requests;
    std::size_t (*Sent)(std::size_t whole);
    // Lines of the launch that contain each text, and how many there are.
    std::map<std::string, std::size_t> Lines;
};

FaultRule OnCore(FaultKind kind, int count, std::int64_t value = 0) {
    return FaultRule{kind, value, count, Core().RequestPath()};
}

TEST(UnpackOnArrival, EveryWayADownloadGoesEndsAsItDidWithoutIt) {
    const std::size_t whole = Core().Bytes.size();
    const ArrivalCase cases[] = {
        {"CutThenTheRest",
         Kept::Nothing,
         {OnCore(FaultKind::Cut, 1)},
         2,
         [](std::size_t w) { return w; },
         {{"warning [GetDataAsync][0]", 1}, {"MD5:", 0}}},
        {"CutThenTheWholeFromAServerThatIgnoresRanges",
         Kept::Nothing,
         {OnCore(FaultKind::Cut, 1), OnCore(FaultKind::Whole, -1)},
         2,
         [](std::size_t w) { return w / 2 + w; },
         {{"warning [GetDataAsync][0]", 1}, {"MD5:", 0}}},
        {"WrongThenRight",
         Kept::Nothing,
         {OnCore(FaultKind::Wrong, 1)},
         2,
         [](std::size_t w) { return 2 * w; },
         {{"error [GetDataAsync][0]", 1}, {"MD5:", 1}}},
        {"KeptHalfThenAPartFromElsewhere",
         Kept::FirstHalfWithItsValidator,
         {OnCore(FaultKind::Elsewhere, 1)},
         2,
         [](std::size_t w) { return 2 * w; },
         {{"does not follow the kept bytes", 1}, {"MD5:", 0}}},
        {"KeptHalfThenTheRest",
         Kept::FirstHalfWithItsValidator,
         {},
         1,
         [](std::size_t w) { return w - w / 2; },
         {{"[GetDataAsync]", 0}}},
        {"KeptBytesThatDoNotVerify",
         Kept::ZerosWithItsValidator,
         {},
         2,
         [](std::size_t w) { return w - w / 2 + w; },
         {{"fetching it whole", 1}, {"MD5:", 0}}},
        {"CutThenAnEndlessPart",
         Kept::Nothing,
         {OnCore(FaultKind::Cut, 1), OnCore(FaultKind::Endless, 1, 8 * static_cast<std::int64_t>(whole))},
         3,
         nullptr,
         {{"more than", 1}, {"MD5:", 0}}},
        {"ChunkedWithoutALength",
         Kept::Nothing,
         {OnCore(FaultKind::Chunked, -1)},
         1,
         [](std::size_t w) { return w; },
         {{"[GetDataAsync]", 0}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        TemporaryFolder device;
        auto options = ChunkedCoreOptions();
        options.Sandbox = device.Path() / "sandbox";
        options.Faults = row.Faults;
        options.Web = {
            {"bodyCaps", {{"content", 4 * std::max(whole, ExamplePackage("Game.Main").Bytes.size())}}}};
        LaunchWorld world(options);
        if (row.Before != Kept::Nothing) {
            const auto validators =
                tools::devserver::ValidatorsOf(world.Release() / "content" / Core().RequestPath().substr(1));
            ASSERT_TRUE(validators);
            std::vector<std::uint8_t> kept(Core().Bytes.begin(),
                                           Core().Bytes.begin() + static_cast<std::ptrdiff_t>(whole / 2));
            if (row.Before == Kept::ZerosWithItsValidator) std::fill(kept.begin(), kept.end(), 0);
            WriteBytes(KeptFile(options.Sandbox, PackageDownload::PartialSuffix), kept);
            WriteBytes(KeptFile(options.Sandbox, PackageDownload::ValidatorSuffix),
                       {validators->ETag.begin(), validators->ETag.end()});
        }
        world.AddLauncher();
        ExpectStartedWithCoreCached(world, world.RunUntilBootEnds());
        EXPECT_EQ(world.Server().RequestCount(Core().RequestPath()), row.Requests);
        if (row.Sent) {
            EXPECT_EQ(world.Server().BytesSent(Core().RequestPath()), row.Sent(whole));
        }
        for (const auto& [text, count] : row.Lines)
            EXPECT_EQ(Containing(world.Lines(), text).size(), count) << text;
        EXPECT_THAT(world.Lines(LogLevel::Exception), IsEmpty());
    }
}

}  // namespace
