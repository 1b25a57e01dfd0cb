// A code package unpacked as its bytes arrive, in pieces of every size: the same images as the
// unpacking of the whole, never images from bytes the whole unpacking refuses, and what it cannot
// follow (a short size prefix, a ratio past its budget) left to that unpacking.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "packages/PackageErrors.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "packages/StreamingUnpack.h"
#include "tests/packages/ChunkBytes.h"

namespace game::packages {
namespace {

using namespace fixtures;

PackOptions Blocks(std::size_t size) {
    PackOptions options;
    options.BlockSize = size;
    return options;
}

// Bytes that compress about as code does: runs of a few words with some noise.
Bytes CodeLike(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = random() % 5 == 0 ? static_cast<std::uint8_t>(random())
                                     : static_cast<std::uint8_t>("mov rax, "[i % 9]);
    return bytes;
}

const Bytes& Module() {
    static const Bytes module = CodeLike(150000, 1);
    return module;
}
const Bytes& Symbols() {
    static const Bytes symbols = CodeLike(40000, 2);
    return symbols;
}
Bytes Unpacked(std::size_t trailer = 0) {
    Bytes unpacked = LayoutCodePackage(Module(), Symbols());
    unpacked.resize(unpacked.size() + trailer, 0x42);
    return unpacked;
}

// `unpacked` cut at `cuts` (offsets into it), each piece a chunk: compressed, stored with flags 2,
// or compressed with flags 3, in turn; an empty chunk after the first.
Bytes MixedChunks(const Bytes& unpacked, std::vector<std::size_t> cuts) {
    ChunkBytes chunks;
    cuts.push_back(unpacked.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        const std::span<const std::uint8_t> piece(unpacked.data() + from, cuts[i] - from);
        if (i % 3 == 1) {
            chunks.Stored(std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()), 2);
        } else {
            chunks.Compressed(piece, i % 3 == 0 ? 1 : 3);
        }
        if (i == 0) chunks.Stored("", 4);
        from = cuts[i];
    }
    return Container(static_cast<std::int32_t>(unpacked.size()), chunks);
}

Bytes WithPrefix(Bytes packed, std::int32_t prefix) {
    for (int i = 0; i < 4; ++i)
        packed[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(prefix) >> (8 * i));
    return packed;
}

Bytes WithModuleLength(std::uint32_t length) {
    Bytes unpacked = Unpacked();
    for (int i = 0; i < 4; ++i) unpacked[i] = static_cast<std::uint8_t>(length >> (8 * i));
    return PackContainer(unpacked, Blocks(4096));
}

struct Images {
    Bytes Module;
    Bytes Symbols;
    bool operator==(const Images&) const = default;
};

// What unpacking the whole package gives: its images, or its failure's text.
struct Reference {
    std::optional<Images> Unpacked;
    std::string Failure;
};

Reference UnpackWhole(const Bytes& packed) {
    Bytes room;
    try {
        const auto unpacked = UnpackCodePackage(
            packed,
            [&](std::size_t length) {
                room.resize(length);
                return std::span<std::uint8_t>(room);
            },
            PackedDigest::Skip);
        const auto symbols = unpacked.SymbolImage();
        return {Images{room, Bytes(symbols.begin(), symbols.end())}, ""};
    } catch (const std::exception& failure) {
        return {std::nullopt, failure.what()};
    }
}

// The package handed over `piece` bytes at a time, as a download's storage grows.
std::optional<Images> UnpackArriving(const Bytes& packed, std::size_t piece, std::uint64_t announced,
                                     std::uint64_t unpackedCap = std::uint64_t{1} << 30) {
    Bytes storage;
    storage.reserve(packed.size());
    Bytes room;
    int roomsMade = 0;
    StreamingUnpack unpack(
        [&](std::size_t length) {
            ++roomsMade;
            room.resize(length);
            return std::span<std::uint8_t>(room);
        },
        announced, unpackedCap);
    for (std::size_t at = 0; at < packed.size(); at += piece) {
        const std::size_t count = std::min(piece, packed.size() - at);
        storage.insert(storage.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                       packed.begin() + static_cast<std::ptrdiff_t>(at + count));
        unpack.Arrived(storage);
    }
    const auto unpacked = unpack.Finish(storage);
    if (!unpacked) return std::nullopt;
    EXPECT_EQ(roomsMade, 1);
    const auto symbols = unpacked->SymbolImage();
    return Images{room, Bytes(symbols.begin(), symbols.end())};
}

struct ArrivingCase {
    const char* Name;
    Bytes Packed;
    // Whether the unpack on arrival gets to the images; otherwise the whole is unpacked after.
    bool Follows;
};

TEST(StreamingUnpack, GivesTheImagesOfTheWholeOrLeavesThePackageToIt) {
    const Bytes unpacked = Unpacked();
    const Bytes manyChunks = PackContainer(unpacked, Blocks(4096));
    const Bytes chunksAcrossTheFields = MixedChunks(
        unpacked,
        {2, 5, 4000, Module().size() + 3, Module().size() + 6, Module().size() + 9, unpacked.size() - 1});
    Bytes cut = manyChunks;
    cut.resize(cut.size() - 100);
    // A block that decodes to fewer bytes than its chunk promises, inside the module image.
    ChunkBytes badBlock;
    const Bytes shortBlock = Lz4Block(Bytes(2000, 'q'));
    badBlock.Compressed(std::span(unpacked).first(4096))
        .Varint(1)
        .Varint(3000)
        .Varint(shortBlock.size())
        .Raw(shortBlock);
    badBlock.Compressed(std::span(unpacked).subspan(7096));
    ChunkBytes multiPass;
    multiPass.Raw(std::span(manyChunks).subspan(4)).Compressed("more", 5);
    const ArrivingCase cases[] = {
        {"ManySmallChunks", manyChunks, true},
        {"OneChunk", PackContainer(unpacked), true},
        {"ChunksAcrossTheLengthFieldsAndTheBorder", chunksAcrossTheFields, true},
        {"BytesAfterTheSymbolImage", PackContainer(Unpacked(5000), Blocks(4096)), true},
        {"ASizePrefixBelowTheData", WithPrefix(manyChunks, static_cast<std::int32_t>(unpacked.size() - 1)),
         false},
        {"ANegativeSizePrefix", WithPrefix(manyChunks, -1), false},
        {"ACutStream", cut, false},
        {"ACorruptedBlock", Container(static_cast<std::int32_t>(unpacked.size()), badBlock), false},
        {"AMultiPassChunkAfterTheImages",
         Container(static_cast<std::int32_t>(unpacked.size() + 4), multiPass), false},
        {"AModuleLengthPastTheData", WithModuleLength(static_cast<std::uint32_t>(Module().size() + 1000000)),
         false},
        {"ANegativeModuleLength", WithModuleLength(0x80000000u), false},
        {"ANonEmptyPrefixWithoutChunks", Container(8, ChunkBytes()), false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.Name);
        const Reference whole = UnpackWhole(row.Packed);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{3}, std::size_t{1000}, row.Packed.size()}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            const auto arriving = UnpackArriving(row.Packed, piece, row.Packed.size());
            if (arriving) {
                ASSERT_TRUE(whole.Unpacked) << "images from bytes the whole refuses: " << whole.Failure;
                EXPECT_TRUE(*arriving == *whole.Unpacked) << "other images than the whole's";
            }
            EXPECT_EQ(arriving.has_value(), row.Follows);
        }
    }
}

