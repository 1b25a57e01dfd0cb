// patch_bench: a launch on a device that holds the previous build, with the new build's patches
// (B) against the same launch downloading the whole new packages (A), as the device does for an
// answer without patches. Interleaved pairs A, B, A, B on the same release, the same sandbox copy
// and the same server; each row prints the median content bytes the server sent (its own count)
// and the median launch time of the player process, and their ratios. Then the symbol images' two
// forms over the example rows: the package, the patch, and the bytes a fleet with 80% of its
// devices on the previous build fetches per device.
//
//   patch_bench [pairs]   (default 5); PATCH_BENCH_SLOW_LINK=0 skips the slow-link rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "tests/e2e/PlayerProcess.h"
#include "tests/e2e/SlowLink.h"
#include "tests/e2e/WrittenRelease.h"
#include "tests/engine/ServerOverride.h"
#include "tests/engine/TestEngine.h"
#include "tools/launcher-devserver/DevServer.h"
#include "tools/launcher-pack/Release.h"

namespace {

namespace fs = std::filesystem;
using game::packages::pack::ModuleInput;
using game::packages::pack::ReleaseSummary;
using game::packages::pack::SymbolSections;

const fs::path Images = LAUNCHER_IMAGES_DIR;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an exception.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The shell runs the command, so callers quote their own paths. A nonzero status throws, which
// main catches to end the whole bench with exit code 1.
void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Takes a copy, so the caller's samples keep their order. For an even count it picks the upper of
// the two middle values: of 4 samples, the third smallest. An empty list has no element to return,
// which is why main never lets the number of pairs fall below 1.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Build {
    ModuleInput Core;
    ModuleInput Main;
};

// The module name and the image name are separate so that a changed image can stand in for the
// same module: Game.Core.OneMore is packed as Game.Core and so counts as its next build.
ModuleInput Example(const std::string& module, const std::string& image) {
    return {module, Images / (image + ".so"), Images / (image + ".debug")};
}

// Game.Core with `megabytes` of real shared-object bytes in a section the loader does not map,
// and the same with 1% of those bytes rewritten in 64-byte runs spread over it.
std::pair<Build, Build> PaddedBuilds(const fs::path& folder, int megabytes) {
    const fs::path padding = folder / "padding";
    // Sorting makes the concatenation order repeatable on one machine. When the libraries together
    // hold less than the size asked for, the padding is simply shorter.
    Run("find /usr/lib/x86_64-linux-gnu -maxdepth 1 -name '*.so*' -type f -size +100k | sort | xargs cat "
        "2>/dev/null | head -c " +
        std::to_string(megabytes * 1048576) + " > '" + padding.string() + "' || true");
    std::string bytes = ReadText(padding);
    // The fixed seed draws the same sequence in every run, so equal padding always gets the same
    // changes.
    std::mt19937 random(7);
    const fs::path changed = folder / "padding-changed";
    std::string other = bytes;
    // 64 bytes in every 6400 is the 1%. For 16 MB, 16777216 bytes, that makes 2622 runs, or 167808
    // bytes rewritten.
    for (std::size_t at = 0; at + 64 <= other.size(); at += 6400) {
        // Runs are drawn from the untouched copy, so the new content is still real shared-object
        // data; the modulus keeps all 64 bytes inside it.
        const std::size_t from = random() % (bytes.size() - 64);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), 64,
                    other.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // objcopy reads it below.
    std::ofstream(changed, std::ios::binary) << other;
    // Both builds start from the same Game.Core.so and share its symbol image, so the added
    // section is the only input that differs between them.
    const auto core = [&](const fs::path& section, const std::string& name) {
        const fs::path so = folder / (name + ".so");
        Run("objcopy --add-section .bench.padding='" + section.string() + "' '" +
            (Images / "Game.Core.so").string() + "' '" + so.string() + "'");
        return ModuleInput{"Game.Core", so, Images / "Game.Core.debug"};
    };
    return {{core(padding, "core-before"), Example("Game.Main", "Game.Main")},
            {core(changed, "core-after"), Example("Game.Main", "Game.Main")}};
}

