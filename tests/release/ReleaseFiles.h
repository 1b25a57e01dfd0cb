// Paths and readers shared by the release tests: the example game's module images, the app's
// shipped metadata package and the example release the build packs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace release_test {

inline const std::filesystem::path ImagesFolder = LAUNCHER_IMAGES_DIR;
inline const std::filesystem::path ShippedMetadata =
    std::filesystem::path(LAUNCHER_APP_DIR) / "data" / "metadata.bytes";
inline const std::filesystem::path ExampleRelease = LAUNCHER_RELEASE_DIR;
// The player the build makes: the host the modules bind against.
inline const std::filesystem::path Player = LAUNCHER_PLAYER;
// A Game.Main built against another Game.Core than the example's.
inline const std::filesystem::path OtherCoreImages = LAUNCHER_OTHER_CORE_DIR;

inline std::filesystem::path ModuleImage(const std::string& module) {
    return ImagesFolder / (module + ".so");
}
inline std::filesystem::path SymbolImage(const std::string& module) {
    return ImagesFolder / (module + ".debug");
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
    const auto bytes = ReadBytes(path);
    return {bytes.begin(), bytes.end()};
}

}  // namespace release_test
