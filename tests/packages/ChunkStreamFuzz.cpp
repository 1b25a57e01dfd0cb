// libFuzzer target for the chunk stream and the unpacked layouts. Every input is taken three
// ways: as a packed container through Decompress, through ChunkReader with small reads (the two
// must agree byte for byte and failure for failure), and as plain data that the writer packs
// and Decompress must give back unchanged. Any failure other than the reader's own kinds, and
// any disagreement, aborts.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "packages/ChunkReader.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"

namespace {

using game::packages::EndOfStreamError;
using game::packages::NotSupportedError;
using platform::engine::MemoryStream;
using Bytes = std::vector<std::uint8_t>;

void Require(bool condition) {
    if (!condition) std::abort();
}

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

// Reads the unpacked data as both layouts; only the layout failures may come out.
void WalkLayouts(MemoryStream& unpacked) {
    Capture([&](Bytes&) {
        unpacked.SetPosition(0);
        const game::packages::CodePackageImages images = game::packages::ReadCodePackageImages(unpacked);
        Require(images.ModuleImage.size() + images.SymbolImage.size() + 8 <= unpacked.Length());
    });
    Capture([&](Bytes&) {
        unpacked.SetPosition(0);
        const std::int32_t count = game::packages::ReadSize(unpacked);
        for (std::int32_t index = 0; index < count; ++index) {
            game::packages::ReadImage(unpacked, game::packages::ReadSize(unpacked));
        }
    });
}

void CheckContainer(std::span<const std::uint8_t> packed, std::size_t readSize) {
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
    if (!whole.Failure) WalkLayouts(output);
    if (packed.size() < game::packages::SizePrefixLength) return;

    game::packages::ChunkReader reader(packed.subspan(game::packages::SizePrefixLength));
    const Result pieces = Capture([&](Bytes& unpacked) {
        Bytes piece(readSize);
        while (const std::size_t count = reader.Read(piece)) {
            unpacked.insert(unpacked.end(), piece.begin(), piece.begin() + count);
        }
    });
    Require(pieces.Failure == whole.Failure);
    // A failing read drops the uncounted part of its request; with one-byte reads nothing is lost.
    if (!whole.Failure || readSize == 1) Require(pieces.Unpacked == whole.Unpacked);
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
    Require(output.Length() == data.size() && std::equal(data.begin(), data.end(), output.Data().begin()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    CheckContainer(rest, mode % 7 == 0 ? 1 : mode % 61 + 1);
    CheckRoundTrip(rest, mode);
    return 0;
}