struct Scenario {
    std::string Name;
    Build Previous;
    Build Current;
};

// One served release folder with both builds, the answers of each, and a sandbox that holds the
// previous build as a launch left it.
class Bench {
public:
    // The order matters: the server needs the link's address, the override needs the server's URL,
    // and the previous build is packed into the release folder before the current one. The last
    // step is a launch that fills the sandbox every sample is copied from.
    Bench(const Scenario& scenario, bool slowLink, SymbolSections symbols) : _scenario(scenario) {
        if (slowLink) {
            auto made = e2e_support::SlowLink::Make(_folder.Path(), e2e_support::LinkShape{});
            if (auto* link = std::get_if<std::unique_ptr<e2e_support::SlowLink>>(&made)) {
                _link = std::move(*link);
            } else {
                // With no link there is no server, no release and no sandbox, so a caller checks
                // Unavailable before it calls Measure.
                Unavailable = std::get<std::string>(made);
                return;
            }
        }
        auto options = e2e_support::WrittenReleaseServer(_folder.Path());
        if (_link) {
            options.Address = e2e_support::SlowLink::ServerAddress;
            // This object lives to the end of the block, so it spans the server's construction and
            // nothing after it.
            e2e_support::SlowLink::ServerSide serverSide(*_link);
            _server = std::make_unique<tools::devserver::DevServer>(options);
        } else {
            _server = std::make_unique<tools::devserver::DevServer>(options);
        }
        testing_support::WriteServerOverride(_folder.Path(), _server->BaseUrl());
        Previous = Pack(scenario.Previous, symbols);
        // Read before the second Pack, because both builds' answers are read from this one path.
        const std::string previousAnswer = ReadText(Release() / "version.json");
        Current = Pack(scenario.Current, symbols);
        _patchedAnswer = ReadText(Release() / "version.json");
        // The whole-package answer is the patched one without its "patches" key, so both describe
        // the same current build. The ordered parser keeps the remaining keys in their order.
        auto whole = nlohmann::ordered_json::parse(_patchedAnswer);
        whole.erase("patches");
        _wholeAnswer = whole.dump();
        // The previous answer goes back in place so that the launch below installs the previous
        // build, although the current one is already in the folder.
        testing_support::WriteFile(Release() / "version.json", previousAnswer);
        Launch(PreviousSandbox());
    }

    std::optional<std::string> Unavailable;
    ReleaseSummary Previous;
    ReleaseSummary Current;

    struct Sample {
        double Bytes;
        double Seconds;
    };

    // A launch of the current build from a copy of the previous build's sandbox.
    Sample Measure(bool patched) {
        // Swapping this file is the only difference between an A launch and a B launch.
        testing_support::WriteFile(Release() / "version.json", patched ? _patchedAnswer : _wholeAnswer);
        const fs::path sandbox = _folder.Path() / "sandbox";
        // Each sample starts from a fresh copy; a reused sandbox would already hold the current
        // build from the launch before. The copying is done outside the timed launch.
        fs::remove_all(sandbox);
        fs::copy(PreviousSandbox(), sandbox, fs::copy_options::recursive);
        // The server's counters keep growing over the life of the bench, so a sample is the
        // difference around its own launch.
        const double before = ContentBytes();
        const double seconds = Launch(sandbox);
        return {ContentBytes() - before, seconds};
    }

private:
    fs::path Release() const { return _folder.Path() / "release"; }
    fs::path PreviousSandbox() const { return _folder.Path() / "previous-sandbox"; }

