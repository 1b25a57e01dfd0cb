// A virtual-clock engine over a temporary app folder, for tests of the engine layer and above.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"

namespace testing_support {

// A folder under the system's temporary folder, removed with its content at the end.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& Path() const noexcept { return _path; }

private:
    std::filesystem::path _path;
};

// Options for an engine under the virtual clock (10 ms per frame) with its sandbox, data and
// resources folders inside `root`, and no console or file log.
platform::engine::EngineOptions VirtualEngineOptions(const std::filesystem::path& root);

// The texts of the captured log entries, each as "<level> <text>".
std::vector<std::string> LogLines(platform::engine::Engine& engine);

void WriteFile(const std::filesystem::path& path, std::string_view content);

}  // namespace testing_support
