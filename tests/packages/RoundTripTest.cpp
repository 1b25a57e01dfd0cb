// Packing and unpacking agree byte for byte, for both encoders and many block sizes, over data
// that compresses well, badly and not at all.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "packages/ChunkParser.h"
#include "packages/ChunkReader.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "tests/packages/ChunkBytes.h"

namespace game::packages {
namespace {

using namespace fixtures;

constexpr std::size_t MiB = std::size_t{1} << 20;

enum class DataKind { Random, Text, Zeros, Mixed };

// Gives exactly `size` bytes, fixed by kind and seed. The kinds steer the packer: random bytes end
// up stored, while words and zeros compress.
Bytes MakeData(DataKind kind, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byteValue(0, 255);
    static const char* const Words[] = {"chunk ", "stream ", "module ", "symbol ", "launch ", "cache ", "\n"};
    Bytes data;
    data.reserve(size);
    // Mixed data changes kind every 5000 bytes: at size 7000, 7000 / 5000 is 1 and words are
    // added; at 12000 it is 2 and random bytes are. The choice is made once per pass, so a word
    // begun just before a border runs a few bytes over it.
    while (data.size() < size) {
        const bool randomRun =
            kind == DataKind::Random || (kind == DataKind::Mixed && data.size() / 5000 % 2 == 0);
        if (kind == DataKind::Zeros) {
            data.push_back(0);
        } else if (randomRun) {
            data.push_back(static_cast<std::uint8_t>(byteValue(random)));
        } else {
            // The size is checked for each character as well, so the last word is cut instead of
            // overrunning `size`.
            for (const char* c = Words[random() % std::size(Words)]; *c != 0 && data.size() < size; ++c) {
                data.push_back(static_cast<std::uint8_t>(*c));
            }
        }
    }
    return data;
}

const char* KindName(DataKind kind) {
    // Indexed by the enumerator's value, so the order must follow DataKind.
    static const char* const Names[] = {"random", "text", "zeros", "mixed"};
    return Names[static_cast<int>(kind)];
}

std::vector<Chunk> ChunksOf(const Bytes& packed) {
    // The parser expects the first chunk header, so the size prefix has to be skipped.
    ChunkParser parser{std::span(packed).subspan(SizePrefixLength)};
    std::vector<Chunk> chunks;
    while (const std::optional<Chunk> chunk = parser.Next()) chunks.push_back(*chunk);
    return chunks;
}

Bytes Unpack(const Bytes& packed) {
    platform::engine::MemoryStream input = StreamOf(packed);
    platform::engine::MemoryStream output;
    Decompress(input, output);
    return ContentOf(output);
}

// Collects the container through ChunkReader until a read gives 0. Only `count` bytes of the
// reused piece are appended, as the rest may be left over from an earlier read.
Bytes ReadAllInPieces(const Bytes& packed, std::size_t pieceSize) {
    ChunkReader reader{std::span(packed).subspan(SizePrefixLength)};
    Bytes all;
    Bytes piece(pieceSize);
    while (const std::size_t count = reader.Read(piece))
        all.insert(all.end(), piece.begin(), piece.begin() + count);
    return all;
}

// What every container the writer makes must satisfy, whatever the data.
void ExpectWellFormed(const Bytes& packed, const Bytes& data, const PackOptions& options) {
    platform::engine::MemoryStream prefix = StreamOf(packed);
    ASSERT_EQ(ReadSize(prefix), static_cast<std::int32_t>(data.size()));
    const std::vector<Chunk> chunks = ChunksOf(packed);
    const bool high = options.Encoder == Lz4Encoder::HighCompression;
    std::size_t offset = 0;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        const Chunk& chunk = chunks[index];
        const bool last = index + 1 == chunks.size();
        // Each chunk but the last must be a full block, and the last holds the rest: 70001 bytes
        // in blocks of 4096 make 17 full chunks and one of 369.
        ASSERT_EQ(chunk.UnpackedLength, last ? data.size() - offset : options.BlockSize) << "chunk " << index;
        // The high-compression flag records the encoder chosen, so it is expected on stored chunks
        // as well.
        ASSERT_EQ((chunk.Flags & HighCompressionChunkFlag) != 0, high) << "chunk " << index;
        ASSERT_EQ(chunk.Flags & ~(CompressedChunkFlag | HighCompressionChunkFlag), 0u) << "chunk " << index;
        if (chunk.IsCompressed()) {
            // Strictly smaller: a block that LZ4 does not shrink has to be stored.
            ASSERT_LT(chunk.Payload.size(), chunk.UnpackedLength) << "chunk " << index;
        } else {
            ASSERT_TRUE(std::equal(chunk.Payload.begin(), chunk.Payload.end(), data.begin() + offset))
                << "chunk " << index;
        }
        offset += chunk.UnpackedLength;
    }
    ASSERT_EQ(offset, data.size());
}

TEST(PackageRoundTrip, EveryEncoderAndBlockSizeGivesBackTheData) {
    struct Shape {
        std::size_t Size;
        std::size_t BlockSize;
    };
    // The shapes cover empty data, one-byte blocks, a short last block and a block larger than all
    // the data. LZ4's end-of-block rules leave no match in blocks under 13 bytes, so sizes 1 and 2
    // can only give stored chunks. 1000 bytes in blocks of 13 make 76 full chunks and one of 12.
    const Shape shapes[] = {{0, DefaultBlockSize},
                            {1, 1},
                            {1, DefaultBlockSize},
                            {1000, 1},
                            {1000, 2},
                            {1000, 13},
                            {70001, 4096},
                            {70001, 65536},
                            {70001, DefaultBlockSize},
                            {5 * MiB / 2, MiB + 1},
                            {5 * MiB / 2, DefaultBlockSize},
                            {5 * MiB / 2, 3 * MiB}};
    unsigned seed = 1;
    for (const DataKind kind : {DataKind::Random, DataKind::Text, DataKind::Zeros, DataKind::Mixed}) {
        for (const Shape shape : shapes) {
            // Each pair of kind and shape gets a seed of its own, and both encoders pack the same
            // data.
            const Bytes data = MakeData(kind, shape.Size, ++seed);
            for (const Lz4Encoder encoder : {Lz4Encoder::Fast, Lz4Encoder::HighCompression}) {
                SCOPED_TRACE(std::string(KindName(kind)) + " data of " + std::to_string(shape.Size) +
                             " bytes in blocks of " + std::to_string(shape.BlockSize) +
                             (encoder == Lz4Encoder::Fast ? ", fast" : ", high compression"));
                const PackOptions options{shape.BlockSize, encoder, {}};
                const Bytes packed = PackContainer(data, options);
                ExpectWellFormed(packed, data, options);
                ASSERT_EQ(Unpack(packed), data);
                // Pieces of 777 bytes do not line up with the larger block sizes, so the reader
                // has to stop and resume inside chunks.
                ASSERT_EQ(ReadAllInPieces(packed, 777), data);
            }
        }
    }
}

TEST(PackageRoundTrip, CompressedChunkOverOneMebibyteIsRead) {
    const Bytes data = MakeData(DataKind::Text, 3 * MiB, 7);
    // A 4 MiB block takes all 3 MiB of data, so the container has a single chunk.
    const Bytes packed = PackContainer(data, {4 * MiB, Lz4Encoder::Fast, {}});
    const std::vector<Chunk> chunks = ChunksOf(packed);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].IsCompressed());
    EXPECT_EQ(chunks[0].UnpackedLength, 3 * MiB);
    EXPECT_EQ(Unpack(packed), data);
}

