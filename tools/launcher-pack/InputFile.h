// ReadInputFile: a file the packer's user names on the command line, read whole.
//
// The engine's file system refuses symbolic links, since in a sandbox folder they are planted;
// a path the user gives is the user's own choice, so a link is followed here to the file it
// names. On failure throws what the file system or the link's resolution threw, naming the path.
// MapInputFile maps the file instead of reading it, for inputs too large to copy.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/engine/FileSystem.h"

namespace game::packages::pack {

inline std::vector<std::uint8_t> ReadInputFile(const std::filesystem::path& path) {
    return platform::engine::RealFileSystem().ReadAll(std::filesystem::weakly_canonical(path));
}

inline platform::engine::FileMapping MapInputFile(const std::filesystem::path& path) {
    return platform::engine::RealFileSystem().MapReadOnly(std::filesystem::weakly_canonical(path));
}

}  // namespace game::packages::pack
