// The unpacked layouts of code and metadata packages, the size prefix, and what hostile lengths
// are allowed to cost.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "tests/packages/ChunkBytes.h"

namespace game::packages {
namespace {

using namespace fixtures;

// The same size and seed give the same bytes in each run, as mt19937's output is fixed by the
// standard, so a failure can be repeated. The remainder by 7 leaves just the values 0 to 6.
Bytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random() % 7);  // compressible
    return bytes;
}

Bytes Copy(std::span<const std::uint8_t> view) { return Bytes(view.begin(), view.end()); }

// Unpacks `packed` the way the launcher does and rewinds the result for reading.
platform::engine::MemoryStream Unpacked(const Bytes& packed) {
    platform::engine::MemoryStream input = StreamOf(packed);
    platform::engine::MemoryStream output;
    Decompress(input, output);
    output.SetPosition(0);
    return output;
}

// What UnpackCodePackage gives, with the module image in memory of the test's own and the lengths
// it asked that memory for.
struct OnePass {
    Bytes Module;
    Bytes Symbols;
    // Holds a digest after PackedDigest::Compute and stays empty after PackedDigest::Skip.
    std::optional<std::array<std::uint8_t, Md5Length>> Digest;
    std::vector<std::size_t> RoomsAsked;
};

// Runs the callback form of unpacking: the room callback sizes Module to the length asked for and
// hands out its storage, so the module bytes land directly in the result.
OnePass UnpackedInOnePass(const Bytes& packed, PackedDigest digest = PackedDigest::Compute) {
    OnePass result;
    const UnpackedCodePackage unpacked = UnpackCodePackage(
        packed,
        [&](std::size_t length) {
            // Each request is kept, not just the last, so a test can tell one exact request from
            // several.
            result.RoomsAsked.push_back(length);
            result.Module.resize(length);
            return std::span<std::uint8_t>(result.Module);
        },
        digest);
    // The symbol bytes are copied while `unpacked` is still alive, since the result outlives it.
    result.Symbols = Copy(unpacked.SymbolImage());
    result.Digest = unpacked.Digest;
    return result;
}

TEST(PackageLayout, ReadSizeTakesFourLittleEndianBytesAsSigned) {
    // 04 03 02 01 reads as 0x01020304, and FE FF FF FF is 0xFFFFFFFE, which is -2 as a signed
    // 32-bit value. The ninth byte stays unread, so the position ends at 8.
    platform::engine::MemoryStream stream =
        StreamOf(Bytes{0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x09});
    EXPECT_EQ(ReadSize(stream), 0x01020304);
    EXPECT_EQ(ReadSize(stream), -2);
    EXPECT_EQ(stream.Position(), 8u);
}

TEST(PackageLayout, ReadSizeOfShortStreamFailsWithoutMoving) {
    platform::engine::MemoryStream stream = StreamOf(Bytes{1, 2, 3});
    // From position 1 two bytes are left, half of a size field. The failed read must leave the
    // position at 1 and not consume those two.
    stream.SetPosition(1);
    EXPECT_THROW(ReadSize(stream), EndOfStreamError);
    EXPECT_EQ(stream.Position(), 1u);

    platform::engine::MemoryStream input = StreamOf(Bytes{1, 2, 3});
    platform::engine::MemoryStream output;
    EXPECT_THROW(Decompress(input, output), EndOfStreamError);
}

TEST(PackageLayout, CodePackageGivesBackBothImages) {
    const Bytes module = RandomBytes(300000, 1);
    const Bytes symbols = RandomBytes(123457, 2);
    // The layout is a length and the module, then a length and the symbols: 4 + 300000 + 4 +
    // 123457 = 423465 bytes, 423469 with the tail. In blocks of 65536 that makes seven, and the
    // module ends inside the fifth, so both images cross block borders.
    Bytes layout = LayoutCodePackage(module, symbols);
    layout.insert(layout.end(), {'t', 'a', 'i', 'l'});  // not read

    platform::engine::MemoryStream unpacked = Unpacked(PackContainer(layout, {65536, Lz4Encoder::Fast, {}}));
    const CodePackageImages images = ReadCodePackageImages(unpacked);
    EXPECT_EQ(Copy(images.ModuleImage), module);
    EXPECT_EQ(Copy(images.SymbolImage), symbols);
}

