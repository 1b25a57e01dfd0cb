#include "packages/PackageReader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "packages/ChunkDecodePool.h"
#include "packages/ChunkReader.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"

namespace game::packages {

using platform::engine::MemoryStream;

std::int32_t ReadSize(MemoryStream& stream) {
    const std::span<const std::uint8_t> data = std::as_const(stream).Data();
    if (data.size() - stream.Position() < SizePrefixLength) throw EndOfStreamError();
    const std::uint8_t* bytes = data.data() + stream.Position();
    const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    stream.SetPosition(stream.Position() + SizePrefixLength);
    return static_cast<std::int32_t>(value);
}

namespace {

// What to reserve for the unpacked data: the size prefix, but never more than the chunk stream
// could yield, and nothing for a negative prefix.
std::size_t Reservation(std::int32_t sizePrefix, std::size_t streamLength) {
    if (sizePrefix <= 0) return 0;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(sizePrefix), MaxUnpackedLength(streamLength)));
}

std::invalid_argument NegativeImageLength(std::int32_t length) {
    return std::invalid_argument("Image length " + std::to_string(length) + " is negative");
}

std::invalid_argument ImagePastTheEnd(std::int32_t length, std::size_t left) {
    return std::invalid_argument("Image length " + std::to_string(length) +
                                 " runs past the end of the unpacked data (" + std::to_string(left) +
                                 " bytes left)");
}

// Reads an image length field from the unpacked data; a length the stream cannot possibly yield
// (more than `bound`) is refused with the bytes that are really left, counted by decoding them.
std::size_t ReadImageLength(ChunkReader& reader, std::size_t bound) {
    std::uint8_t field[ImageLengthLength];
    if (reader.Read(field) < sizeof field) throw EndOfStreamError();
    const auto length =
        static_cast<std::int32_t>(std::uint32_t{field[0]} | std::uint32_t{field[1]} << 8 |
                                  std::uint32_t{field[2]} << 16 | std::uint32_t{field[3]} << 24);
    if (length < 0) throw NegativeImageLength(length);
    if (static_cast<std::size_t>(length) > bound) throw ImagePastTheEnd(length, reader.Skip());
    return static_cast<std::size_t>(length);
}

// How much of an image is decoded between two reports of the packed bytes consumed.
constexpr std::size_t ConsumedReportStep = std::size_t{8} << 20;

// The image's whole chunks are decoded on `pool`. A reader that is not digesting decodes from the
// stream itself, so a report of the bytes read for good waits for what the pool has in hand.
void ReadImageInto(ChunkReader& reader, std::span<std::uint8_t> image,
                   const std::function<void(std::size_t)>& consumed, ChunkDecodePool& pool, bool digesting,
                   const DecodedPart& decoded = {}) {
    std::size_t got = 0;
    while (got < image.size()) {
        const std::size_t asked = std::min(ConsumedReportStep, image.size() - got);
        const std::size_t delivered = reader.ReadInto(image.subspan(got, asked), pool, decoded);
        got += delivered;
        if (delivered < asked) break;
        if (!consumed) continue;
        if (!digesting) pool.Wait();
        consumed(SizePrefixLength + reader.Consumed());
    }
    if (got < image.size()) throw ImagePastTheEnd(static_cast<std::int32_t>(image.size()), got);
}

}  // namespace

void Decompress(MemoryStream& input, MemoryStream& output) {
    input.SetPosition(0);
    const std::int32_t sizePrefix = ReadSize(input);
    const std::span<const std::uint8_t> stream = std::as_const(input).Data().subspan(input.Position());

    // Stale bytes past the new data would read as part of the package.
    output.SetLength(0);
    output.Reserve(Reservation(sizePrefix, stream.size()));

    ChunkReader reader(stream);
    reader.ReadToEnd(output);
    input.SetLength(0);
}

std::span<const std::uint8_t> ReadImage(MemoryStream& stream, std::int32_t length) {
    const std::size_t left = stream.Length() - stream.Position();
    if (length < 0) throw NegativeImageLength(length);
    if (static_cast<std::size_t>(length) > left) throw ImagePastTheEnd(length, left);
    const std::span<const std::uint8_t> image =
        std::as_const(stream).Data().subspan(stream.Position(), static_cast<std::size_t>(length));
    stream.SetPosition(stream.Position() + image.size());
    return image;
}

CodePackageImages ReadCodePackageImages(MemoryStream& unpacked) {
    CodePackageImages images;
    images.ModuleImage = ReadImage(unpacked, ReadSize(unpacked));
    images.SymbolImage = ReadImage(unpacked, ReadSize(unpacked));
    return images;
}

UnpackedCodePackage UnpackCodePackage(
    std::span<const std::uint8_t> packed, const ModuleImageRoom& moduleRoom, PackedDigest digest,
    const std::function<void(std::size_t)>& consumed,
    const std::function<void(std::span<const std::uint8_t>)>& moduleDecoded) {
    if (packed.size() < SizePrefixLength) throw EndOfStreamError();
    std::optional<StagedDigest> accumulator;
    if (digest == PackedDigest::Compute) {
        // The prefix is only a hint and is not read, but it is part of what the digest covers.
        accumulator.emplace();
        std::memcpy(accumulator->Stage(SizePrefixLength).data(), packed.data(), SizePrefixLength);
        accumulator->Digest();
    }

    const std::span<const std::uint8_t> stream = packed.subspan(SizePrefixLength);
    // The images' chunks are decoded on the pool's threads; a digesting reader decodes from its
    // own copies, which the pool's threads hold until they are done with them. Declared after
    // the digest, the pool is done before the digest goes.
    ChunkDecodePool pool;
    ChunkReader reader = accumulator ? ChunkReader(stream, *accumulator) : ChunkReader(stream);
    const bool digesting = accumulator.has_value();
    UnpackedCodePackage unpacked;
    try {
        const std::size_t bound = MaxUnpackedLength(stream.size());
        const std::size_t moduleLength = ReadImageLength(reader, bound);
        ReadImageInto(reader, moduleRoom(moduleLength), consumed, pool, digesting, moduleDecoded);
        unpacked.SymbolLength = ReadImageLength(reader, bound);
        unpacked.SymbolBytes = std::make_unique_for_overwrite<std::uint8_t[]>(unpacked.SymbolLength);
        ReadImageInto(reader, {unpacked.SymbolBytes.get(), unpacked.SymbolLength}, consumed, pool, digesting);
        reader.Skip();
        pool.Wait();
    } catch (...) {
        // A chunk the pool still had came before the one that failed here, and a one-at-a-time
        // read would have stopped at its failure.
        pool.Wait();
        throw;
    }
    if (accumulator) unpacked.Digest = accumulator->Finish();
    return unpacked;
}

}  // namespace game::packages