TEST(PackageRoundTrip, IncompressibleBlocksAreStored) {
    const Bytes data = MakeData(DataKind::Random, 300000, 11);
    for (const Lz4Encoder encoder : {Lz4Encoder::Fast, Lz4Encoder::HighCompression}) {
        const std::vector<Chunk> chunks = ChunksOf(PackContainer(data, {65536, encoder, {}}));
        // 300000 bytes are four blocks of 65536 and one of 37856. The packed container is a
        // temporary that is gone by the loop, which asks no more than whether each chunk is
        // compressed.
        ASSERT_EQ(chunks.size(), 5u);
        for (const Chunk& chunk : chunks) EXPECT_FALSE(chunk.IsCompressed());
    }
}

TEST(PackageRoundTrip, ProgressReportsEveryChunkUpToTheTotal) {
    const Bytes data = MakeData(DataKind::Text, 10000, 3);
    std::vector<std::size_t> reported;
    PackOptions options{4096, Lz4Encoder::Fast, [&](std::size_t done, std::size_t total) {
                            EXPECT_EQ(total, data.size());
                            reported.push_back(done);
                        }};
    PackContainer(data, options);
    // The reports are running totals of unpacked bytes, one per chunk: 4096, 8192, then 10000
    // after a last chunk of 1808.
    EXPECT_EQ(reported, (std::vector<std::size_t>{4096, 8192, 10000}));
}

TEST(PackageRoundTrip, BlockSizeOutOfRangeIsRefused) {
    // Four bytes would fit any block, so the refusal comes from the option and not from the data.
    const Bytes data = ToBytes("data");
    EXPECT_THROW(PackContainer(data, {0, Lz4Encoder::Fast, {}}), std::invalid_argument);
    EXPECT_THROW(PackContainer(data, {MaxLz4BlockInput() + 1, Lz4Encoder::Fast, {}}), std::invalid_argument);
}

TEST(PackageRoundTrip, WorkBuffersKeepTheirStorageFromPackageToPackage) {
    const Bytes large = MakeData(DataKind::Text, 200000, 5);
    const Bytes small = MakeData(DataKind::Mixed, 50000, 6);
    platform::engine::MemoryStream input = StreamOf(PackContainer(large));
    platform::engine::MemoryStream output;
    Decompress(input, output);
    ASSERT_EQ(ContentOf(output), large);
    // The capacities are taken after the large package; the second one must be smaller, packed and
    // unpacked, or the buffers would have to grow and the comparison below would fail.
    const std::size_t inputCapacity = input.Capacity();
    const std::size_t outputCapacity = output.Capacity();

    // Only the output is emptied by hand. Decompress leaves the input at length 0, so the next
    // package can be written into it directly.
    output.SetLength(0);
    input.Write(PackContainer(small));
    Decompress(input, output);
    EXPECT_EQ(ContentOf(output), small);
    EXPECT_EQ(input.Length(), 0u);
    EXPECT_EQ(input.Capacity(), inputCapacity);
    EXPECT_EQ(output.Capacity(), outputCapacity);
}

}  // namespace
}  // namespace game::packages