TEST(PackageLayout, OnePassUnpackingGivesBothImagesAndTheDigestOfThePackedBytes) {
    const Bytes module = RandomBytes(300000, 1);
    const Bytes symbols = RandomBytes(123457, 2);
    Bytes layout = LayoutCodePackage(module, symbols);
    layout.insert(layout.end(), {'t', 'a', 'i', 'l'});  // not read
    // The 423469 bytes take 104 blocks of 4096, seven of 65536, or a single one of 1 MiB, so the
    // module's end falls inside a block each time, with symbol bytes behind it in the same block.
    for (const std::size_t block : {std::size_t{4096}, std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE("block size " + std::to_string(block));
        const Bytes packed = PackContainer(layout, {block, Lz4Encoder::Fast, {}});
        const OnePass unpacked = UnpackedInOnePass(packed);
        EXPECT_EQ(unpacked.Module, module);
        EXPECT_EQ(unpacked.Symbols, symbols);
        // Comparing the whole vector demands exactly one request, of 300000 bytes; a buffer grown
        // in steps would fail here.
        EXPECT_EQ(unpacked.RoomsAsked, std::vector<std::size_t>{module.size()});
        EXPECT_EQ(unpacked.Digest, ComputeMd5(packed));
        EXPECT_EQ(UnpackedInOnePass(packed, PackedDigest::Skip).Digest, std::nullopt);
    }
}

TEST(PackageLayout, EmptyImagesAreAllowed) {
    // With both images empty the layout is just two zero length fields.
    platform::engine::MemoryStream unpacked = Unpacked(PackContainer(LayoutCodePackage({}, {})));
    const CodePackageImages images = ReadCodePackageImages(unpacked);
    EXPECT_TRUE(images.ModuleImage.empty());
    EXPECT_TRUE(images.SymbolImage.empty());
    const OnePass onePass = UnpackedInOnePass(PackContainer(LayoutCodePackage({}, {})));
    EXPECT_TRUE(onePass.Module.empty());
    EXPECT_TRUE(onePass.Symbols.empty());
}

TEST(PackageLayout, ImageLengthsThatDoNotFitAreRefused) {
    struct LayoutCase {
        const char* Name;
        Bytes Layout;
        std::string Text;
    };
    // The bytes left in each text are counted after the length field: 10 is announced before the 6
    // bytes of "module", and 5 before the 3 of "sym". In the second case the module itself is
    // valid, so only the symbol length can be refused.
    const LayoutCase cases[] = {
        {"module image past the end", ChunkBytes().Int32(10).Raw("module").Get(),
         "Image length 10 runs past the end of the unpacked data (6 bytes left)"},
        {"symbol image past the end", ChunkBytes().Int32(3).Raw("mod").Int32(5).Raw("sym").Get(),
         "Image length 5 runs past the end of the unpacked data (3 bytes left)"},
        {"negative module length", ChunkBytes().Int32(-1).Raw("module").Get(), "Image length -1 is negative"},
        {"largest module length", ChunkBytes().Int32(0x7FFFFFFF).Get(),
         "Image length 2147483647 runs past the end of the unpacked data (0 bytes left)"},
    };
    for (const LayoutCase& layoutCase : cases) {
        SCOPED_TRACE(layoutCase.Name);
        platform::engine::MemoryStream unpacked = Unpacked(PackContainer(layoutCase.Layout));
        try {
            ReadCodePackageImages(unpacked);
            ADD_FAILURE() << "no failure";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), layoutCase.Text);
        }
        std::size_t largestRoom = 0;
        // The one-pass form must refuse the same layouts with the same texts as the stream form
        // above.
        try {
            UnpackCodePackage(
                PackContainer(layoutCase.Layout),
                [&](std::size_t length) {
                    largestRoom = std::max(largestRoom, length);
                    // The room is static because the returned span is used after the callback has
                    // ended. Its size is capped at 16 bytes whatever length is asked for, so even
                    // a huge request costs the test nothing.
                    static std::uint8_t room[16];
                    return std::span<std::uint8_t>(room, std::min(length, sizeof room));
                },
                PackedDigest::Compute);
            ADD_FAILURE() << "no failure in one pass";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), layoutCase.Text);
        }
        // largestRoom stays 0 when the length is refused before the callback runs, which passes
        // too. The second layout has 4 + 3 + 4 + 3 = 14 bytes, so asking for its 3 module bytes is
        // within the bound.
        EXPECT_LE(largestRoom, layoutCase.Layout.size()) << "no room asked for more than is there";
    }
}

TEST(PackageLayout, LengthFieldCutShortIsEndOfStream) {
    // After the 3 module bytes, only two of the symbol length's four bytes are there. A cut field
    // is an EndOfStreamError, while a complete field with an impossible value is an
    // invalid_argument.
    platform::engine::MemoryStream unpacked =
        Unpacked(PackContainer(ChunkBytes().Int32(3).Raw("mod").Raw({1, 0}).Get()));
    EXPECT_THROW(ReadCodePackageImages(unpacked), EndOfStreamError);
    EXPECT_THROW(UnpackedInOnePass(PackContainer(ChunkBytes().Int32(3).Raw("mod").Raw({1, 0}).Get())),
                 EndOfStreamError);
}

