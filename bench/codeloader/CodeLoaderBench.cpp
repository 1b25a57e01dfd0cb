// Loading Game.Core and Game.Main from their images (ELF checks of both images, memory files,
// dlopen, reflection tables, symbol images already kept) against the baseline of raw dlopen of the
// same stripped files from disk, measured in the same run. Every iteration unloads again, so each
// one is a real load. The ratio is printed after the table.
#include <benchmark/benchmark.h>

#include "bench/support/RatioReporter.h"
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/codeloader/SharedObjectLoader.h"
#include "tests/codeloader/TestHost.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ImagePath(const char* file) { return std::string(CODELOADER_TEST_IMAGES) + "/" + file; }

Bytes Read(const char* file) {
    std::ifstream in(ImagePath(file), std::ios::binary);
    if (!in) throw std::runtime_error(std::string("missing test image ") + file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary folder for the kept symbol images, removed at the end.
struct DebugFolder {
    DebugFolder() {
        if (::mkdtemp(Path.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    }
    ~DebugFolder() { std::filesystem::remove_all(Path); }
    std::string Path = (std::filesystem::temp_directory_path() / "codeloader-bench-XXXXXX").string();
};

void RawDlopen(benchmark::State& state) {
    const std::string core = ImagePath("Game.Core.so");
    const std::string main = ImagePath("Game.Main.so");
    for (auto _ : state) {
        void* coreHandle = dlopen(core.c_str(), RTLD_NOW | RTLD_GLOBAL);
        void* mainHandle = dlopen(main.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (coreHandle == nullptr || mainHandle == nullptr) state.SkipWithError(dlerror());
        benchmark::DoNotOptimize(mainHandle);
        if (mainHandle != nullptr) dlclose(mainHandle);
        if (coreHandle != nullptr) dlclose(coreHandle);
    }
}

void LoadFromImages(benchmark::State& state) {
    const Bytes core = Read("Game.Core.so"), coreSymbols = Read("Game.Core.debug");
    const Bytes main = Read("Game.Main.so"), mainSymbols = Read("Game.Main.debug");
    const DebugFolder debug;
    for (auto _ : state) {
        platform::codeloader::SharedObjectLoader loader({"", debug.Path});
        try {
            loader.LoadFromImages(core, coreSymbols);
            benchmark::DoNotOptimize(&loader.LoadFromImages(main, mainSymbols));
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

BENCHMARK(RawDlopen)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(LoadFromImages)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    // The modules bind against the test host when they load; using it keeps it among our libraries.
    codeloader_test::Calls().clear();
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("Game.Core + Game.Main from images", "LoadFromImages", "RawDlopen");
    benchmark::Shutdown();
    return 0;
}
