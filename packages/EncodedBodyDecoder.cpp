#include "packages/EncodedBodyDecoder.h"

#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace game::packages {

struct EncodedBodyDecoder::Context {
    struct Deleter {
        void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
    };
    std::unique_ptr<ZSTD_DCtx, Deleter> Stream{ZSTD_createDCtx()};
    // The first bytes of the body, until they hold the frame's header.
    std::vector<std::uint8_t> Head;
    std::vector<std::uint8_t> Piece = std::vector<std::uint8_t>(ZSTD_DStreamOutSize());
};

EncodedBodyDecoder::EncodedBodyDecoder(std::uint64_t cap) : _context(std::make_unique<Context>()), _cap(cap) {
    if (!_context->Stream ||
        ZSTD_isError(ZSTD_DCtx_setParameter(_context->Stream.get(), ZSTD_d_windowLogMax, MaxWindowLog)))
        throw EncodedBodyError("the decoder of the encoded package could not be created");
}

EncodedBodyDecoder::~EncodedBodyDecoder() = default;

void EncodedBodyDecoder::ReadAnnouncement() {
    ZSTD_frameHeader header{};
    const std::size_t needed = ZSTD_getFrameHeader(&header, _context->Head.data(), _context->Head.size());
    if (ZSTD_isError(needed) || (needed == 0 && header.frameType != ZSTD_frame))
        throw EncodedBodyError("the encoded package does not begin with a Zstandard frame");
    if (needed > 0) return;
    _headerRead = true;
    _context->Head = {};
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN) return;
    if (header.frameContentSize > _cap)
        throw EncodedBodyOverflow(
            fmt::format("the encoded package announces {0} bytes, more than the {1} a "
                        "package may have",
                        header.frameContentSize, _cap));
    _announced = header.frameContentSize;
}

void EncodedBodyDecoder::Decode(std::span<const std::uint8_t> encoded, const Output& output) {
    if (!_headerRead) {
        auto& head = _context->Head;
        const std::size_t take =
            std::min<std::size_t>(encoded.size(), ZSTD_FRAMEHEADERSIZE_MAX - head.size());
        head.insert(head.end(), encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(take));
        ReadAnnouncement();
    }
    const std::uint64_t limit = _announced.value_or(_cap);
    ZSTD_inBuffer in{encoded.data(), encoded.size(), 0};
    auto& piece = _context->Piece;
    // A full piece may leave decoded bytes inside the decoder with all input taken.
    bool pending = false;
    while (in.pos < in.size || pending) {
        if (_complete) throw EncodedBodyError("bytes follow the encoded package's frame");
        ZSTD_outBuffer out{piece.data(), piece.size(), 0};
        const std::size_t result = ZSTD_decompressStream(_context->Stream.get(), &out, &in);
        if (ZSTD_isError(result))
            throw EncodedBodyError(std::string("the encoded package is damaged: ") +
                                   ZSTD_getErrorName(result));
        if (_decoded + out.pos > limit)
            throw EncodedBodyOverflow(
                fmt::format("the encoded package decodes to more than {0} bytes{1}", limit,
                            _announced ? ", the length it announced" : ", the most a package may have"));
        _decoded += out.pos;
        _complete = result == 0;
        if (out.pos > 0) output(std::span<const std::uint8_t>(piece.data(), out.pos));
        pending = out.pos == out.size && !_complete;
    }
}

}  // namespace game::packages
