#include "platform/engine/FileMapping.h"

#include "platform/engine/FileCalls.h"

namespace platform::engine {

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        Release();
        _calls = other._calls;
        _address = std::exchange(other._address, nullptr);
        _length = std::exchange(other._length, 0);
    }
    return *this;
}

void FileMapping::Release() noexcept {
    // An unmap fails only for an address range that was never mapped, which this type never holds.
    if (_address != nullptr) _calls->Unmap(_address, _length);
    _address = nullptr;
    _length = 0;
}

}  // namespace platform::engine
