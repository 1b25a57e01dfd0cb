/*
 * Supplies what the engine tests share: a scratch folder, engine options rooted in it, the
 * captured log as plain strings, and a file writer. A test makes the folder first, passes its path
 * to VirtualEngineOptions and builds the engine from the result.
 */
#include "tests/engine/TestEngine.h"

#include <fstream>
#include <random>

namespace testing_support {

TemporaryFolder::TemporaryFolder() {
    std::random_device random;
    // The random number keeps test processes that run side by side out of each other's folders.
    _path = std::filesystem::temp_directory_path() / ("launcher-test-" + std::to_string(random()));
    std::filesystem::create_directories(_path);
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code remove_all reports failures without a filesystem_error, which must not
    // leave a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

platform::engine::EngineOptions VirtualEngineOptions(const std::filesystem::path& root) {
    platform::engine::EngineOptions options;
    options.Paths.SandboxPath = root / "sandbox";
    options.Paths.DataPath = root / "data";
    options.Paths.ResourcesPath = root / "resources";
    std::filesystem::create_directories(options.Paths.DataPath);
    std::filesystem::create_directories(options.Paths.ResourcesPath);
    options.Clock = platform::engine::ClockMode::Virtual;
    options.VirtualStep = std::chrono::milliseconds(10);
    options.ConsoleLog = false;
    options.FileLog = false;
    return options;
}

std::vector<std::string> LogLines(platform::engine::Engine& engine) {
    std::vector<std::string> lines;
    for (const auto& entry : engine.GetLog().Captured())
        lines.push_back(std::string(platform::engine::ToString(entry.Level)) + " " + entry.Text);
    return lines;
}

// Creates missing parent folders and replaces an existing file.
void WriteFile(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace testing_support
