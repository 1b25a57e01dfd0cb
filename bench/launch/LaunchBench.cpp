// A warm launch's package steps (both packages cache hits) against the sum of their raw parts,
// measured in the same run with the example release's two packages (or another release's, named
// by LAUNCH_BENCH_RELEASE, with its stripped modules in LAUNCH_BENCH_IMAGES):
// - WarmPackageLoad: for Game.Core, then Game.Main, what the launcher does on a cache hit: the
//   cache file's existence and its mapping, UnpackCodePackage digesting the packed bytes and
//   decoding the module image into the loader's memory file, the digest compared with the
//   version answer's, and SharedObjectLoader::LoadFromImage (ELF checks, seals, dlopen,
//   reflection table; the symbol images already kept by an earlier launch).
// - LeanPath: the least those steps can be made of: mmap of the cache file, EVP MD5 over the
//   map, LZ4_decompress_safe of each chunk straight into a memory file's mapping (the symbol
//   image into a fresh buffer), dlopen of the memory file.
// - RawParts: read() of the two package files into fresh buffers, EVP MD5 over them,
//   LZ4_decompress_safe over their chunks into a fresh buffer, and dlopen of the two stripped
//   module files from disk. RawPartsTouchedBuffers does the same with buffers already in
//   memory, a bound that no load in a new process reaches.
// The table shows each part of both (µs per launch).
// A module stays in the process once loaded (its unique symbols keep the dynamic linker from
// unloading it), so a second load in one process would measure next to nothing: every sample
// is one launch in a fresh child process (fork), which times itself and reports through a pipe.
// The ratio is printed after the table. With LAUNCH_BENCH_PAIRS=N it prints instead only the
// figures of N interleaved pairs of WarmPackageLoad and LeanPath (see PrintInterleavedPairs).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <lz4.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include "bench/support/RatioReporter.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "packages/ChunkParser.h"
#include "packages/Md5Digest.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "platform/codeloader/SharedObjectLoader.h"
#include "platform/engine/FileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

struct Package {
    std::string Module;
    std::string Digest;
    std::filesystem::path File;
    std::filesystem::path StrippedModule;  // the raw dlopen's file
    Bytes Packed;
    std::vector<game::packages::Chunk> Chunks;  // views into Packed
    std::size_t UnpackedLength = 0;
};

struct Inputs {
    std::vector<Package> Packages;
    std::string DebugFolder;
};

Inputs& TheInputs() {
    static Inputs inputs;
    return inputs;
}

void LoadInputs(Inputs& inputs) {
    const char* releaseOverride = std::getenv("LAUNCH_BENCH_RELEASE");
    const char* imagesOverride = std::getenv("LAUNCH_BENCH_IMAGES");
    const std::filesystem::path release = releaseOverride != nullptr ? releaseOverride : LAUNCHER_RELEASE_DIR;
    const std::filesystem::path images = imagesOverride != nullptr ? imagesOverride : LAUNCHER_IMAGES_DIR;
    auto& files = platform::engine::RealFileSystem();
    const auto versionAnswer = files.ReadAll(release / "version.json");
    const auto answer = nlohmann::json::parse(versionAnswer.begin(), versionAnswer.end());
    for (const auto& [module, member] :
         {std::pair{"Game.Core", "asmCore"}, std::pair{"Game.Main", "asmMain"}}) {
        Package package{module, answer.at(member).get<std::string>(), {}, {}, {}, {}, 0};
        package.File =
            release / "content" / "assemblies" / ("asm_" + package.Module + "_" + package.Digest + ".bytes");
        package.StrippedModule = images / (package.Module + ".so");
        package.Packed = files.ReadAll(package.File);
        game::packages::ChunkParser parser{
            std::span(package.Packed).subspan(game::packages::SizePrefixLength)};
        while (const auto chunk = parser.Next()) {
            package.Chunks.push_back(*chunk);
            package.UnpackedLength += chunk->UnpackedLength;
        }
        inputs.Packages.push_back(std::move(package));
    }
    char folder[] = "/tmp/launch-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp failed");
    inputs.DebugFolder = folder;
}