TEST(PackageLayout, MetadataPackageHoldsItsImagesInOrder) {
    std::vector<Bytes> images;
    // The sizes are 0, 1000, 2000 and so on, so the first image is empty and no two images have
    // the same length; a swapped pair would show.
    for (unsigned index = 0; index < MaxMetadataImages; ++index)
        images.push_back(RandomBytes(1000 * index, index));
    const std::vector<std::span<const std::uint8_t>> views(images.begin(), images.end());

    platform::engine::MemoryStream unpacked = Unpacked(PackContainer(LayoutMetadataPackage(views)));
    ASSERT_EQ(ReadSize(unpacked), static_cast<std::int32_t>(images.size()));
    // The inner ReadSize takes the length field and moves the stream to the image bytes that
    // ReadImage then reads.
    for (const Bytes& image : images) EXPECT_EQ(Copy(ReadImage(unpacked, ReadSize(unpacked))), image);
    EXPECT_EQ(unpacked.Position(), unpacked.Length());
}

TEST(PackageLayout, MetadataPackageOfTenImagesIsNotWritten) {
    const Bytes image = ToBytes("image");
    // One image is viewed MaxMetadataImages + 1 times, so the count alone is what gets refused.
    const std::vector<std::span<const std::uint8_t>> views(MaxMetadataImages + 1, image);
    EXPECT_THROW(LayoutMetadataPackage(views), std::invalid_argument);
}

TEST(PackageLayout, HostileSizePrefixReservesNoMoreThanTheStreamCanYield) {
    // The prefix promises 2147483647 bytes but the one stored chunk has 16. Unpacking still
    // succeeds with those 16, so the prefix is not enforced as a length, and the capacity is
    // bounded by what the chunk bytes could yield.
    const ChunkBytes chunks = ChunkBytes().Stored("only these bytes");
    platform::engine::MemoryStream input = StreamOf(Container(0x7FFFFFFF, chunks));
    platform::engine::MemoryStream output;
    Decompress(input, output);
    EXPECT_EQ(ContentOf(output), ToBytes("only these bytes"));
    EXPECT_LE(output.Capacity(), MaxUnpackedLength(chunks.Get().size()));
}

TEST(PackageLayout, HostileChunkLengthFailsBeforeClaimingMemory) {
    // 2 GiB announced for an 8-byte block, behind a matching size prefix.
    const ChunkBytes chunks = ChunkBytes().Varint(1).Varint(0x7FFFFFFF).Varint(8).Raw(Bytes(8, 0));
    platform::engine::MemoryStream input = StreamOf(Container(0x7FFFFFFF, chunks));
    platform::engine::MemoryStream output;
    EXPECT_THROW(Decompress(input, output), std::invalid_argument);
    EXPECT_LE(output.Capacity(), MaxUnpackedLength(chunks.Get().size()));
}

// The densest block liblz4 decodes: one literal, then a single match as long as the length
// bytes allow, then the five literals a block must end with. It must pass the ratio bound.
TEST(PackageLayout, DensestLz4BlockIsWithinTheRatioBound) {
    constexpr std::size_t ExtensionBytes = 40000;
    // Token 0x1F means one literal and a match length of 15 that goes on in extension bytes; 01 00
    // is the offset 1, so the match repeats the 'a' before it.
    Bytes block = {0x1F, 'a', 0x01, 0x00};
    block.insert(block.end(), ExtensionBytes, 0xFF);
    // Each 0xFF adds 255 and asks for another byte; a byte below 0xFF ends the length, and 0xFE is
    // the largest that does.
    block.push_back(0xFE);
    block.insert(block.end(), {0x50, 'b', 'c', 'd', 'e', 'f'});
    // The 4 is LZ4's shortest match, to which the coded length is added. This gives 10200279 bytes
    // from a block of 4 + 40000 + 1 + 6 = 40011, a ratio of about 254.9.
    const std::size_t unpackedLength = 1 + (4 + 15 + 255 * ExtensionBytes + 254) + 5;
    ASSERT_GT(unpackedLength, 254 * block.size());

    // The size prefix is 0 here, so the test also shows that a prefix too small does not cut the
    // output.
    platform::engine::MemoryStream input =
        StreamOf(Container(0, ChunkBytes().Varint(1).Varint(unpackedLength).Varint(block.size()).Raw(block)));
    platform::engine::MemoryStream output;
    Decompress(input, output);
    Bytes expected(1 + 4 + 15 + 255 * ExtensionBytes + 254, 'a');
    expected.insert(expected.end(), {'b', 'c', 'd', 'e', 'f'});
    EXPECT_EQ(ContentOf(output), expected);
}

}  // namespace
}  // namespace game::packages
