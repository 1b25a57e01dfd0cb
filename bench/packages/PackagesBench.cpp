// Unpacking and digest speed against their raw baselines, measured in the same run:
// - Decompress of whole packages vs LZ4_decompress_safe over the very same chunks into a
//   buffer allocated once (the aim is 90% or more);
// - Md5Hex vs EVP_Digest with MD5 over the same bytes.
// The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <openssl/evp.h>
#include "bench/support/RatioReporter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "packages/ChunkParser.h"
#include "packages/Md5Digest.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"

namespace {

using namespace game::packages;
using Bytes = std::vector<std::uint8_t>;

// 32 MiB (33,554,432 bytes). Both generators below return exactly this many bytes, so module and
// text rates come from inputs of equal size.
constexpr std::size_t DataSize = std::size_t{32} << 20;

// Machine code: this benchmark's own executable and the libraries beside it, repeated, which
// compresses like the module images of real code packages.
Bytes ModuleLikeData() {
    Bytes code;
    // A path that cannot be opened leaves the stream failed and its iterator range empty, so it
    // adds nothing and the other file still counts.
    for (const char* path : {"/proc/self/exe", "/usr/lib/x86_64-linux-gnu/libcrypto.so.3"}) {
        std::ifstream file(path, std::ios::binary);
        code.insert(code.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // With no code at all, the loop below would append nothing and never reach DataSize.
    if (code.empty()) code.assign(1 << 20, 0x90);
    Bytes data;
    data.reserve(DataSize);
    // The last copy is cut to fit: 5 MiB of code goes in six times whole (30 MiB), then its first
    // 2 MiB.
    while (data.size() < DataSize)
        data.insert(data.end(), code.begin(), code.begin() + std::min(code.size(), DataSize - data.size()));
    return data;
}

// Text with a small vocabulary, which compresses well: the fast end of decoding.
Bytes TextData() {
    static const char* const Words[] = {"launch ", "module ", "symbol ", "package ",
                                        "chunk ",  "stream ", "\n"};
    // The fixed seed gives the same word sequence on every run, so results of separate runs
    // compare the same text.
    std::mt19937 random(7);
    Bytes data;
    data.reserve(DataSize);
    while (data.size() < DataSize) {
        // The size is tested for each character as well, so the last word may be cut short and the
        // data never passes DataSize.
        for (const char* c = Words[random() % std::size(Words)]; *c != 0 && data.size() < DataSize; ++c)
            data.push_back(*c);
    }
    return data;
}

// Both packages are built on the first call, whichever kind is asked for. The benchmarks call this
// before their timed loops, which keeps generating and packing out of the measurement.
const Bytes& Packed(int kind) {
    static const Bytes module = PackContainer(ModuleLikeData());
    static const Bytes text = PackContainer(TextData());
    return kind == 0 ? module : text;
}

const char* KindName(int kind) { return kind == 0 ? "module" : "text"; }

void RawLz4(benchmark::State& state) {
    const Bytes& packed = Packed(static_cast<int>(state.range(0)));
    std::vector<Chunk> chunks;
    // The chunks' payloads point into the static package, so they stay valid for the whole
    // benchmark.
    ChunkParser parser{std::span(packed).subspan(SizePrefixLength)};
    std::size_t total = 0;
    // Parsing is done once, ahead of timing: the baseline pays for decoding alone, while the total
    // sizes one buffer for all chunks.
    while (const auto chunk = parser.Next()) {
        chunks.push_back(*chunk);
        total += chunk->UnpackedLength;
    }
    Bytes output(total);
    for (auto _ : state) {
        std::uint8_t* target = output.data();
        for (const Chunk& chunk : chunks) {
            const int length = static_cast<int>(chunk.UnpackedLength);
            if (chunk.IsCompressed()) {
                // LZ4 returns the decoded byte count, or a negative value for malformed input, so
                // this one comparison catches both a short and a failed decode.
                if (LZ4_decompress_safe(reinterpret_cast<const char*>(chunk.Payload.data()),
                                        reinterpret_cast<char*>(target),
                                        static_cast<int>(chunk.Payload.size()), length) != length) {
                    state.SkipWithError("raw decode failed");
                }
            } else {
                std::memcpy(target, chunk.Payload.data(), chunk.UnpackedLength);
            }
            // Chunks land back to back: after chunks of 100 and 50 bytes the next starts at offset
            // 150.
            target += length;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // The rate counts unpacked bytes, as in DecompressPackage, so the two can be compared
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
}

void DecompressPackage(benchmark::State& state) {
    const Bytes& packed = Packed(static_cast<int>(state.range(0)));
    platform::engine::MemoryStream input;
    platform::engine::MemoryStream output;
    std::size_t total = 0;
    for (auto _ : state) {
        // The work buffers come filled and emptied as the pipeline leaves them; only Decompress
        // is timed.
        state.PauseTiming();
        input.Write(packed);
        output.SetLength(0);
        state.ResumeTiming();
        Decompress(input, output);
        // The package is the same in each iteration, so the last length stands for all of them in
        // the byte count below.
        total = output.Length();
        benchmark::DoNotOptimize(output.Data().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.SetLabel(KindName(static_cast<int>(state.range(0))));
}

// Both digest benchmarks share this one buffer, filled on the first call, before either starts
// timing.
const Bytes& DigestInput() {
    static const Bytes data = ModuleLikeData();
    return data;
}

void RawEvpMd5(benchmark::State& state) {
    const Bytes& data = DigestInput();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void Md5HexDigest(benchmark::State& state) {
    const Bytes& data = DigestInput();
    for (auto _ : state) benchmark::DoNotOptimize(Md5Hex(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// The argument picks the package kind and becomes part of the name main looks up, such as
// RawLz4/1.
BENCHMARK(RawLz4)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(DecompressPackage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawEvpMd5)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Md5HexDigest)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The lines below print time ratios, not throughput: 90% of the baseline's throughput is 1 /
    // 0.9, about 1.11x its time.
    std::printf("\nthroughput against the baseline (aim for unpacking: 90%% or more)\n");
    // Names must match the reporter's keys, function name plus arguments without the minimum-time
    // suffix. A benchmark filtered out on the command line has no entry, and its ratio line is
    // left out.
    reporter.PrintRatio("Decompress, module-like package", "DecompressPackage/0", "RawLz4/0");
    reporter.PrintRatio("Decompress, text package", "DecompressPackage/1", "RawLz4/1");
    reporter.PrintRatio("Md5Hex", "Md5HexDigest", "RawEvpMd5");
    benchmark::Shutdown();
    return 0;
}
