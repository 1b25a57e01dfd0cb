// HostSymbols: the symbols a host offers the code modules it loads, read from the host's built
// files rather than from a list kept by hand.
//
// A host is named by its roots: the player executable, or the host libraries it links. Every
// library a root needs is found as the dynamic linker finds it (the needing file's RUNPATH, or
// RPATH without one, with $ORIGIN expanded; then the folders of /etc/ld.so.conf; then /lib and
// /usr/lib) and read in turn, so the set covers the whole tree of libraries loaded with the host,
// the system's among them. Nothing is loaded or run: the files' dynamic symbol tables are read.
// Symbols are matched by name; symbol versions are not compared.
//
// A plain value, built on the calling thread.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

namespace game::packages::pack {

class HostSymbols {
public:
    // Reads the roots and every library they need. On failure (a root or a needed library missing
    // or unreadable, not a shared object or executable for this machine) throws
    // std::invalid_argument naming the file and the library that needs it.
    static HostSymbols Read(std::span<const std::filesystem::path> roots,
                            const std::filesystem::path& linkerConfig = "/etc/ld.so.conf");

    bool Exports(const std::string& symbol) const { return _exported.contains(symbol); }
    // Whether a library of that name (as a DT_NEEDED entry names it) is loaded with the host.
    bool Loads(const std::string& library) const { return _libraries.contains(library); }
    // Every file read, roots first.
    const std::vector<std::filesystem::path>& Files() const noexcept { return _files; }

private:
    std::unordered_set<std::string> _exported;
    std::unordered_set<std::string> _libraries;
    std::vector<std::filesystem::path> _files;
};

// The system's library folders as the dynamic linker's configuration lists them (with its
// include lines followed), then /lib and /usr/lib. A missing configuration file lists none.
std::vector<std::filesystem::path> SystemLibraryFolders(const std::filesystem::path& linkerConfig);

}  // namespace game::packages::pack
