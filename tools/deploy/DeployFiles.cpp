#include "tools/deploy/DeployFiles.h"

#include "platform/engine/FileSystem.h"
#include "tools/deploy/DeployLayout.h"

namespace tools::deploy {

namespace {

using Json = nlohmann::ordered_json;
using platform::engine::RealFileSystem;

std::string ReadText(const std::filesystem::path& path) {
    const auto bytes = RealFileSystem().ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Json ReadJsonFile(const std::filesystem::path& path) {
    std::string text;
    try {
        text = ReadText(path);
    } catch (const std::exception& error) {
        throw DeployError(path.string() + " cannot be read: " + error.what());
    }
    try {
        Json json = Json::parse(text);
        if (!json.is_object()) throw DeployError(path.string() + " is not a JSON object");
        return json;
    } catch (const Json::exception& error) {
        throw DeployError(path.string() + " is not JSON: " + error.what());
    }
}

void WriteJsonFile(const std::filesystem::path& path, const Json& json, int indent) {
    const std::string text = indent < 0 ? json.dump() : json.dump(indent) + "\n";
    RealFileSystem().CreateDirectories(path.parent_path());
    RealFileSystem().WriteAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string Text(const Json& object, const char* member) {
    const auto found = object.find(member);
    if (found == object.end() || found->is_null()) return "";
    if (!found->is_string()) throw DeployError(std::string("member '") + member + "' is not a text");
    return found->get<std::string>();
}

}  // namespace tools::deploy
