// Replays every committed input of every fuzz target through the same entries, with the ordinary
// compiler: each file of fuzz/corpus/<target>/ and fuzz/crashes/<target>/ must keep the target's
// contract. A file whose name begins with "refused-" is a hostile input that the decoder must
// refuse with one of its documented failures; "accepted-" one it must take. Other names (inputs
// libFuzzer found, crashes) only have to keep the contract. Every failure names its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/FuzzTargets.h"
#include "packages/PackageErrors.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"

namespace game::fuzz {

void PrintTo(const FuzzTarget& target, std::ostream* out) { *out << target.Name; }

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::vector<fs::path> InputsOf(std::string_view target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"corpus", "crashes"}) {
        const fs::path folder = fs::path(LAUNCHER_FUZZ_FOLDER) / kind / target;
        if (!fs::is_directory(folder)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            if (entry.is_regular_file()) inputs.push_back(entry.path());
        }
    }
    std::ranges::sort(inputs);
    return inputs;
}

Bytes ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<int> ExpectedVerdict(const std::string& name) {
    if (name.starts_with("refused-")) return FuzzRefused;
    if (name.starts_with("accepted-")) return FuzzAccepted;
    return std::nullopt;
}

// The finding `entry` reports for `bytes`, or none when it keeps the contract; `verdict` gets
// its answer.
std::optional<std::string> FindingOf(FuzzEntry entry, const Bytes& bytes, int& verdict) {
    try {
        verdict = entry(bytes.data(), bytes.size());
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("a failure of no standard type");
    }
}

class Replay : public testing::TestWithParam<FuzzTarget> {};

TEST_P(Replay, EveryCommittedInputKeepsTheContract) {
    const std::vector<fs::path> inputs = InputsOf(GetParam().Name);
    ASSERT_FALSE(inputs.empty()) << "no corpus for " << GetParam().Name << " under " << LAUNCHER_FUZZ_FOLDER;
    for (const fs::path& path : inputs) {
        const std::string name = path.filename().string();
        int verdict = -1;
        if (const std::optional<std::string> finding = FindingOf(GetParam().Entry, ReadFile(path), verdict)) {
            ADD_FAILURE() << name << ": " << *finding;
            continue;
        }
        if (const std::optional<int> expected = ExpectedVerdict(name)) {
            EXPECT_EQ(verdict, *expected)
                << name << (verdict == FuzzAccepted ? " was accepted" : " was refused");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, Replay, testing::ValuesIn(FuzzTargets),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                             return std::string(info.param.Name);
                         });

// A small code package with stored and compressed chunks: a compressible module image and a
// symbol image of scrambled bytes.
Bytes SmallPackage() {
    const std::string module =
        std::string(150, 'm') + "module image, then more of it " + std::string(150, 'n');
    Bytes symbols(60);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : symbols) {
        state = state * 1103515245 + 12345;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const Bytes layout = packages::LayoutCodePackage(Bytes(module.begin(), module.end()), symbols);
    packages::PackOptions options;
    options.BlockSize = 64;
    return packages::PackContainer(layout, options);
}

// What the package fetch makes of a packed code package: none when both images come out, else
// the failure's text, for the failures the reader documents only.
std::optional<std::string> UnpackFailure(std::span<const std::uint8_t> packed) {
    platform::engine::MemoryStream input;
    input.Write(packed);
    platform::engine::MemoryStream output;
    try {
        packages::Decompress(input, output);
        output.SetPosition(0);
        packages::ReadCodePackageImages(output);
        return std::nullopt;
    } catch (const packages::EndOfStreamError& error) {
        return error.what();
    } catch (const packages::NotSupportedError& error) {
        return error.what();
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
}

TEST(HostilePackage, EveryCutOfASmallValidPackageFailsClearly) {
    const Bytes packed = SmallPackage();
    ASSERT_EQ(UnpackFailure(packed), std::nullopt);
    // Mode 7 reads one byte at a time, so the reader must match Decompress byte for byte.
    Bytes input{7};
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
        const std::span<const std::uint8_t> prefix = std::span(packed).first(cut);
        const std::optional<std::string> failure = UnpackFailure(prefix);
        EXPECT_TRUE(failure && !failure->empty()) << "cut at " << cut << " of " << packed.size();
        input.resize(1);
        input.insert(input.end(), prefix.begin(), prefix.end());
        int verdict = -1;
        EXPECT_EQ(FindingOf(&FuzzChunkStream, input, verdict), std::nullopt) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace game::fuzz
