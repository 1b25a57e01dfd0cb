#include "packages/EncodedSibling.h"

#include <zstd.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace game::packages {

namespace {

struct CompressorDeleter {
    void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
};

void Check(std::size_t result, const char* what) {
    if (ZSTD_isError(result))
        throw std::runtime_error(std::string("the encoded sibling's ") + what + ": " +
                                 ZSTD_getErrorName(result));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeSibling(std::span<const std::uint8_t> package, int level) {
    std::unique_ptr<ZSTD_CCtx, CompressorDeleter> context(ZSTD_createCCtx());
    if (!context) throw std::runtime_error("the encoded sibling's encoder could not be created");
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level), "level");
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1), "checksum");
    Check(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1), "content size");
    std::vector<std::uint8_t> sibling(ZSTD_compressBound(package.size()));
    const std::size_t length =
        ZSTD_compress2(context.get(), sibling.data(), sibling.size(), package.data(), package.size());
    Check(length, "frame");
    if (length * 100 > package.size() * (100 - SiblingSavingPercent)) return std::nullopt;
    sibling.resize(length);
    return sibling;
}

}  // namespace game::packages
