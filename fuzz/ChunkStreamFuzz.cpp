// The chunk stream's fuzz entry. The first byte picks a read size and a writer mode; the rest is
// taken three ways: as a packed container through Decompress, through ChunkReader with reads of
// that size (the two must agree byte for byte and failure for failure), and as plain data that
// the writer packs and Decompress must give back unchanged.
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
    const bool accepted = CheckContainer(rest, mode % 7 == 0 ? 1 : mode % 61 + 1);
    CheckRoundTrip(rest, mode);
    return accepted ? FuzzAccepted : FuzzRefused;
}

}  // namespace game::fuzz
