/*
 * Checks a sandbox folder by reading its files back and comparing digests, without changing
 * anything. Both public functions start from the same recursive listing and the same test for
 * temporary names: UntrustworthyFiles skips the files that TemporaryFiles reports. No state is
 * kept between calls, so each call sees the folder as it is then.
 */
#include "tests/reliability/sandbox/SandboxAudit.h"

#include <fstream>
#include <iterator>

#include "launcher/PackageDownload.h"
#include "packages/Md5Digest.h"
#include "platform/engine/FileSystem.h"
#include "tests/launcher/LauncherAccess.h"

namespace testing_support {

namespace {

// A file that cannot be opened gives an empty vector, so it is hashed as empty content instead of
// raising an error.
std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    // The directory iterator throws on a missing folder, so that case ends here with an empty
    // list.
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

bool IsTemporary(const std::string& name) {
    return name.find(platform::engine::TemporaryMarker) != std::string::npos;
}

}  // namespace

std::vector<std::string> UntrustworthyFiles(const std::filesystem::path& sandbox) {
    constexpr std::size_t DigestLength = 32;
    const std::string digestSuffix(game::launcher::GameLauncherAccess::MetadataDigestSuffix());
    std::vector<std::string> problems;
    for (const auto& path : FilesUnder(sandbox)) {
        const std::string name = path.filename().string();
        // What a download kept is trusted only through the digest of the whole it completes.
        if (IsTemporary(name) || game::launcher::PackageDownload::IsKeptDownload(name)) continue;
        if (name.starts_with("Game.") && name.ends_with(".bytes")) {
            // The digest is the 32 characters after the first underscore. Without an underscore,
            // npos + 1 wraps to 0 and the text taken begins with "Game.", which no hex digest
            // equals, so such a file is reported.
            const std::string named = name.substr(name.find('_') + 1, DigestLength);
            const std::string held = game::packages::Md5Hex(Bytes(path));
            if (held != named) problems.push_back(path.string() + " holds bytes of MD5 " + held);
        } else if (name.starts_with("metas_") && name.ends_with(digestSuffix)) {
            const auto copy = path.parent_path() / name.substr(0, name.size() - digestSuffix.size());
            const auto recorded = Bytes(path);
            const std::string held = game::packages::Md5Hex(Bytes(copy));
            // A missing copy also hashes as empty content, so the existence test keeps a digest
            // left alone from being reported. The comparison is exact: even a trailing newline in
            // the recorded digest counts as a mismatch.
            if (std::filesystem::exists(copy) && std::string(recorded.begin(), recorded.end()) != held)
                problems.push_back(copy.string() + " holds bytes of MD5 " + held + " but its digest says " +
                                   std::string(recorded.begin(), recorded.end()));
        }
    }
    return problems;
}

std::vector<std::string> TemporaryFiles(const std::filesystem::path& sandbox) {
    std::vector<std::string> temporaries;
    for (const auto& path : FilesUnder(sandbox))
        if (IsTemporary(path.filename().string())) temporaries.push_back(path.string());
    return temporaries;
}

}  // namespace testing_support
