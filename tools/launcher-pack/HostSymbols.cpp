/*
 * Walks a host's library tree breadth first, starting at its roots, and gathers the names each
 * file exports. A root or library is mapped, its dynamic tables are parsed into a DynamicSymbols
 * value, and the names it needs are searched for in its own folders and then in the system ones,
 * which are worked out once beforehand. Files found this way join the same queue until it runs
 * dry. Paths are made canonical on the way in, because duplicates are recognised by comparing
 * them.
 */
#include "tools/launcher-pack/HostSymbols.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "platform/codeloader/DynamicSymbols.h"
#include "platform/codeloader/ElfImage.h"

namespace game::packages::pack {

namespace {

using platform::codeloader::DynamicSymbols;
namespace fs = std::filesystem;

// Include lines may include further files; a cycle among them ends here.
constexpr int MaxIncludeDepth = 8;

// Appends folders in search order: those of an included file land where its include line stands. A
// file that cannot be opened adds none, since the first getline fails. Depths 0 to 7 are read.
void ReadLinkerConfig(const fs::path& file, int depth, std::vector<fs::path>& folders) {
    std::ifstream input(file);
    std::string line;
    while (depth < MaxIncludeDepth && std::getline(input, line)) {
        line = line.substr(0, line.find('#'));
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
        // A directive needs a blank right after the word, so a line such as "includes" counts as a
        // folder.
        if (!line.starts_with("include") || line.size() < 8 || (line[7] != ' ' && line[7] != '\t')) {
            folders.emplace_back(line);
            continue;
        }
        // A non-blank character must follow here, because trailing blanks were trimmed and the
        // character at index 7 is one.
        std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
        if (!fs::path(pattern).is_absolute()) pattern = (file.parent_path() / pattern).string();
        glob_t matches{};
        if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
            for (std::size_t i = 0; i < matches.gl_pathc; ++i)
                ReadLinkerConfig(matches.gl_pathv[i], depth + 1, folders);
        }
        globfree(&matches);
    }
}

std::string Expanded(const std::string& folder, const fs::path& origin) {
    std::string text = folder;
    for (const std::string token : {"${ORIGIN}", "$ORIGIN"}) {
        // Searching resumes behind the inserted path, so an origin that itself contains the token
        // cannot make the loop endless.
        for (auto at = text.find(token); at != std::string::npos;
             at = text.find(token, at + origin.string().size()))
            text.replace(at, token.size(), origin.string());
    }
    return text;
}

// A host file mapped for reading: only the pages of its headers and dynamic tables are touched, so
// a library carrying its debug information costs no more memory than a stripped one.
class MappedFile {
public:
    explicit MappedFile(const fs::path& path) {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) throw std::invalid_argument(path.string() + ": " + std::strerror(errno));
        struct stat facts {};
        const bool known = ::fstat(descriptor, &facts) == 0;
        // mmap rejects a length of zero, so an empty file skips it and leaves _data at MAP_FAILED.
        if (known && facts.st_size > 0) {
            _size = static_cast<std::size_t>(facts.st_size);
            _data = ::mmap(nullptr, _size, PROT_READ, MAP_PRIVATE, descriptor, 0);
        }
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        // An empty file maps to nothing and reads as no bytes.
        if (!known || (_size > 0 && _data == MAP_FAILED))
            throw std::invalid_argument(path.string() + ": " + std::strerror(error));
    }
    ~MappedFile() {
        if (_data != MAP_FAILED) ::munmap(_data, _size);
    }
    // A copy would unmap the same range a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> Bytes() const {
        if (_data == MAP_FAILED) return {};
        return {static_cast<const std::uint8_t*>(_data), _size};
    }

private:
    // MAP_FAILED stands for "nothing mapped"; the destructor and Bytes both test for it.
    void* _data = MAP_FAILED;
    std::size_t _size = 0;
};

