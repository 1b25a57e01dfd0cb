// The catalogue (the instantiations game modules resolve against, and eight of the prebuilt
// modules' tables) is loaded before the first game module opens and not at the process start,
// so the player paints its first frame without it. The dynamic loader's own account of the files
// it loads (LD_DEBUG=files) shows when each one comes in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/DeviceWorld.h"
#include "tests/engine/TestEngine.h"

namespace {

using e2e_support::PlayerRun;

constexpr const char* LoaderAccount = "LD_DEBUG=files";
// The catalogue's objects and what only they need.
const std::vector<std::string> CatalogueFiles{"libgame.catalogue.so", "libruntime.base.so",
                                              "libCore.Tasks.so",     "libCodec.Protobuf.so",
                                              "libEngine.Json.so",    "libprotobuf.so"};

bool LoadsFile(const std::string& line, const std::string& file) {
    return line.find("file=") != std::string::npos && line.find(file) != std::string::npos;
}

std::ptrdiff_t FirstLoadOf(const PlayerRun& run, const std::string& file) {
    const auto found =
        std::ranges::find_if(run.Output, [&](const std::string& line) { return LoadsFile(line, file); });
    return found == run.Output.end() ? -1 : found - run.Output.begin();
}

TEST(Catalogue, TheFirstFrameIsPaintedWithoutIt) {
    testing_support::TemporaryFolder folder;
    // The first frame starts the version check: a closed loopback port answers it.
    const auto override = folder.Path() / "override.json";
    testing_support::WriteFile(override,
                               R"({"deployment": {"platformHost": "https://127.0.0.1:9",)"
                               R"( "cdnServer": "https://127.0.0.1:9", "logHost": "https://127.0.0.1:9"}})");

    const PlayerRun run = e2e_support::RunPlayer(
        {"--app", LAUNCHER_APP_DIR, "--sandbox", (folder.Path() / "sandbox").string(), "--platform",
         "android", "--settings-override", override.string(), "--headless", "--frames", "1"},
        folder.Path() / "first-frame.out", std::chrono::seconds(120), {LoaderAccount});

    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    ASSERT_TRUE(run.HasLineStartingWith("info [getVersion] request: ")) << run.Transcript();
    ASSERT_GE(FirstLoadOf(run, "liblauncher-host.so"), 0) << "no account of the loaded files";
    for (const std::string& file : CatalogueFiles) EXPECT_EQ(FirstLoadOf(run, file), -1) << file;
}

TEST(Catalogue, ALaunchLoadsItBeforeTheFirstGameModuleAndTheGameRuns) {
    e2e_support::DeviceWorld world;

    const PlayerRun run = world.Launch("launch", e2e_support::WithoutJava, {}, {LoaderAccount});

    ASSERT_EQ(run.ExitStatus, 0) << run.Transcript();
    EXPECT_TRUE(run.HasLineStartingWith("info [Game.Main] StartGame")) << run.Transcript();
    const std::ptrdiff_t catalogue = FirstLoadOf(run, "libgame.catalogue.so");
    const std::ptrdiff_t core = FirstLoadOf(run, "Game.Core.so");
    ASSERT_GE(catalogue, 0) << run.Transcript();
    ASSERT_GE(core, 0) << run.Transcript();
    EXPECT_LT(catalogue, core);
    EXPECT_NE(run.Output[static_cast<std::size_t>(catalogue)].find("dynamically loaded by"),
              std::string::npos)
        << run.Output[static_cast<std::size_t>(catalogue)];
}

// The editor loads its modules as the host starts, so there the catalogue's absence fails the start,
// with the dynamic loader's reason, as an editor module that does not load does.
TEST(Catalogue, AMissingOneFailsTheEditorsStartWithTheLoadersReason) {
    e2e_support::DeviceWorld world;
    // The player beside a lib folder holding every library of the build but the catalogue.
    testing_support::TemporaryFolder install;
    std::filesystem::create_directories(install.Path() / "bin");
    std::filesystem::create_directories(install.Path() / "lib");
    std::filesystem::copy_file(LAUNCHER_PLAYER, install.Path() / "bin" / "launcher");
    const std::filesystem::path built =
        std::filesystem::path(LAUNCHER_PLAYER).parent_path().parent_path() / "lib";
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
        if (entry.path().filename() != "libgame.catalogue.so")
            std::filesystem::create_symlink(entry.path(), install.Path() / "lib" / entry.path().filename());
    }

    const PlayerRun run = e2e_support::RunProgram((install.Path() / "bin" / "launcher").string(),
                                                  world.LaunchArguments(e2e_support::WithoutJava),
                                                  install.Path() / "missing.out");

    EXPECT_EQ(run.ExitStatus, 2) << run.Transcript();
    EXPECT_TRUE(
        run.HasLine("launcher: cannot load the catalogue: libgame.catalogue.so: cannot open shared object "
                    "file: No such file or directory"))
        << run.Transcript();
}

}  // namespace