    // Core goes first and Main second for both builds; PrintSymbolForms relies on this when it
    // compares the two summaries by index.
    ReleaseSummary Pack(const Build& build, SymbolSections symbols) {
        game::packages::pack::ReleaseRequest request;
        request.Modules = {build.Core, build.Main};
        request.MetadataPackage = LAUNCHER_APP_DIR "/data/metadata.bytes";
        request.Encoder.HighCompression = true;
        request.Folder = Release();
        request.Host = {LAUNCHER_PLAYER};
        request.Symbols = symbols;
        return game::packages::pack::WriteRelease(request);
    }

    // Every package and patch of the folder, as the server counted them.
    double ContentBytes() const {
        double sent = 0;
        for (const auto& entry : fs::directory_iterator(Release() / "content" / "assemblies"))
            sent +=
                static_cast<double>(_server->BytesSent("/assemblies/" + entry.path().filename().string()));
        return sent;
    }

    // A launch counts only if the player exits with 0 and logged that the game started. Otherwise
    // it throws, so a failed launch never enters the medians.
    double Launch(const fs::path& sandbox) {
        auto command = e2e_support::DeviceLaunchCommand(LAUNCHER_PLAYER, LAUNCHER_APP_DIR,
                                                        _folder.Path() / "override.json", sandbox);
        if (_link) command = _link->DeviceCommand(command);
        double seconds = 0;
        const auto run =
            e2e_support::RunTimed(command, _folder.Path() / "launch.out", std::chrono::seconds(600), seconds);
        if (run.ExitStatus != 0 || !run.HasLineStartingWith("info [Game.Main] StartGame"))
            throw std::runtime_error("a launch of " + _scenario.Name + " did not start the game");
        return seconds;
    }

    Scenario _scenario;
    // Members are destroyed in reverse order, so the server goes first, then the link, and the
    // folder they were made with last.
    testing_support::TemporaryFolder _folder;
    std::unique_ptr<e2e_support::SlowLink> _link;
    std::unique_ptr<tools::devserver::DevServer> _server;
    std::string _patchedAnswer;
    std::string _wholeAnswer;
};

void PrintPairs(const Scenario& scenario, bool slowLink, int pairs) {
    const std::string name = scenario.Name + (slowLink ? ", slow link" : ", loopback");
    Bench bench(scenario, slowLink, SymbolSections::Plain);
    if (bench.Unavailable) {
        std::printf("%-52s not measured: %s\n", name.c_str(), bench.Unavailable->c_str());
        return;
    }
    std::vector<double> wholeBytes, patchBytes, wholeSeconds, patchSeconds;
    for (int pair = 0; pair < pairs; ++pair) {
        // A and B run back to back, so slow drift in the machine's load falls on both sides alike.
        const auto whole = bench.Measure(false);
        const auto patch = bench.Measure(true);
        wholeBytes.push_back(whole.Bytes);
        patchBytes.push_back(patch.Bytes);
        wholeSeconds.push_back(whole.Seconds);
        patchSeconds.push_back(patch.Seconds);
    }
    // The two ratios point in opposite ways: bytes are whole over patch, time is patch over whole.
    // 1000000 against 50000 bytes prints 20.0x, while 2 s against 0.5 s prints 0.25. The floor of
    // 1 avoids a division by zero.
    const double bytesRatio = Median(wholeBytes) / std::max(1.0, Median(patchBytes));
    std::printf("%-52s %12.0f %12.0f %7.1fx %9.1f ms %9.1f ms %6.2f\n", name.c_str(), Median(wholeBytes),
                Median(patchBytes), bytesRatio, Median(wholeSeconds) * 1000, Median(patchSeconds) * 1000,
                Median(patchSeconds) / Median(wholeSeconds));
    // Finished rows show at once, even when output goes to a file and a later row takes minutes.
    std::fflush(stdout);
}

