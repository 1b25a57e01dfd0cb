// FileMapping: a file's bytes mapped read-only into memory, owned until the mapping is destroyed.
//
// FileSystem::MapReadOnly makes one. The bytes are the file's own pages, shared with the page
// cache and read without a copy; they are private to this process in the sense that nothing this
// process does writes them, but another process that writes the file under the same name changes
// what they read, and one that shortens it makes reading past the new end fault. A caller that
// must rely on bytes it checked (a digest) copies what it checks before it uses it. Move-only; the
// FileCalls it was made through must outlive it. An empty file maps to no memory and empty bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace platform::engine {

class FileCalls;

class FileMapping {
public:
    FileMapping() = default;
    // Takes over `length` bytes mapped at `address` through `calls`, which unmaps them.
    FileMapping(FileCalls& calls, void* address, std::size_t length) noexcept
        : _calls(&calls), _address(address), _length(length) {}
    FileMapping(FileMapping&& other) noexcept
        : _calls(other._calls),
          _address(std::exchange(other._address, nullptr)),
          _length(std::exchange(other._length, 0)),
          _dropped(std::exchange(other._dropped, 0)) {}
    FileMapping& operator=(FileMapping&& other) noexcept;
    ~FileMapping() { Release(); }

    std::span<const std::uint8_t> Bytes() const noexcept {
        return {static_cast<const std::uint8_t*>(_address), _length};
    }
    // Lets go of the whole pages before `offset`, for a reader that moves strictly forwards: they
    // stop counting towards the process, and reading them again reads the file again (so a caller
    // that relies on what it read there must not read it twice). Each call lets go only of the
    // pages after those of the calls before it, so calling it often costs no more than once. A
    // failure only keeps them.
    void DropBefore(std::size_t offset) noexcept;

private:
    void Release() noexcept;

    FileCalls* _calls = nullptr;
    void* _address = nullptr;
    std::size_t _length = 0;
    std::size_t _dropped = 0;  // bytes at the start already let go of, whole pages
};

}  // namespace platform::engine
