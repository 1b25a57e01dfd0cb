// EncodedBodyDecoder: turns a package body that arrives in the "zstd" content encoding
// (EncodedSibling.h) back into the package's bytes, a piece at a time as the body arrives.
//
// The bytes it gives out are untrusted until the caller's digest of all of them matches. Decoded
// bytes never exceed `cap`: a frame that announces more is refused as soon as its header is in,
// and one that brings more than it announced, or more than the cap with no announcement (a
// decompression bomb), is refused before the excess is handed out. Memory is the decoder's window
// (at most 2^MaxWindowLog bytes, committed as it fills) and one output piece.
//
// One body per decoder; not thread safe (the web phase's main thread feeds it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace game::packages {

// A body that is not one whole Zstandard frame: damaged, another kind of frame, bytes after it.
class EncodedBodyError : public std::runtime_error {
public:
    explicit EncodedBodyError(const std::string& text) : std::runtime_error(text) {}
};
// A frame that announces or decodes to more than the cap, or than it announced.
class EncodedBodyOverflow : public EncodedBodyError {
public:
    using EncodedBodyError::EncodedBodyError;
};

class EncodedBodyDecoder {
public:
    using Output = std::function<void(std::span<const std::uint8_t>)>;
    // What the sibling's packer makes stays far below: 2^23 at level 19.
    static constexpr int MaxWindowLog = 27;

    explicit EncodedBodyDecoder(std::uint64_t cap);
    ~EncodedBodyDecoder();
    EncodedBodyDecoder(const EncodedBodyDecoder&) = delete;
    EncodedBodyDecoder& operator=(const EncodedBodyDecoder&) = delete;

    // Decodes the next piece of the body, handing each decoded piece to `output` in order (an
    // exception from it ends the call and the decoder's use). On failure throws EncodedBodyOverflow
    // (more than the cap or than announced) or EncodedBodyError (damaged, a second frame), having
    // handed out only bytes within both bounds.
    void Decode(std::span<const std::uint8_t> encoded, const Output& output);
    // The package's length as the frame announces it, once its header has arrived.
    std::optional<std::uint64_t> AnnouncedLength() const noexcept { return _announced; }
    // Whether the whole frame has been decoded.
    bool Complete() const noexcept { return _complete; }

private:
    void ReadAnnouncement();

    struct Context;
    std::unique_ptr<Context> _context;
    std::uint64_t _cap;
    std::uint64_t _decoded = 0;
    std::optional<std::uint64_t> _announced;
    bool _headerRead = false;
    bool _complete = false;
};

}  // namespace game::packages
