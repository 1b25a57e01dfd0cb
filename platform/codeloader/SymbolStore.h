// SymbolStore: keeps the symbol images of loaded modules where a debugger finds them by build-id.
//
// The layout is the one debuggers search under their debug-file directory:
// "<debug folder>/.build-id/<first two hex digits>/<remaining hex digits>.debug". So with the debug
// folder set as the debugger's debug-file directory, a crash inside a module loaded from memory
// shows its functions and lines. A file is written atomically (temporary file in the same folder,
// write, fsync, rename, fsync the folder), so a crash never leaves a torn file under a build-id's
// name; a build-id that already has its file is not written again, which keeps warm launches cheap.
//
// Main thread, like the loader. Holds a reference to the seam, which must outlive it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/codeloader/SystemCalls.h"

namespace platform::codeloader {

class SymbolStore {
public:
    // An empty `debugFolder` keeps nothing.
    SymbolStore(std::string debugFolder, SystemCalls& calls)
        : _folder(std::move(debugFolder)), _calls(calls) {}

    bool Enabled() const noexcept { return !_folder.empty(); }

    // Where the symbol image of a module with this build-id (at least 2 bytes) is kept.
    std::string PathFor(std::span<const std::uint8_t> buildId) const;

    // On success the image lies complete at PathFor(buildId), or was already there; does nothing when
    // not Enabled(). On failure throws CodeLoaderError naming the path and the reason, and leaves
    // nothing under that name.
    void Keep(std::span<const std::uint8_t> buildId, std::span<const std::uint8_t> image);

private:
    void CreateDirectories(const std::string& folder);
    void WriteAtomically(const std::string& path, const std::string& folder,
                         std::span<const std::uint8_t> image);

    std::string _folder;
    SystemCalls& _calls;
};

}  // namespace platform::codeloader
