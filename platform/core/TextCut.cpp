#include "platform/core/TextCut.h"

#include <fmt/format.h>

namespace platform::core {

namespace {

bool IsContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The bytes of the sequence a lead byte opens; 1 for ASCII and for bytes that open none.
std::size_t SequenceLength(unsigned char lead) noexcept {
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    return 1;
}

}  // namespace

std::size_t CompleteUtf8Length(std::string_view text) noexcept {
    // The last sequence's lead byte is at most three continuation bytes back.
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if (IsContinuation(byte)) continue;
        return SequenceLength(byte) > back ? text.size() - back : text.size();
    }
    return text.size();
}

std::string CutMarker(std::size_t kept, std::optional<std::uint64_t> whole) {
    if (!whole) return fmt::format("... [cut at {0} of an unknown number of bytes]", kept);
    return fmt::format("... [cut at {0} of {1} bytes]", kept, *whole);
}

}  // namespace platform::core