DynamicSymbols ReadMapped(const fs::path& path) {
    // The temporary mapping lives until the parse has returned and is then unmapped.
    return platform::codeloader::ReadDynamicSymbols(MappedFile(fs::weakly_canonical(path)).Bytes());
}

// Path is canonical, so its parent is the real folder used for $ORIGIN and equal files compare
// equal.
struct HostFile {
    fs::path Path;
    DynamicSymbols Symbols;
};

// The file's dynamic symbols, or nothing when it is not there or not for this machine (the
// dynamic linker passes over a library of another machine and searches on).
std::optional<DynamicSymbols> TryRead(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    try {
        // Just the format error means "search on"; a file that exists but cannot be opened or
        // mapped ends the whole read.
        return ReadMapped(path);
    } catch (const platform::codeloader::ElfFormatError&) {
        return std::nullopt;
    }
}

HostFile FindLibrary(const std::string& name, const HostFile& neededBy, const std::vector<fs::path>& system) {
    std::vector<fs::path> folders;
    if (name.find('/') == std::string::npos) {
        for (const std::string& folder : neededBy.Symbols.SearchPaths)
            folders.emplace_back(Expanded(folder, neededBy.Path.parent_path()));
        folders.insert(folders.end(), system.begin(), system.end());
    }
    // A name with a slash leaves folders empty and is tried as a path by itself. Other names have
    // at least /lib and /usr/lib to search.
    const auto candidates = folders.empty() ? std::vector<fs::path>{name} : folders;
    for (const fs::path& candidate : candidates) {
        const fs::path path = folders.empty() ? candidate : candidate / name;
        if (auto symbols = TryRead(path)) return {fs::weakly_canonical(path), std::move(*symbols)};
    }
    throw std::invalid_argument("the host library " + name + " (needed by " + neededBy.Path.string() +
                                ") is not found as the dynamic linker would search for it");
}

// Unlike a library candidate, a root has no alternative, so a wrong format is an error here.
HostFile ReadRoot(const fs::path& root) {
    try {
        return {fs::weakly_canonical(root), ReadMapped(root)};
    } catch (const platform::codeloader::ElfFormatError& error) {
        throw std::invalid_argument("host file " + root.string() + " " + error.what());
    }
}

}  // namespace

std::vector<fs::path> SystemLibraryFolders(const fs::path& linkerConfig) {
    std::vector<fs::path> folders;
    ReadLinkerConfig(linkerConfig, 0, folders);
    folders.emplace_back("/lib");
    folders.emplace_back("/usr/lib");
    return folders;
}

HostSymbols HostSymbols::Read(std::span<const fs::path> roots, const fs::path& linkerConfig) {
    if (roots.empty()) throw std::invalid_argument("no host given to check the modules' symbols against");
    const std::vector<fs::path> system = SystemLibraryFolders(linkerConfig);
    HostSymbols host;
    std::deque<HostFile> pending;
    for (const fs::path& root : roots) pending.push_back(ReadRoot(root));
    while (!pending.empty()) {
        HostFile file = std::move(pending.front());
        pending.pop_front();
        // A root can also be queued as another root's dependency, or be given twice through a
        // link; the second arrival is dropped here.
        if (std::find(host._files.begin(), host._files.end(), file.Path) != host._files.end()) continue;
        host._files.push_back(file.Path);
        // Both names count as loaded: a file libx.so.1.2 with SONAME libx.so.1 satisfies a need
        // for either.
        host._libraries.insert(file.Path.filename().string());
        if (!file.Symbols.SoName.empty()) host._libraries.insert(file.Symbols.SoName);
        host._exported.insert(file.Symbols.Exported.begin(), file.Symbols.Exported.end());
        for (const std::string& name : file.Symbols.Needed) {
            if (host._libraries.contains(name)) continue;
            // Recorded before the file is read, so a later file needing the same name does not
            // search again, and libraries that need each other do not loop.
            host._libraries.insert(name);
            pending.push_back(FindLibrary(name, file, system));
        }
    }
    return host;
}

}  // namespace game::packages::pack
