/*
 * Writes to a temporary file and renames it over the output on commit. An open _fd means the
 * temporary exists and is still this object's to remove; Commit sets it to -1 once, after which
 * neither Write nor Commit may be called again.
 */
#include "tools/launcher-pack/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/engine/DescriptorCalls.h"
#include "platform/engine/FileCalls.h"
#include "platform/engine/FileSystem.h"

namespace game::packages::pack {

using platform::engine::FileSystemError;

OutputFile::OutputFile(std::filesystem::path path)
    : _path(std::move(path)),
      _temporary(_path.string() + std::string(platform::engine::TemporaryMarker) +
                 std::to_string(::getpid())) {
    // O_EXCL refuses a leftover of the same name instead of writing into it.
    _fd = ::open(_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (_fd < 0) throw FileSystemError("create", _temporary, errno);
}

OutputFile::~OutputFile() {
    if (_fd < 0) return;
    ::close(_fd);
    ::unlink(_temporary.c_str());
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) {
    if (const int error = platform::engine::WriteFully(platform::engine::RealFileCalls(), _fd, bytes))
        throw FileSystemError("write", _temporary, error);
}

void OutputFile::Commit(Keeping keeping) {
    const bool synced = keeping == Keeping::ThroughPowerLoss;
    if (synced && ::fsync(_fd) != 0) throw FileSystemError("fsync", _temporary, errno);
    const int fd = _fd;
    // From here the destructor does nothing, so the failure paths below remove the temporary
    // themselves. A failed fsync above still leaves that to the destructor.
    _fd = -1;
    if (::close(fd) != 0) {
        ::unlink(_temporary.c_str());
        throw FileSystemError("close", _temporary, errno);
    }
    if (::rename(_temporary.c_str(), _path.c_str()) != 0) {
        const int error = errno;
        ::unlink(_temporary.c_str());
        throw FileSystemError("rename", _path, error);
    }
    if (!synced) return;
    // The rename itself lasts only once the folder is synced. If that fails, Commit throws
    // although the new file is already in place.
    const std::filesystem::path folder = _path.has_parent_path() ? _path.parent_path() : ".";
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) throw FileSystemError("open folder", folder, errno);
    const int folderSynced = ::fsync(folderFd);
    // Saved before close can change it.
    const int error = errno;
    ::close(folderFd);
    if (folderSynced != 0) throw FileSystemError("fsync folder", folder, error);
}

}  // namespace game::packages::pack
