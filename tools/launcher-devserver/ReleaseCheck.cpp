#include "tools/launcher-devserver/ReleaseCheck.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

namespace tools::devserver {

namespace {

namespace fs = std::filesystem;

void CheckFolder(const fs::path& folder, const char* what) {
    // With an error_code, a missing path comes back as a status instead of a filesystem_error, so
    // it ends in the ReleaseError below.
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (!fs::exists(status))
        throw ReleaseError(std::string(what) + " " + folder.string() + " does not exist");
    if (!fs::is_directory(status))
        throw ReleaseError(std::string(what) + " " + folder.string() + " is not a folder");
}

void CheckVersionAnswer(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Opening a folder for reading can succeed on Linux, so the stream's state alone does not rule
    // one out.
    if (!file || fs::is_directory(path))
        throw ReleaseError("cannot read the version answer " + path.string());
    try {
        if (!nlohmann::json::parse(file).is_object())
            throw ReleaseError("the version answer " + path.string() + " is not a JSON object");
    } catch (const nlohmann::json::parse_error& e) {
        throw ReleaseError("the version answer " + path.string() + " is not JSON: " + e.what());
    }
}

}  // namespace

void CheckRelease(const DevServerOptions& options) {
    if (!options.DeployFolder.empty()) {
        CheckFolder(options.DeployFolder, "the deploy folder");
        CheckFolder(options.DeployFolder / "channels", "the deploy's channel folder");
        CheckFolder(options.ContentFolder.empty() ? options.DeployFolder / "content" : options.ContentFolder,
                    "the content folder");
        return;
    }
    if (!options.ReleaseFolder.empty()) CheckFolder(options.ReleaseFolder, "the release folder");
    CheckVersionAnswer(options.VersionAnswerPath.empty() ? options.ReleaseFolder / "version.json"
                                                         : options.VersionAnswerPath);
    CheckFolder(options.ContentFolder.empty() ? options.ReleaseFolder / "content" : options.ContentFolder,
                "the content folder");
}

}  // namespace tools::devserver