// The package and the patch of each module that changed, with either form of symbol image.
void PrintSymbolForms(const std::vector<Scenario>& scenarios) {
    std::printf("\n%-36s %-11s %10s %10s %20s\n", "symbol images", "form", "package", "patch",
                "per device, 80% prev");
    for (const Scenario& scenario : scenarios) {
        for (const auto symbols : {SymbolSections::Compressed, SymbolSections::Plain}) {
            Bench bench(scenario, false, symbols);
            for (std::size_t m = 0; m < 2; ++m) {
                // Equal digests mean the module is the same in both builds, so there is nothing to
                // patch and no row.
                if (bench.Previous.Modules[m].Digest == bench.Current.Modules[m].Digest) continue;
                const auto patch =
                    std::find_if(bench.Current.Patches.Written.begin(), bench.Current.Patches.Written.end(),
                                 [&](const auto& p) { return p.Module == bench.Current.Modules[m].Name; });
                // A module without a written patch is charged its full package, so both columns
                // show the same size.
                const double full = static_cast<double>(bench.Current.Modules[m].PackedLength);
                const double patchBytes =
                    patch == bench.Current.Patches.Written.end() ? full : static_cast<double>(patch->Length);
                // With a package of 1000 bytes and a patch of 100, the last column is 0.8 * 100 +
                // 0.2 * 1000 = 280 bytes.
                std::printf("%-36s %-11s %10.0f %10.0f %20.0f\n",
                            (scenario.Name + ": " + bench.Current.Modules[m].Name).c_str(),
                            symbols == SymbolSections::Plain ? "plain" : "zlib", full, patchBytes,
                            0.8 * patchBytes + 0.2 * full);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1, so it runs a single pair.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const char* slow = std::getenv("PATCH_BENCH_SLOW_LINK");
    // Only the exact value "0" turns the slow rows off; an unset variable or any other text leaves
    // them on.
    const bool slowRows = slow == nullptr || std::string(slow) != "0";
    try {
        // Declared before the scenarios and kept to the end of the block, because the padded ones
        // hold paths into this folder.
        testing_support::TemporaryFolder inputs;
        const std::vector<Scenario> examples = {
            {"example, one function more in Game.Core",
             {Example("Game.Core", "Game.Core"), Example("Game.Main", "Game.Main")},
             {Example("Game.Core", "Game.Core.OneMore"), Example("Game.Main", "Game.Main")}},
            {"example, one function more in Game.Main",
             {Example("Game.Core", "Game.Core"), Example("Game.Main", "Game.Main")},
             {Example("Game.Core", "Game.Core"), Example("Game.Main", "Game.Main.OneMore")}},
        };
        std::vector<Scenario> padded;
        for (int megabytes : {16, 64}) {
            // One folder for each size, since PaddedBuilds uses fixed file names and would
            // otherwise overwrite the 16 MB inputs with the 64 MB ones.
            fs::create_directories(inputs.Path() / std::to_string(megabytes));
            auto [before, after] = PaddedBuilds(inputs.Path() / std::to_string(megabytes), megabytes);
            padded.push_back({std::to_string(megabytes) + " MB Game.Core, 1% changed", before, after});
        }
        std::printf(
            "%d interleaved pairs per row (A: whole packages, B: patches), medians; bytes: the content\n"
            "the dev server sent, by its own count; time: the player process, start to game entry\n\n",
            pairs);
        std::printf("%-52s %12s %12s %8s %12s %12s %6s\n", "row", "bytes whole", "bytes patch", "ratio",
                    "time whole", "time patch", "ratio");
        for (const std::vector<Scenario>* list :
             {&examples, static_cast<const std::vector<Scenario>*>(&padded)}) {
            for (const Scenario& scenario : *list) PrintPairs(scenario, false, pairs);
        }
        if (slowRows) {
            for (const Scenario& scenario : examples) PrintPairs(scenario, true, pairs);
            // A whole 16 MB package over 300 ms round trips with 1% loss takes minutes: one pair.
            PrintPairs(padded[0], true, 1);
            std::printf("%-52s not measured: a whole 30 MB package over this link takes minutes per launch\n",
                        (padded[1].Name + ", slow link").c_str());
        }
        PrintSymbolForms(examples);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patch_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