// Seconds: the whole launch first, then its parts (RawParts only).
using Sample = std::array<double, 5>;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs `body` in a fresh child process and returns what it measured; none when it failed (the
// child has said why on stderr).
template <typename Body>
std::optional<Sample> RunInChild(Body body) {
    int pipe[2];
    if (::pipe(pipe) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe[0]);
        Sample sample{};
        try {
            sample = body(TheInputs());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "launch_bench: %s\n", error.what());
            ::_exit(2);
        }
        const bool written =
            ::write(pipe[1], &sample, sizeof(sample)) == static_cast<ssize_t>(sizeof(sample));
        ::_exit(written ? 0 : 3);
    }
    ::close(pipe[1]);
    Sample sample{};
    const ssize_t got = pid > 0 ? ::read(pipe[0], &sample, sizeof(sample)) : -1;
    ::close(pipe[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    const bool ok =
        got == static_cast<ssize_t>(sizeof(sample)) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ok ? std::optional(sample) : std::nullopt;
}

Sample WarmPackageLoadOnce(const Inputs& inputs) {
    auto& files = platform::engine::RealFileSystem();
    platform::codeloader::SharedObjectLoader loader({"", inputs.DebugFolder});
    Sample sample{};
    for (const Package& package : inputs.Packages) {
        auto start = Clock::now();
        if (!files.Exists(package.File)) throw std::runtime_error("no cache file " + package.File.string());
        auto mapped = files.MapReadOnly(package.File);
        sample[1] += Since(start);
        start = Clock::now();
        std::unique_ptr<platform::codeloader::ModuleImageBuffer> image;
        const auto unpacked = game::packages::UnpackCodePackage(
            mapped.Bytes(),
            [&](std::size_t length) {
                image = loader.CreateModuleImage(length);
                return image->Bytes();
            },
            game::packages::PackedDigest::Compute, [&](std::size_t consumed) { mapped.DropBefore(consumed); },
            [&](std::span<const std::uint8_t> part) { image->Written(part); });
        if (game::packages::ToHex(*unpacked.Digest) != package.Digest)
            throw std::runtime_error("digest mismatch");
        sample[3] += Since(start);
        start = Clock::now();
        loader.LoadFromImage(std::move(image), unpacked.SymbolImage());
        sample[4] += Since(start);
    }
    sample[0] = sample[1] + sample[2] + sample[3] + sample[4];
    return sample;
}

// The unpacked bytes of one package, chunk by chunk, to where they belong: the module image into
// the memory file's mapping (a chunk that lies wholly inside it decoded there in place), all else
// through a scratch buffer. The first chunk carries the module length, so the memory file is made
// once it is decoded.
struct LeanTarget {
    int File = -1;
    std::uint8_t* Module = nullptr;
    std::size_t ModuleLength = 0;
    std::vector<std::uint8_t> Rest;  // the symbol image with its length field
};

void LeanDecode(const game::packages::Chunk& chunk, std::uint8_t* target) {
    const int length = static_cast<int>(chunk.UnpackedLength);
    if (!chunk.IsCompressed()) {
        std::memcpy(target, chunk.Payload.data(), chunk.UnpackedLength);
    } else if (LZ4_decompress_safe(reinterpret_cast<const char*>(chunk.Payload.data()),
                                   reinterpret_cast<char*>(target), static_cast<int>(chunk.Payload.size()),
                                   length) != length) {
        throw std::runtime_error("raw decode failed");
    }
}

void LeanScatter(LeanTarget& target, std::size_t offset, const std::uint8_t* bytes, std::size_t length) {
    const std::size_t end = offset + length;
    const std::size_t moduleEnd = 4 + target.ModuleLength;
    const std::size_t from = std::max<std::size_t>(offset, 4);
    const std::size_t to = std::min(end, moduleEnd);
    if (from < to) std::memcpy(target.Module + from - 4, bytes + from - offset, to - from);
    const std::size_t rest = std::max(offset, moduleEnd);
    if (rest < end) target.Rest.insert(target.Rest.end(), bytes + rest - offset, bytes + length);
}

void LeanUnpack(const Package& package, std::span<const std::uint8_t> packed, LeanTarget& target) {
    std::unique_ptr<std::uint8_t[]> scratch;
    std::size_t scratchLength = 0;
    std::size_t offset = 0;
    for (const auto& chunk : package.Chunks) {
        const std::size_t at = chunk.Payload.data() - package.Packed.data();
        game::packages::Chunk mappedChunk = chunk;
        mappedChunk.Payload = packed.subspan(at, chunk.Payload.size());
        if (target.Module != nullptr && offset >= 4 &&
            offset - 4 + chunk.UnpackedLength <= target.ModuleLength) {
            LeanDecode(mappedChunk, target.Module + offset - 4);
        } else {
            if (scratchLength < chunk.UnpackedLength) {
                scratch.reset(new std::uint8_t[chunk.UnpackedLength]);
                scratchLength = chunk.UnpackedLength;
            }
            LeanDecode(mappedChunk, scratch.get());
            if (target.Module == nullptr) {
                std::memcpy(&target.ModuleLength, scratch.get(), 4);
                target.File = ::memfd_create("lean", MFD_CLOEXEC);
                if (target.File < 0 || ::ftruncate(target.File, static_cast<off_t>(target.ModuleLength)) != 0)
                    throw std::runtime_error("memory file failed");
                void* map =
                    ::mmap(nullptr, target.ModuleLength, PROT_READ | PROT_WRITE, MAP_SHARED, target.File, 0);
                if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
                target.Module = static_cast<std::uint8_t*>(map);
                target.Rest.reserve(package.UnpackedLength - 4 - target.ModuleLength);
            }
            LeanScatter(target, offset, scratch.get(), chunk.UnpackedLength);
        }
        offset += chunk.UnpackedLength;
    }
}

Sample LeanPathOnce(const Inputs& inputs) {
    Sample sample{};
    for (const Package& package : inputs.Packages) {
        auto start = Clock::now();
        const int file = ::open(package.File.c_str(), O_RDONLY | O_CLOEXEC);
        void* map = ::mmap(nullptr, package.Packed.size(), PROT_READ, MAP_PRIVATE, file, 0);
        ::close(file);
        if (map == MAP_FAILED) throw std::runtime_error("cannot map " + package.File.string());
        const std::span<const std::uint8_t> packed(static_cast<const std::uint8_t*>(map),
                                                   package.Packed.size());
        sample[1] += Since(start);
        start = Clock::now();
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        EVP_Digest(packed.data(), packed.size(), digest, &digestLength, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
        sample[2] += Since(start);
        start = Clock::now();
        LeanTarget target;
        LeanUnpack(package, packed, target);
        ::munmap(target.Module, target.ModuleLength);
        benchmark::DoNotOptimize(target.Rest.data());
        sample[3] += Since(start);
        start = Clock::now();
        const std::string path = "/proc/self/fd/" + std::to_string(target.File);
        if (::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) throw std::runtime_error(dlerror());
        sample[4] += Since(start);
        ::munmap(map, package.Packed.size());
    }
    sample[0] = sample[1] + sample[2] + sample[3] + sample[4];
    return sample;
}

// The raw parts' buffers. Fresh ones are taken uninitialised inside the timed part: their first
// touch by read() and by the decoder is the least any loader pays for its memory in a new
// process. Touched ones are taken and written before it, which leaves out that cost entirely.
using RawBuffer = std::unique_ptr<std::uint8_t[]>;

struct RawBuffers {
    std::vector<RawBuffer> Packed;
    std::vector<RawBuffer> Unpacked;
};

RawBuffers TakeBuffers(const Inputs& inputs, bool touch) {
    RawBuffers buffers;
    for (const Package& package : inputs.Packages) {
        buffers.Packed.emplace_back(new std::uint8_t[package.Packed.size()]);
        buffers.Unpacked.emplace_back(new std::uint8_t[package.UnpackedLength]);
        if (!touch) continue;
        std::memset(buffers.Packed.back().get(), 1, package.Packed.size());
        std::memset(buffers.Unpacked.back().get(), 1, package.UnpackedLength);
    }
    return buffers;
}

void ReadWhole(const std::filesystem::path& path, std::uint8_t* buffer, std::size_t length) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (file >= 0 && done < length) {
        const ssize_t got = ::read(file, buffer + done, length - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    if (file >= 0) ::close(file);
    if (done != length) throw std::runtime_error("cannot read " + path.string());
}

void DecodeChunks(const Package& package, std::uint8_t* target) {
    for (const auto& chunk : package.Chunks) {
        const int length = static_cast<int>(chunk.UnpackedLength);
        if (!chunk.IsCompressed()) {
            std::memcpy(target, chunk.Payload.data(), chunk.UnpackedLength);
        } else if (LZ4_decompress_safe(reinterpret_cast<const char*>(chunk.Payload.data()),
                                       reinterpret_cast<char*>(target),
                                       static_cast<int>(chunk.Payload.size()), length) != length) {
            throw std::runtime_error("raw decode failed");
        }
        target += length;
    }
}

Sample RawPartsOnce(const Inputs& inputs, bool touchedBuffers) {
    Sample sample{};
    RawBuffers buffers;
    if (touchedBuffers) buffers = TakeBuffers(inputs, true);
    auto start = Clock::now();
    if (!touchedBuffers) buffers = TakeBuffers(inputs, false);
    for (std::size_t i = 0; i < inputs.Packages.size(); ++i)
        ReadWhole(inputs.Packages[i].File, buffers.Packed[i].get(), inputs.Packages[i].Packed.size());
    sample[1] = Since(start);
    start = Clock::now();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    for (std::size_t i = 0; i < inputs.Packages.size(); ++i) {
        EVP_Digest(buffers.Packed[i].get(), inputs.Packages[i].Packed.size(), digest, &digestLength,
                   EVP_md5(), nullptr);
    }
    sample[2] = Since(start);
    start = Clock::now();
    for (std::size_t i = 0; i < inputs.Packages.size(); ++i)
        DecodeChunks(inputs.Packages[i], buffers.Unpacked[i].get());
    benchmark::DoNotOptimize(buffers.Unpacked.back().get());
    sample[3] = Since(start);
    start = Clock::now();
    for (const Package& package : inputs.Packages) {
        if (::dlopen(package.StrippedModule.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr)
            throw std::runtime_error(dlerror());
    }
    sample[4] = Since(start);
    sample[0] = sample[1] + sample[2] + sample[3] + sample[4];
    return sample;
}

// Times one launch per iteration, each in a child process, and shows the parts per launch.
void Measure(benchmark::State& state, Sample (*once)(const Inputs&)) {
    Sample totals{};
    for (auto _ : state) {
        const auto sample = RunInChild(once);
        if (!sample) {
            state.SkipWithError("the launch in the child process failed");
            break;
        }
        state.SetIterationTime((*sample)[0]);
        for (std::size_t i = 0; i < totals.size(); ++i) totals[i] += (*sample)[i];
    }
    const char* names[] = {"", "1_read_us", "2_md5_us", "3_decode_us", "4_load_us"};
    for (std::size_t i = 1; i < totals.size(); ++i)
        state.counters[names[i]] = benchmark::Counter(totals[i] * 1e6, benchmark::Counter::kAvgIterations);
}

void RawParts(benchmark::State& state) {
    Measure(state, [](const Inputs& inputs) { return RawPartsOnce(inputs, false); });
}
void RawPartsTouchedBuffers(benchmark::State& state) {
    Measure(state, [](const Inputs& inputs) { return RawPartsOnce(inputs, true); });
}
void WarmPackageLoad(benchmark::State& state) { Measure(state, WarmPackageLoadOnce); }
void LeanPath(benchmark::State& state) { Measure(state, LeanPathOnce); }

// Medians and quartiles, in seconds, of `pairs` interleaved pairs (ours, lean, ours, lean ...),
// and of the pairs' ratios, on one line for tools/bench.sh: "pairs A A25 A75 B B25 B75 R R25 R75".
int PrintInterleavedPairs(int pairs) {
    std::vector<double> ours, lean, ratios;
    for (int i = 0; i < pairs; ++i) {
        const auto a = RunInChild(WarmPackageLoadOnce);
        const auto b = RunInChild(LeanPathOnce);
        if (!a || !b) return std::fprintf(stderr, "launch_bench: a launch in a child process failed\n"), 1;
        ours.push_back((*a)[0]);
        lean.push_back((*b)[0]);
        ratios.push_back((*a)[0] / (*b)[0]);
    }
    std::printf("pairs");
    for (auto* values : {&ours, &lean, &ratios}) {
        std::sort(values->begin(), values->end());
        const auto at = [&](double q) {
            return (*values)[static_cast<std::size_t>(q * (values->size() - 1) + 0.5)];
        };
        std::printf(" %.6f %.6f %.6f", at(0.5), at(0.25), at(0.75));
    }
    std::printf("\n");
    return 0;
}

BENCHMARK(RawParts)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(RawPartsTouchedBuffers)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(WarmPackageLoad)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(LeanPath)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    try {
        LoadInputs(TheInputs());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launch_bench: %s (build example.release first)\n", error.what());
        return 1;
    }
    // An earlier launch has kept the symbol images: one untimed launch does that here.
    if (!RunInChild(WarmPackageLoadOnce)) return 1;
    if (const char* pairs = std::getenv("LAUNCH_BENCH_PAIRS")) {
        const int status = PrintInterleavedPairs(std::max(1, std::atoi(pairs)));
        std::filesystem::remove_all(TheInputs().DebugFolder);
        return status;
    }
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("warm launch, package steps of both modules", "WarmPackageLoad", "RawParts",
                        " (aim: 1.3x or less)");
    reporter.PrintRatio("  the same, buffers' memory left out", "WarmPackageLoad", "RawPartsTouchedBuffers");
    reporter.PrintRatio("  against the lean path", "WarmPackageLoad", "LeanPath", " (aim: 1.05x or less)");
    // One line for tools/bench.sh.
    const double ours = reporter.TimeOf("WarmPackageLoad");
    const double lean = reporter.TimeOf("LeanPath");
    if (ours > 0 && lean > 0)
        std::printf("ratio warm package steps: %.1f us / %.1f us = %.2f\n", ours, lean, ours / lean);
    benchmark::Shutdown();
    std::filesystem::remove_all(TheInputs().DebugFolder);
    return 0;
}
