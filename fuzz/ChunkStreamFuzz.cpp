// The chunk stream's fuzz entry. The first byte picks a read size and a writer mode; the rest is
// taken four ways: as a packed container through Decompress, through ChunkReader with reads of
// that size (the two must agree byte for byte and failure for failure), as a code package arriving
// in pieces of that size through StreamingUnpack (whose images, when it gives any, must be those
// UnpackCodePackage gives), and as plain data that the writer packs and Decompress must give back
// unchanged.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzTargets.h"
#include "packages/ChunkReader.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "packages/StreamingUnpack.h"

namespace game::fuzz {

namespace {

using game::packages::EndOfStreamError;
using game::packages::NotSupportedError;
using platform::engine::MemoryStream;
using Bytes = std::vector<std::uint8_t>;

struct Result {
    Bytes Unpacked;
    std::optional<std::string> Failure;
};

template <typename Run>
Result Capture(Run&& run) {
    Result result;
    try {
        run(result.Unpacked);
    } catch (const EndOfStreamError& error) {
        result.Failure = error.what();
    } catch (const NotSupportedError& error) {
        result.Failure = error.what();
    } catch (const std::invalid_argument& error) {
        result.Failure = error.what();
    }
    return result;
}

// Returns whether Decompress took the container.
bool CheckContainer(std::span<const std::uint8_t> packed, std::size_t readSize) {
    MemoryStream input;
    input.Write(packed);
    MemoryStream output;
    const Result whole = Capture([&](Bytes& unpacked) {
        try {
            game::packages::Decompress(input, output);
        } catch (...) {
            unpacked.assign(output.Data().begin(), output.Data().end());
            throw;
        }
        unpacked.assign(output.Data().begin(), output.Data().end());
    });
    if (packed.size() < game::packages::SizePrefixLength) return false;

    game::packages::ChunkReader reader(packed.subspan(game::packages::SizePrefixLength));
    const Result pieces = Capture([&](Bytes& unpacked) {
        Bytes piece(readSize);
        while (const std::size_t count = reader.Read(piece)) {
            unpacked.insert(unpacked.end(), piece.begin(), piece.begin() + count);
        }
    });
    Require(pieces.Failure == whole.Failure, "ChunkReader fails as Decompress does");
    // A failing read drops the uncounted part of its request; with one-byte reads nothing is lost.
    if (!whole.Failure || readSize == 1) {
        Require(pieces.Unpacked == whole.Unpacked, "ChunkReader yields the bytes Decompress yields");
    }
    Require(!whole.Failure || !whole.Failure->empty(), "a refused container has a failure text");
    return !whole.Failure;
}

struct Images {
    Bytes Module;
    Bytes Symbols;
};

std::optional<Images> UnpackWhole(std::span<const std::uint8_t> packed) {
    Images images;
    try {
        const auto unpacked = game::packages::UnpackCodePackage(
            packed,
            [&](std::size_t length) {
                images.Module.resize(length);
                return std::span<std::uint8_t>(images.Module);
            },
            game::packages::PackedDigest::Skip);
        images.Symbols.assign(unpacked.SymbolImage().begin(), unpacked.SymbolImage().end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return images;
}

// The package arriving `piece` bytes at a time, its length announced.
void CheckArriving(std::span<const std::uint8_t> packed, std::size_t piece) {
    Bytes storage;
    storage.reserve(packed.size());
    Images images;
    game::packages::StreamingUnpack unpack(
        [&](std::size_t length) {
            images.Module.resize(length);
            return std::span<std::uint8_t>(images.Module);
        },
        packed.size(), std::uint64_t{64} << 20);
    for (std::size_t at = 0; at < packed.size(); at += piece) {
        const auto next = packed.subspan(at, std::min(piece, packed.size() - at));
        storage.insert(storage.end(), next.begin(), next.end());
        unpack.Arrived(storage);
    }
    const auto arriving = unpack.Finish(storage);
    if (!arriving) return;
    images.Symbols.assign(arriving->SymbolImage().begin(), arriving->SymbolImage().end());
    const auto whole = UnpackWhole(packed);
    Require(whole.has_value(), "images arrive only from a package the whole unpacking takes");
    Require(whole->Module == images.Module && whole->Symbols == images.Symbols,
            "the images that arrive are those of the whole unpacking");
}

void CheckRoundTrip(std::span<const std::uint8_t> data, std::uint8_t mode) {
    game::packages::PackOptions options;
    // Blocks from 16 bytes up: the encoders' per-block set-up would dominate below that.
    options.BlockSize = std::size_t{1} << (4 + mode % 12);
    options.Encoder =
        (mode & 0x80) != 0 ? game::packages::Lz4Encoder::HighCompression : game::packages::Lz4Encoder::Fast;
    MemoryStream input;
    input.Write(game::packages::PackContainer(data, options));
    MemoryStream output;
    game::packages::Decompress(input, output);
    Require(output.Length() == data.size() && std::equal(data.begin(), data.end(), output.Data().begin()),
            "Decompress gives back what the writer packed");
}

}  // namespace

int FuzzChunkStream(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return FuzzRefused;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    const std::size_t readSize = mode % 7 == 0 ? 1 : mode % 61 + 1;
    const bool accepted = CheckContainer(rest, readSize);
    CheckArriving(rest, readSize);
    CheckRoundTrip(rest, mode);
    return accepted ? FuzzAccepted : FuzzRefused;
}

}  // namespace game::fuzz
