// The launch's cache writes: off the launch's path, in order, complete before the launcher goes.
// A whole cold launch against the dev server over real files, with the cache files' renames held
// until the game's entry has run, and the writer itself on real threads.
#include "launcher/CacheWrites.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tests/launcher/CodePackages.h"

namespace {

using game::launcher::BootOutcome;
using game::launcher::CacheWrites;
using platform::engine::LogLevel;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace testing_support;
using namespace std::chrono_literals;

// The real file system, but every write that makes a launch's cache file (a package, the
// metadata copy, a symbol image or its record) waits until Open() before it is made.
class HeldCacheFiles final : public platform::engine::FileSystem {
public:
    void Open() {
        {
            std::lock_guard lock(_mutex);
            _open = true;
        }
        _changed.notify_all();
    }
    // Whether a cache write waited for the gate.
    bool HeldAny() {
        std::lock_guard lock(_mutex);
        return _heldAny;
    }

    bool Exists(const std::filesystem::path& path) override { return Real().Exists(path); }
    std::vector<std::uint8_t> ReadAll(const std::filesystem::path& path, std::size_t maxBytes) override {
        return Real().ReadAll(path, maxBytes);
    }
    platform::engine::FileMapping MapReadOnly(const std::filesystem::path& path,
                                              std::size_t maxBytes) override {
        return Real().MapReadOnly(path, maxBytes);
    }
    bool HoldsExactly(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
        return Real().HoldsExactly(path, bytes);
    }
    void WriteAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override {
        WaitIfCacheFile(path);
        Real().WriteAtomically(path, bytes);
    }
    std::unique_ptr<platform::engine::AppendingFile> OpenToAppend(const std::filesystem::path& path,
                                                                  std::size_t maxKept) override {
        return Real().OpenToAppend(path, maxKept);
    }
    std::unique_ptr<platform::engine::AppendOnlyFile> OpenAppendOnly(
        const std::filesystem::path& path) override {
        return Real().OpenAppendOnly(path);
    }
    void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) override {
        WaitIfCacheFile(to);
        Real().RenameDurably(from, to);
    }
    std::vector<std::string> List(const std::filesystem::path& folder, std::string_view pattern) override {
        return Real().List(folder, pattern);
    }
    void Delete(const std::filesystem::path& path) override { Real().Delete(path); }
    void CreateDirectories(const std::filesystem::path& path) override { Real().CreateDirectories(path); }

private:
    static platform::engine::FileSystem& Real() { return platform::engine::RealFileSystem(); }

    void WaitIfCacheFile(const std::filesystem::path& path) {
        const std::string text = path.string();
        const bool cacheFile = text.find("Game.Core_") != text.npos || text.find("Game.Main_") != text.npos ||
                               text.find("metas_") != text.npos || text.find("/debug/") != text.npos;
        if (!cacheFile) return;
        std::unique_lock lock(_mutex);
        if (!_open) _heldAny = true;
        // Bounded: a launch that waits for its own cache writes ends the wait, and the test fails.
        _changed.wait_for(lock, 20s, [this] { return _open; });
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    bool _open = false;
    bool _heldAny = false;
};

bool Logged(LaunchWorld& world, std::string_view text) {
    for (const auto& entry : world.Engine().GetLog().Captured())
        if (entry.Text.find(text) != std::string::npos) return true;
    return false;
}

TEST(CacheWrites, AColdLaunchReachesTheEntryBeforeItsCacheFilesAreWrittenAndCompletesThemAfter) {
    HeldCacheFiles files;
    auto options = DeviceOptions();
    options.Files = &files;
    LaunchWorld world(options);
    world.AddLauncher();
    bool entryRanWhileHeld = false;
    // The log is the one thing the launch's thread and this one may both read.
    std::thread opener([&] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!Logged(world, "StartGame: build type 2") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
        entryRanWhileHeld = Logged(world, "StartGame: build type 2");
        files.Open();
    });
    const auto outcome = world.RunUntilBootEnds();
    opener.join();

    ASSERT_EQ(outcome, BootOutcome::Started);
    EXPECT_TRUE(files.HeldAny()) << "no cache write went through the gate";
    EXPECT_TRUE(entryRanWhileHeld) << "the entry waited for the cache writes";
    for (const auto* module : {"Game.Core", "Game.Main"}) {
        const auto package = ExamplePackage(module);
        EXPECT_EQ(ReadBytes(world.Sandbox() / package.CacheName()), package.Bytes) << module;
        EXPECT_FALSE(std::filesystem::exists(world.Sandbox() /
                                             (package.Module + "_" + package.Digest + ".partial.bytes")));
    }
    std::size_t symbolImages = 0;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(world.Sandbox().parent_path() / "debug"))
        if (entry.path().extension() == ".debug") ++symbolImages;
    EXPECT_EQ(symbolImages, 2u);
    EXPECT_THAT(world.Lines(LogLevel::Warning), IsEmpty());
}

TEST(CacheWrites, RunInOrderOnOneOtherThreadAndAFailureCostsOneWarning) {
    platform::engine::Log log;
    std::vector<int> ran;
    std::vector<std::thread::id> threads;
    {
        CacheWrites writes(log);
        std::mutex gate;
        std::unique_lock held(gate);
        writes.Add([&] {
            // Held until every write is queued: Add never waits for a write.
            std::lock_guard wait(gate);
            ran.push_back(1);
            threads.push_back(std::this_thread::get_id());
        });
        writes.Add([] { throw std::runtime_error("disk full"); });
        writes.Add([&] {
            ran.push_back(3);
            threads.push_back(std::this_thread::get_id());
        });
        held.unlock();
        writes.Finish();
        EXPECT_THAT(ran, ElementsAre(1, 3));
        writes.Add([&] { ran.push_back(4); });
        // The destructor finishes what is queued.
    }
    EXPECT_THAT(ran, ElementsAre(1, 3, 4));
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_NE(threads[0], std::this_thread::get_id());
    std::vector<std::string> warnings;
    for (const auto& entry : log.Captured())
        if (entry.Level == LogLevel::Warning) warnings.push_back(entry.Text);
    EXPECT_THAT(warnings, ElementsAre("a cache write failed: disk full"));
}

}  // namespace
