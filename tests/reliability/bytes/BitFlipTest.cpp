// Bad bytes at rest: a cache file that one flipped bit has damaged since a launch wrote it, the
// metadata copy or a code package. The next launch finds it by its digest before anything is
// loaded from it: one warning naming the file, the file copied or fetched again, the game starts,
// and the file on disk is right again.
//
// One sandbox serves every trial of a test: the first launch fills it, and each trial damages one
// file of that cache and relaunches, so the launch under test always meets a warm cache with one
// bad file. The metadata copy is small, so the full form flips every one of its bits; the code
// packages get a few hundred positions spread over the file, the size prefix and the last byte
// among them. The full form splits each file's positions into shards, one test each, so that ctest
// runs them side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "packages/PackageFormat.h"
#include "tests/launcher/CodePackages.h"
#include "tests/reliability/Reliability.h"

namespace {

using game::launcher::BootOutcome;
using platform::engine::LogLevel;
using namespace testing_support;

constexpr std::string_view Suite = "bad bytes at rest";
constexpr std::string_view Holds =
    "a flipped bit is found before loading; one warning names the file; repaired; game starts";

constexpr std::size_t Shards = 8;
constexpr std::size_t QuickTrialsPerShard = 2;
// Spread positions in a code package besides the bits of its size prefix.
constexpr std::size_t SpreadPositions = 224;

enum class CacheFile { MetadataCopy, GameCore, GameMain };

struct FlipCase {
    CacheFile File;
    std::size_t Shard;
};

std::string NameOf(CacheFile file) {
    switch (file) {
        case CacheFile::MetadataCopy:
            return "MetadataCopy";
        case CacheFile::GameCore:
            return "GameCore";
        case CacheFile::GameMain:
            return "GameMain";
    }
    return "Unknown";
}

void PrintTo(const FlipCase& flip, std::ostream* out) { *out << NameOf(flip.File) << flip.Shard; }

// The bits to flip in a file of `size` bytes, as bit offsets from its start.
std::vector<std::size_t> Positions(CacheFile file, std::size_t size) {
    const std::size_t bits = 8 * size;
    std::vector<std::size_t> positions;
    if (file == CacheFile::MetadataCopy) {
        for (std::size_t bit = 0; bit < bits; ++bit) positions.push_back(bit);
        return positions;
    }
    const std::size_t prefixBits = 8 * game::packages::SizePrefixLength;
    for (std::size_t bit = 0; bit < prefixBits; ++bit) positions.push_back(bit);
    // Every spread position takes another bit of its byte, and the last one is the file's last bit.
    for (std::size_t i = 1; i <= SpreadPositions; ++i) {
        const std::size_t byte = (size - 1 - game::packages::SizePrefixLength) * i / SpreadPositions;
        positions.push_back(8 * (game::packages::SizePrefixLength + byte) +
                            (i == SpreadPositions ? 7 : i % 8));
    }
    return positions;
}

// The warm sandbox of one test and what its files must hold.
class WarmSandbox {
public:
    explicit WarmSandbox(CacheFile file) : _file(file) {
        _options = DeviceOptions();
        _options.Sandbox = _device.Path() / "sandbox";
        LaunchWorld first(_options);
        first.AddLauncher();
        _filled = first.RunUntilBootEnds() == BootOutcome::Started;
        _path = _options.Sandbox / FileName();
        if (_filled) _pristine = ReadBytes(_path);
    }

    bool Filled() const noexcept { return _filled; }
    const std::vector<std::uint8_t>& Pristine() const noexcept { return _pristine; }

