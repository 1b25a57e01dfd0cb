// SandboxAudit: what a later launch would find in a sandbox folder, told as the problems a cache
// must never have.
//
// A cache file "<module>_<md5>.bytes" must hold bytes whose MD5 is <md5>, and a recorded digest
// "metas_<tag>.bytes.md5" must be the MD5 of the copy beside it, when that copy is there: either
// one otherwise would be trusted while torn. A download's partial file and its validator are
// trusted by no name, so they are not looked at. Temporary files of atomic writes are listed apart,
// because a launch whose disk stayed broken may leave them for the next launch to remove.
// Files are searched recursively; a missing folder has no problems.
//
// Reads real files; any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// One line per file that would be trusted although its bytes are not what its name or its
// recorded digest says; none when the cache is trustworthy.
std::vector<std::string> UntrustworthyFiles(const std::filesystem::path& sandbox);

// The paths of the temporary files left in the folder.
std::vector<std::string> TemporaryFiles(const std::filesystem::path& sandbox);

}  // namespace testing_support
