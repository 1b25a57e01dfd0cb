/*
 * Moves a mapping between owners and gives its pages back front to back, with _dropped marking how
 * far.
 */
#include "platform/engine/FileMapping.h"

#include <unistd.h>

#include <algorithm>

#include "platform/engine/FileCalls.h"

namespace platform::engine {

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        // Comes first because the old range must be unmapped through the old _calls, overwritten
        // next.
        Release();
        _calls = other._calls;
        _address = std::exchange(other._address, nullptr);
        _length = std::exchange(other._length, 0);
        _dropped = std::exchange(other._dropped, 0);
    }
    return *this;
}

void FileMapping::DropBefore(std::size_t offset) noexcept {
    static const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Rounds down so a page the reader is still in stays: with 4096-byte pages, offset 10000 gives
    // 8192.
    const std::size_t end = std::min(offset, _length) / pageSize * pageSize;
    if (_address == nullptr || end <= _dropped) return;
    _calls->DropPages(static_cast<std::uint8_t*>(_address) + _dropped, end - _dropped);
    // Advances even when the call failed, so those pages are not tried again.
    _dropped = end;
}

void FileMapping::Release() noexcept {
    // An unmap fails only for an address range that was never mapped, which this type never holds.
    if (_address != nullptr) _calls->Unmap(_address, _length);
    _address = nullptr;
    _length = 0;
    _dropped = 0;
}

}  // namespace platform::engine