    // Flips `bit` of the file and launches; what went wrong, none when the damage was repaired.
    std::vector<std::string> FlipAndLaunch(std::size_t bit) {
        auto bytes = _pristine;
        bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        WriteBytes(_path, bytes);

        LaunchWorld world(_options);
        world.AddLauncher();
        std::vector<std::string> problems;
        if (world.RunUntilBootEnds() != BootOutcome::Started) problems.push_back("the game did not start");
        const auto lines = world.Lines();
        const auto warnings = world.Lines(LogLevel::Warning);
        if (warnings.size() != 1 || warnings[0].find(_path.string()) == std::string::npos)
            problems.push_back("not one warning naming the file");
        else if (IndexOf(lines, "warning ") > IndexOf(lines, FirstUse()))
            problems.push_back("the warning came after the step used its bytes");
        CheckRefetched(world, problems);
        for (const auto& line : world.Lines(LogLevel::Error)) problems.push_back("error line: " + line);
        for (const auto& line : world.Lines(LogLevel::Exception))
            problems.push_back("exception line: " + line);
        if (ReadBytes(_path) != _pristine) problems.push_back("the file was not repaired");
        if (!problems.empty()) problems.push_back(Transcript(lines));
        return problems;
    }

private:
    std::string FileName() const {
        if (_file == CacheFile::MetadataCopy) return "metas_tag1.bytes";
        return Package().CacheName();
    }
    const CodePackage& Package() const { return Packages()[_file == CacheFile::GameCore ? 0 : 1]; }
    const CodePackage& OtherPackage() const { return Packages()[_file == CacheFile::GameCore ? 1 : 0]; }
    static const std::vector<CodePackage>& Packages() {
        static const std::vector<CodePackage> packages{ExamplePackage("Game.Core"),
                                                       ExamplePackage("Game.Main")};
        return packages;
    }
    // The first line of the step after it has chosen its bytes.
    std::string FirstUse() const {
        if (_file == CacheFile::MetadataCopy) return "info [LoadMetadata] count:";
        return "info [LoadAssemblyAsync] url: ";
    }

    void CheckRefetched(LaunchWorld& world, std::vector<std::string>& problems) const {
        if (_file == CacheFile::MetadataCopy) {
            if (Containing(world.Lines(), "file://").size() != 1) problems.push_back("not copied again once");
            return;
        }
        if (world.Server().RequestCount(Package().RequestPath()) != 1)
            problems.push_back("not fetched again once");
        if (world.Server().RequestCount(OtherPackage().RequestPath()) != 0)
            problems.push_back("the other package was fetched too");
    }

    static std::string Transcript(const std::vector<std::string>& lines) {
        std::string text = "the launch's log:";
        for (const auto& line : lines) text += "\n    " + line;
        return text;
    }

    CacheFile _file;
    TemporaryFolder _device;
    LaunchWorldOptions _options;
    bool _filled = false;
    std::filesystem::path _path;
    std::vector<std::uint8_t> _pristine;
};

class BitFlip : public testing::TestWithParam<FlipCase> {};

TEST_P(BitFlip, IsFoundBeforeLoadingAndRepaired) {
    const auto [file, shard] = GetParam();
    WarmSandbox sandbox(file);
    ASSERT_TRUE(sandbox.Filled());
    const auto positions = Positions(file, sandbox.Pristine().size());
    std::size_t trials = 0, failures = 0;
    for (const std::size_t index : SweepIndices(positions.size(), Shards * QuickTrialsPerShard)) {
        if (index % Shards != shard) continue;
        ++trials;
        const std::size_t bit = positions[index];
        const auto problems = sandbox.FlipAndLaunch(bit);
        if (problems.empty()) continue;
        ++failures;
        std::string text;
        for (const auto& problem : problems) text += "\n  " + problem;
        ADD_FAILURE() << NameOf(file) << ", bit " << bit % 8 << " of byte " << bit / 8 << ":" << text;
    }
    Report(Suite, trials, failures, Holds);
}

std::vector<FlipCase> AllCases() {
    std::vector<FlipCase> cases;
    for (const auto file : {CacheFile::MetadataCopy, CacheFile::GameCore, CacheFile::GameMain})
        for (std::size_t shard = 0; shard < Shards; ++shard) cases.push_back({file, shard});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(CacheAtRest, BitFlip, testing::ValuesIn(AllCases()), [](const auto& info) {
    return NameOf(info.param.File) + "Shard" + std::to_string(info.param.Shard);
});

}  // namespace
