/*
 * Checks what preferences hold after an engine is started again over the same folder: after a
 * normal save, after a save that failed halfway, and with a damaged file on disk. Each restart is
 * a second Engine on the same TemporaryFolder, and the captured log shows whether loading
 * complained.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "platform/engine/Engine.h"
#include "tests/engine/TestEngine.h"

using namespace platform::engine;
using testing_support::TemporaryFolder;
using testing_support::VirtualEngineOptions;

namespace {

// The real file system, except that atomic writes die halfway: the temporary file gets half the
// bytes and then the write fails, as on a full disk.
class TornWrites final : public FileSystem {
public:
    bool Exists(const std::filesystem::path& p) override { return RealFileSystem().Exists(p); }
    using FileSystem::ReadAll;
    // The using declarations keep the base class's other overloads visible, which an override of
    // the same name would otherwise hide.
    std::vector<std::uint8_t> ReadAll(const std::filesystem::path& p, std::size_t maxBytes) override {
        return RealFileSystem().ReadAll(p, maxBytes);
    }
    using FileSystem::MapReadOnly;
    FileMapping MapReadOnly(const std::filesystem::path& p, std::size_t maxBytes) override {
        return RealFileSystem().MapReadOnly(p, maxBytes);
    }
    // The half goes to a file beside the target, whose name gets the suffix, so the target itself
    // stays untouched: of 21 bytes, 10 are written. The throw then reports the error against the
    // real path.
    void WriteAtomically(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) override {
        RealFileSystem().WriteAtomically(p.string() + ".tmp-torn", bytes.first(bytes.size() / 2));
        throw FileSystemError("write", p, ENOSPC);
    }
    std::vector<std::string> List(const std::filesystem::path& f, std::string_view pattern) override {
        return RealFileSystem().List(f, pattern);
    }
    void Delete(const std::filesystem::path& p) override { RealFileSystem().Delete(p); }
    std::unique_ptr<platform::engine::AppendingFile> OpenToAppend(const std::filesystem::path& p,
                                                                  std::size_t maxKept) override {
        return RealFileSystem().OpenToAppend(p, maxKept);
    }
    std::unique_ptr<platform::engine::AppendOnlyFile> OpenAppendOnly(
        const std::filesystem::path& p) override {
        return RealFileSystem().OpenAppendOnly(p);
    }
    void RenameDurably(const std::filesystem::path& from, const std::filesystem::path& to) override {
        RealFileSystem().RenameDurably(from, to);
    }
    void CreateDirectories(const std::filesystem::path& p) override { RealFileSystem().CreateDirectories(p); }
};

}  // namespace

TEST(Preferences, SurviveARestartOfTheEngine) {
    TemporaryFolder folder;
    {
        // The inner scope ends the first engine before the second one opens the folder, so the
        // values below can come only from disk.
        Engine engine{VirtualEngineOptions(folder.Path())};
        EXPECT_EQ(engine.GetPreferences().GetString("LastUid", "none"), "none");
        engine.GetPreferences().SetString("LastUid", "10086");
        engine.GetPreferences().SetString("LoginAccountKey", "玩家 one");
        engine.GetPreferences().Save();
    }
    Engine engine{VirtualEngineOptions(folder.Path())};
    EXPECT_EQ(engine.GetPreferences().GetString("LastUid", ""), "10086");
    EXPECT_EQ(engine.GetPreferences().GetString("LoginAccountKey", ""), "玩家 one");
}

TEST(Preferences, ATornSaveLeavesTheLastGoodValues) {
    TemporaryFolder folder;
    {
        Engine engine{VirtualEngineOptions(folder.Path())};
        engine.GetPreferences().SetString("LastUid", "first");
        engine.GetPreferences().Save();
    }
    {
        TornWrites torn;
        auto options = VirtualEngineOptions(folder.Path());
        // The options hold a plain pointer, so the file system is declared before the engine and
        // outlives it.
        options.Files = &torn;
        Engine engine{options};
        engine.GetPreferences().SetString("LastUid", "second");
        EXPECT_THROW(engine.GetPreferences().Save(), FileSystemError);
    }
    Engine engine{VirtualEngineOptions(folder.Path())};
    EXPECT_EQ(engine.GetPreferences().GetString("LastUid", ""), "first");
    // The half-written file is still in the folder at this start, and it must neither replace the
    // old value nor cause a warning.
    EXPECT_TRUE(testing_support::LogLines(engine).empty());
}

TEST(Preferences, ADamagedFileStartsEmptyWithAWarning) {
    TemporaryFolder folder;
    // The JSON breaks off inside a string. Nothing of it is salvaged: the lookup below gives the
    // caller's default and not the partial 12.
    testing_support::WriteFile(folder.Path() / "sandbox" / Preferences::FileName, "{\"LastUid\": \"12");
    Engine engine{VirtualEngineOptions(folder.Path())};
    EXPECT_EQ(engine.GetPreferences().GetString("LastUid", "default"), "default");
    const auto lines = testing_support::LogLines(engine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("warning preferences not readable")) << lines[0];
}
