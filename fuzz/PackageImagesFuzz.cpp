// The package layouts' fuzz entry: the input is unpacked data, read as a code package
// (ReadCodePackageImages) and as a metadata package (ReadSize, then that many ReadSize and
// ReadImage pairs, as the metadata supplement reads it). Images must be views of the data in
// layout order; a refused read must name its failure and, where its contract says so, leave the
// position where it was.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <utility>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzTargets.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"

namespace game::fuzz {

namespace {

using platform::engine::MemoryStream;

// Runs one reading step; returns false when it refused the data with a documented failure.
template <typename Step>
bool Refuses(Step&& step) {
    try {
        step();
        return false;
    } catch (const game::packages::EndOfStreamError& error) {
        Require(*error.what() != '\0', "an end-of-stream failure has a text");
    } catch (const std::invalid_argument& error) {
        Require(*error.what() != '\0', "a refused image has a text");
    }
    return true;
}

bool ReadsAsCodePackage(MemoryStream& unpacked) {
    unpacked.SetPosition(0);
    game::packages::CodePackageImages images;
    if (Refuses([&] { images = game::packages::ReadCodePackageImages(unpacked); })) return false;
    const std::span<const std::uint8_t> data = std::as_const(unpacked).Data();
    const std::uint8_t* module = data.data() + game::packages::ImageLengthLength;
    Require(images.ModuleImage.data() == module, "the module image follows its length");
    Require(
        images.SymbolImage.data() == module + images.ModuleImage.size() + game::packages::ImageLengthLength,
        "the symbol image follows the module image and its length");
    Require(unpacked.Position() ==
                static_cast<std::size_t>(images.SymbolImage.data() - data.data()) + images.SymbolImage.size(),
            "the position ends right after the symbol image");
    return true;
}

// ReadSize and ReadImage leave the position where it was when they refuse.
bool ReadsInPlace(MemoryStream& unpacked, std::int32_t& size) {
    const std::size_t before = unpacked.Position();
    if (!Refuses([&] { size = game::packages::ReadSize(unpacked); })) return true;
    Require(unpacked.Position() == before, "a refused ReadSize keeps the position");
    return false;
}

bool TakesImageInPlace(MemoryStream& unpacked, std::int32_t length) {
    const std::size_t before = unpacked.Position();
    std::span<const std::uint8_t> image;
    if (Refuses([&] { image = game::packages::ReadImage(unpacked, length); })) {
        Require(unpacked.Position() == before, "a refused ReadImage keeps the position");
        return false;
    }
    Require(image.size() == static_cast<std::size_t>(length) &&
                image.data() == std::as_const(unpacked).Data().data() + before &&
                unpacked.Position() == before + image.size(),
            "an image is the next `length` bytes of the data");
    return true;
}

bool ReadsAsMetadataPackage(MemoryStream& unpacked) {
    unpacked.SetPosition(0);
    std::int32_t count = 0;
    if (!ReadsInPlace(unpacked, count)) return false;
    // Each pass takes at least a length field or refuses, so the data bounds the loop.
    for (std::int32_t index = 0; index < count; ++index) {
        std::int32_t length = 0;
        if (!ReadsInPlace(unpacked, length) || !TakesImageInPlace(unpacked, length)) return false;
    }
    return true;
}

}  // namespace

int FuzzPackageImages(const std::uint8_t* data, std::size_t size) {
    MemoryStream unpacked;
    unpacked.Write(std::span(data, size));
    const bool code = ReadsAsCodePackage(unpacked);
    const bool metadata = ReadsAsMetadataPackage(unpacked);
    return code || metadata ? FuzzAccepted : FuzzRefused;
}

}  // namespace game::fuzz
