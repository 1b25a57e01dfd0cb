// The metadata image reader's fuzz entry. ReadMetadataImage answers every input without
// throwing, with one of the results its contract lists; an image it accepts is canonical, so the
// writer must give back the very bytes it was read from.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzTargets.h"
#include "platform/codeloader/MetadataImage.h"

namespace game::fuzz {

namespace {

using platform::codeloader::MetadataResult;

bool IsReaderAnswer(MetadataResult result) {
    switch (result) {
        case MetadataResult::Success:
        case MetadataResult::InvalidImage:
        case MetadataResult::AotModuleImageOnly:
        case MetadataResult::InvalidDebugSymbolFile:
        case MetadataResult::UnknownImageFormat:
        case MetadataResult::UnsupportedFormatVersion:
        case MetadataResult::FormatVariantMismatch:
            return true;
        default:
            return false;
    }
}

}  // namespace

int FuzzMetadataImage(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const platform::codeloader::MetadataReadResult read = platform::codeloader::ReadMetadataImage(bytes);
    Require(IsReaderAnswer(read.Result), "the reader answers with one of its listed results");
    if (read.Result != MetadataResult::Success) return FuzzRefused;
    const std::vector<std::uint8_t> written = platform::codeloader::WriteMetadataImage(read.Image);
    Require(std::ranges::equal(written, bytes), "an accepted image is written back byte for byte");
    return FuzzAccepted;
}

}  // namespace game::fuzz