TEST(StreamingUnpack, NeverUnpacksMoreThanItsBudget) {
    // Zeros pack far tighter than code: past the budget the unpack stops, and the whole, verified,
    // is unpacked as before.
    const Bytes zeros(4 << 20, 0);
    const Bytes packed = PackContainer(LayoutCodePackage(zeros, zeros));
    ASSERT_LT(packed.size() * StreamingUnpack::BudgetRatio, 2 * zeros.size());
    EXPECT_TRUE(UnpackWhole(packed).Unpacked);
    EXPECT_FALSE(UnpackArriving(packed, 4096, packed.size()));
    // The same bytes under an announced length that allows them are followed, within the owner's
    // cap only.
    EXPECT_TRUE(UnpackArriving(packed, 4096, 2 * zeros.size()));
    EXPECT_FALSE(UnpackArriving(packed, 4096, 2 * zeros.size(), zeros.size()));
}

TEST(StreamingUnpack, TheChunksThatHaveArrivedAreDecodedBeforeTheRest) {
    const Bytes packed = PackContainer(Unpacked(), Blocks(4096));
    Bytes storage;
    storage.reserve(packed.size());
    Bytes room;
    StreamingUnpack unpack(
        [&](std::size_t length) {
            room.assign(length, 0);
            return std::span<std::uint8_t>(room);
        },
        packed.size(), std::uint64_t{1} << 30);
    storage.assign(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    unpack.Arrived(storage);
    // The first chunk holds the module length: it is decoded on the caller's thread, at once.
    ASSERT_EQ(room.size(), Module().size()) << "the module image's room is made from the first chunk";
    const std::size_t firstChunk = 4096 - ImageLengthLength;
    EXPECT_TRUE(std::equal(Module().begin(), Module().begin() + firstChunk, room.begin()));
    EXPECT_TRUE(unpack.Following());
    storage.insert(storage.end(), packed.begin() + static_cast<std::ptrdiff_t>(storage.size()), packed.end());
    const auto unpacked = unpack.Finish(storage);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(room, Module());
}

TEST(StreamingUnpack, StorageThatMovedEndsTheFollowing) {
    const Bytes packed = PackContainer(Unpacked(), Blocks(4096));
    Bytes room;
    StreamingUnpack unpack(
        [&](std::size_t length) {
            room.resize(length);
            return std::span<std::uint8_t>(room);
        },
        packed.size(), std::uint64_t{1} << 30);
    const Bytes firstHalf(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2));
    unpack.Arrived(firstHalf);
    EXPECT_TRUE(unpack.Following());
    unpack.Arrived(packed);
    EXPECT_FALSE(unpack.Following());
    EXPECT_FALSE(unpack.Finish(packed));
}

}  // namespace
}  // namespace game::packages
