// DeployFiles: how the deploy folder's own files are read and written (DeployLayout.h), shared by
// its readers and writers inside tools/deploy: whole JSON objects, read with the path in every
// failure, written atomically. Not part of the layout's contract.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace tools::deploy {

// The JSON object in the file. Throws DeployError naming the path when it cannot be read, is not
// JSON or is not an object.
nlohmann::ordered_json ReadJsonFile(const std::filesystem::path& path);
// Replaces the file atomically with `json` (`indent` -1: one line, as a release folder's
// version.json is written), making its folder. Throws FileSystemError; the old file then stays.
void WriteJsonFile(const std::filesystem::path& path, const nlohmann::ordered_json& json, int indent = 2);
// The text member, "" when absent or null; DeployError when it is another type.
std::string Text(const nlohmann::ordered_json& object, const char* member);

}  // namespace tools::deploy
