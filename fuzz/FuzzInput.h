// FuzzInput: splits one fuzz input into fields, so a single byte string can stand for several
// arguments of any bytes and any length. Each Text is a 2-byte little-endian length (cut to what
// is left) and that many bytes; Rest takes everything left. Reading past the end yields zeros
// and empty texts, never a failure, so every input is a valid call.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace game::fuzz {

class FuzzInput {
public:
    explicit FuzzInput(std::span<const std::uint8_t> bytes) noexcept : _bytes(bytes) {}

    std::uint8_t Byte() noexcept {
        if (_bytes.empty()) return 0;
        const std::uint8_t value = _bytes.front();
        _bytes = _bytes.subspan(1);
        return value;
    }

    std::uint64_t Number(int byteCount) noexcept {
        std::uint64_t value = 0;
        for (int index = 0; index < byteCount; ++index) value |= std::uint64_t{Byte()} << (8 * index);
        return value;
    }

    std::string_view Text() noexcept {
        const auto length = std::min<std::size_t>(Number(2), _bytes.size());
        const std::string_view text(reinterpret_cast<const char*>(_bytes.data()), length);
        _bytes = _bytes.subspan(length);
        return text;
    }

    std::string_view Rest() noexcept {
        const std::string_view text(reinterpret_cast<const char*>(_bytes.data()), _bytes.size());
        _bytes = {};
        return text;
    }

    bool Empty() const noexcept { return _bytes.empty(); }

private:
    std::span<const std::uint8_t> _bytes;
};

}  // namespace game::fuzz
