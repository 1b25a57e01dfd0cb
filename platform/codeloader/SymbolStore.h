// SymbolStore: keeps the symbol images of loaded modules where a debugger finds them by build-id.
//
// The layout is the one debuggers search under their debug-file directory:
// "<debug folder>/.build-id/<first two hex digits>/<remaining hex digits>.debug". So with the debug
// folder set as the debugger's debug-file directory, a crash inside a module loaded from memory
// shows its functions and lines. A file is written with FileSystem::WriteAtomically, so a crash
// never leaves a torn file under a build-id's name and processes keeping the same build-id at once
// (two players on one sandbox) each succeed. A file already under the build-id is trusted only when
// it is a regular file under that name itself and holds exactly the image to keep, which keeps warm
// launches free of writes and replaces a file that something else truncated or damaged. Anything
// else planted there (a symbolic link, even to a file holding the image, a FIFO, a file of any
// size) is neither followed, waited on nor read beyond the image's length: it is replaced by the
// image, and whatever a link pointed at is left as it was. The temporary files that a killed
// process left of a build-id's file ("<path>" + TemporaryMarker + "<pid>_<n>", its write cut short)
// are removed whenever that build-id is kept; the temporary of a process that still runs is left
// to it.
//
// Symbol images go with the release they belong to: the store records, per module name, which
// build-id it keeps ("<debug folder>/modules/<module name>", the build-id in hexadecimal), and
// when a module of that name is loaded from another build (the next release), the image of the
// build it had before is removed. So the folder holds one image per module, not one per release
// ever launched.
//
// Main thread, like the loader. Holds a reference to the file system, which must outlive it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/engine/FileSystem.h"

namespace platform::codeloader {

class SymbolStore {
public:
    // An empty `debugFolder` keeps nothing.
    SymbolStore(std::string debugFolder, platform::engine::FileSystem& files)
        : _folder(std::move(debugFolder)), _files(files) {}

    bool Enabled() const noexcept { return !_folder.empty(); }

    // Where the symbol image of a module with this build-id (at least 2 bytes) is kept.
    std::string PathFor(std::span<const std::uint8_t> buildId) const;

    // On success the image lies complete at PathFor(buildId), or already lay there, and no
    // leftover temporary of a process that has ended lies beside it; does nothing when not
    // Enabled(). On failure throws CodeLoaderError "could not keep symbol image '<path>': <the
    // file system's failure>" and leaves no temporary file of its own; a file that was under the
    // name before is left as it was, or is the new image when only removing a leftover failed.
    void Keep(std::span<const std::uint8_t> buildId, std::span<const std::uint8_t> image);

    // Records `buildId` (kept with Keep) as the build of the module `moduleName` and removes the
    // image of the build recorded for that name before, when it was another one. Does nothing
    // when not Enabled() or when the name could leave the records' folder. On success the record
    // names `buildId` and no image of an earlier build of the module is left; on failure throws
    // CodeLoaderError "could not record the symbol image of module '<name>': <the file system's
    // failure>", and the record is the old or the new one.
    void Record(std::string_view moduleName, std::span<const std::uint8_t> buildId);

private:
    bool Holds(const std::string& path, std::span<const std::uint8_t> image);
    std::string PathForHex(const std::string& hex) const;
    std::string RecordedBuild(const std::filesystem::path& record);
    void RemoveImageOf(const std::string& recorded);

    std::string _folder;
    platform::engine::FileSystem& _files;
};

}  // namespace platform::codeloader
