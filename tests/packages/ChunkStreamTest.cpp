// The rules and failures of the chunk stream, as one table of small hand-built containers. Each
// case runs through Decompress and through ChunkReader with several read sizes, which must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "packages/ChunkReader.h"
#include "packages/Md5Digest.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "packages/StagedDigest.h"
#include "tests/packages/ChunkBytes.h"

namespace game::packages {
namespace {

using namespace fixtures;

// Runs a table of containers through the unpacking code and compares what came out, which kind of
// failure ended it and the exact failure text. Each case pairs packed bytes with one expected
// outcome; for a failing case that outcome also holds the bytes that must appear before the
// failure. The tests wrap their reads in one helper that turns exceptions into outcomes, so
// success and failure are compared in the same way. Decompress gets the whole container, while
// ChunkReader gets the bytes after the size prefix.
enum class FailureKind { None, EndOfStream, NotSupported, InvalidArgument };

// After a failure Unpacked keeps what was delivered up to then, so a test can tell whether the
// chunks before the bad one came through.
struct Outcome {
    Bytes Unpacked;
    FailureKind Kind = FailureKind::None;
    std::string Text;

    // Compares bytes, kind and text together, so a changed message fails the tests as surely as
    // changed data.
    bool operator==(const Outcome&) const = default;
};

// Lets a failed comparison print a short summary. Only the number of bytes is shown, since a case
// can hold thousands.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "{" << outcome.Unpacked.size() << " bytes, kind " << static_cast<int>(outcome.Kind)
               << ", \"" << outcome.Text << "\"}";
}

struct ChunkCase {
    std::string Name;
    Bytes Packed;
    Outcome Expected;
};

// GoogleTest finds this by argument lookup and shows the name instead of dumping the whole
// parameter.
void PrintTo(const ChunkCase& chunkCase, std::ostream* out) { *out << chunkCase.Name; }

// The run of 200 equal letters compresses well and the 21 mixed characters after it do not, so the
// block holds both a long match and literals. It unpacks to 221 bytes.
const std::string Squeezable = std::string(200, 'z') + "0123456789 and an end";
const std::string Plain = "stored bytes";

// Bytes no LZ4 encoder can shorten, as those of a zlib-compressed image are: their block is
// longer than they are.
std::string Incompressible(std::uint32_t seed) {
    // The generator's sequence for a given seed is fixed by the C++ standard, so the bytes are the
    // same in each run. Using its raw output avoids the distributions, whose results may differ
    // between libraries.
    std::mt19937 random(seed);
    std::string bytes(4096, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}
// Two seeds give two different chunks, so a chunk that is repeated or swapped with its neighbour
// changes the result.
const std::string RandomOne = Incompressible(1);
const std::string RandomTwo = Incompressible(2);
// The opposite extreme to the random bytes: as long unpacked, but with a very short block. Putting
// the two next to each other, in both orders, makes block sizes jump between chunks.
const std::string Zeros(4096, '\0');

// The outcome of `run`, which appends what it unpacks to `unpacked` as it goes.
Outcome Capture(const std::function<void(Bytes& unpacked)>& run) {
    // Only the three expected kinds of failure are turned into outcomes. Any other exception
    // passes through and fails the test.
    Outcome outcome;
    try {
        run(outcome.Unpacked);
    } catch (const EndOfStreamError& error) {
        // The right side is built in full before it is assigned, so the bytes that `run` appended
        // before the throw are copied into the new outcome and not lost.
        outcome = {outcome.Unpacked, FailureKind::EndOfStream, error.what()};
    } catch (const NotSupportedError& error) {
        outcome = {outcome.Unpacked, FailureKind::NotSupported, error.what()};
    } catch (const std::invalid_argument& error) {
        outcome = {outcome.Unpacked, FailureKind::InvalidArgument, error.what()};
    }
    return outcome;
}

// Unless a case gives its own prefix, the size prefix is the length of the expected output. For a
// failing case that counts only the bytes before the failure, not what the chunks announce: a
// refused chunk after "stored bytes" gets the prefix 12. This works because the prefix is no more
// than a hint to the reader.
ChunkCase Case(std::string name, const ChunkBytes& chunks, std::string_view unpacked,
               FailureKind kind = FailureKind::None, std::string text = {},
               std::optional<std::int32_t> sizePrefix = std::nullopt) {
    const Bytes expected = ToBytes(unpacked);
    return {std::move(name),
            Container(sizePrefix.value_or(static_cast<std::int32_t>(expected.size())), chunks),
            {expected, kind, std::move(text)}};
}

// The text in `before` is what must come out ahead of the failure. It is empty when the first
// chunk is the bad one.
ChunkCase Fails(std::string name, const ChunkBytes& chunks, std::string_view before, FailureKind kind,
                std::string text) {
    return Case(std::move(name), chunks, before, kind, std::move(text));
}

// A chunk is a flags varint, the unpacked length, for compressed chunks also the block length, and
// then the payload. Bit 0 of the flags decides: 0, 2 and 4 are stored, 1 and 3 are compressed, and
// 5 is refused as multi-pass, even for an empty chunk.
std::vector<ChunkCase> Cases() {
    const Bytes block = Lz4Block(ToBytes(Squeezable));
    const auto blockLength = block.size();
    // One byte short, while the case still announces the full block length, so the stream ends
    // inside the payload.
    const Bytes cutBlock(block.begin(), block.end() - 1);
    // One byte too many, and here the case announces the longer length. The payload is complete,
    // but the decoder must refuse a block that it does not use up.
    Bytes blockAndOne = block;
    blockAndOne.push_back(0);
    const auto EndOfStream = FailureKind::EndOfStream;
    const auto Invalid = FailureKind::InvalidArgument;

    // Lengths are cut to 32 bits and read as signed: (1 << 32) + 3 means 3, and 0xFFFFFFFF means
    // -1 and is refused. A varint ends after its tenth byte even if that byte still has its top
    // bit set. In 0x83 followed by nine 0x80 only the first byte carries value bits, 0x83 & 0x7F =
    // 3, so "abc" follows as data. The block cases change the announced unpacked length by one in
    // each direction, as a block must fill it exactly.
    return {
        Case("PrefixAloneUnpacksToNothing", ChunkBytes(), ""),
        Case("StoredChunkIsCopied", ChunkBytes().Stored(Plain), Plain),
        Case("StoredChunkWithFlagTwoIsCopied", ChunkBytes().Stored(Plain, 2), Plain),
        Case("StoredChunkWithFlagFourIsCopied", ChunkBytes().Stored(Plain, 4), Plain),
        Case("CompressedChunkIsDecoded", ChunkBytes().Compressed(Squeezable), Squeezable),
        Case("HighCompressionFlagIsIgnoredWhenReading", ChunkBytes().Compressed(Squeezable, 3), Squeezable),
        Case("ChunksFollowEachOther", ChunkBytes().Stored("one ").Compressed(Squeezable).Stored(" three"),
             "one " + Squeezable + " three"),
        Case("EmptyStoredChunkIsSkipped", ChunkBytes().Varint(0).Varint(0).Stored(Plain), Plain),
        Case("EmptyCompressedChunkIsSkipped", ChunkBytes().Varint(1).Varint(0).Varint(0).Stored(Plain),
             Plain),
        Case("IncompressibleChunkAloneIsDecoded", ChunkBytes().Compressed(RandomOne), RandomOne),
        Case("IncompressibleChunksFollowEachOther", ChunkBytes().Compressed(RandomOne).Compressed(RandomTwo),
             RandomOne + RandomTwo),
        Case("IncompressibleChunkThenZerosAreDecoded", ChunkBytes().Compressed(RandomOne).Compressed(Zeros),
             RandomOne + Zeros),
        Case("ZerosThenIncompressibleChunkAreDecoded", ChunkBytes().Compressed(Zeros).Compressed(RandomOne),
             Zeros + RandomOne),
        Case("StreamCutAtChunkBorderYieldsEarlierChunks", ChunkBytes().Stored(Plain).Compressed(Squeezable),
             Plain + Squeezable),
        Case("TenByteFlagsVarintEndsAfterTenthByte",
             ChunkBytes().Raw(Bytes(MaxVarintBytes, 0x80)).Varint(3).Raw("abc"), "abc"),
        Case("TenByteLengthVarintEndsAfterTenthByte",
             ChunkBytes()
                 .Varint(0)
                 .Raw({0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80})
                 .Raw("abc"),
             "abc"),
        Case("LengthIsTheLow32BitsOfTheVarint", ChunkBytes().Varint(0).Varint((1ull << 32) + 3).Raw("abc"),
             "abc"),
        Case("SmallerSizePrefixStillYieldsAllData", ChunkBytes().Stored(Plain).Compressed(Squeezable),
             Plain + Squeezable, FailureKind::None, {}, 3),
        Case("LargerSizePrefixYieldsOnlyTheData", ChunkBytes().Stored(Plain), Plain, FailureKind::None, {},
             1 << 20),
        Case("NegativeSizePrefixIsOnlyAHint", ChunkBytes().Stored(Plain), Plain, FailureKind::None, {}, -7),

        Fails("MultiPassChunkIsRefused", ChunkBytes().Stored(Plain).Compressed(Squeezable, 5), Plain,
              FailureKind::NotSupported, MultiPassText),
        Fails("EmptyMultiPassChunkIsRefused", ChunkBytes().Varint(5).Varint(0).Varint(0), "",
              FailureKind::NotSupported, MultiPassText),
        Fails("CutInsideFlagsFails", ChunkBytes().Stored(Plain).Raw({0x80}), Plain, EndOfStream,
              UnexpectedEndText),
        Fails("CutBeforeUnpackedLengthFails", ChunkBytes().Stored(Plain).Varint(0), Plain, EndOfStream,
              UnexpectedEndText),
        Fails("CutInsideUnpackedLengthFails", ChunkBytes().Varint(0).Raw({0xFF}), "", EndOfStream,
              UnexpectedEndText),
        Fails("CutBeforeCompressedLengthFails", ChunkBytes().Varint(1).Varint(10), "", EndOfStream,
              UnexpectedEndText),
        Fails("CutInsideStoredPayloadFails", ChunkBytes().Stored(Plain).Varint(0).Varint(10).Raw("short"),
              Plain, EndOfStream, UnexpectedEndText),
        Fails("CutInsideCompressedPayloadFails",
              ChunkBytes().Varint(1).Varint(Squeezable.size()).Varint(blockLength).Raw(cutBlock), "",
              EndOfStream, UnexpectedEndText),
        Fails("MalformedBlockLongerThanItsUnpackedLengthIsRefused",
              ChunkBytes().Varint(1).Varint(3).Varint(4).Raw("abcd"), "", Invalid, CorruptedBlockText),
        Fails("CutInsideBlockLongerThanItsUnpackedLengthFails",
              ChunkBytes()
                  .Varint(1)
                  .Varint(RandomOne.size())
                  .Varint(Lz4Block(ToBytes(RandomOne)).size())
                  .Raw(RandomOne),
              "", EndOfStream, UnexpectedEndText),
        Fails("NegativeUnpackedLengthOfCompressedChunkIsRefused",
              ChunkBytes().Varint(1).Varint(0xFFFFFFFF).Varint(3).Raw("abc"), "", Invalid,
              NegativeLengthText),
        Fails("NegativeStoredLengthIsRefused", ChunkBytes().Varint(0).Varint(0xFFFFFFFF).Raw("abc"), "",
              Invalid, NegativeLengthText),
        Fails("NegativeCompressedLengthIsRefused",
              ChunkBytes().Varint(1).Varint(5).Varint(0xFFFFFFFF).Raw("abcde"), "", Invalid,
              NegativeLengthText),
        Fails("MalformedBlockIsRefused",
              ChunkBytes().Stored(Plain).Varint(1).Varint(20).Varint(5).Raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
              Plain, Invalid, CorruptedBlockText),
        Fails("BlockShortOfTheUnpackedLengthIsRefused",
              ChunkBytes().Varint(1).Varint(Squeezable.size() + 1).Varint(blockLength).Raw(block), "",
              Invalid, CorruptedBlockText),
        Fails("BlockOverTheUnpackedLengthIsRefused",
              ChunkBytes().Varint(1).Varint(Squeezable.size() - 1).Varint(blockLength).Raw(block), "",
              Invalid, CorruptedBlockText),
        Fails("BlockWithTrailingByteIsRefused",
              ChunkBytes().Varint(1).Varint(Squeezable.size()).Varint(blockLength + 1).Raw(blockAndOne), "",
              Invalid, CorruptedBlockText),
        Fails("UnpackedLengthBeyondLz4RatioIsRefused",
              ChunkBytes().Varint(1).Varint(MaxUnpackedLength(3) + 1).Varint(3).Raw({0, 0, 0}), "", Invalid,
              CorruptedBlockText),
        Fails("HugeUnpackedLengthOfTinyBlockIsRefused",
              ChunkBytes().Varint(1).Varint(0x7FFFFFFF).Varint(8).Raw(Bytes(8, 0)), "", Invalid,
              CorruptedBlockText),
    };
}

class ChunkStream : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkStream, DecompressGivesTheExpectedOutcome) {
    const ChunkCase& chunkCase = GetParam();
    platform::engine::MemoryStream input = StreamOf(chunkCase.Packed);
    platform::engine::MemoryStream output;
    const Outcome outcome = Capture([&](Bytes& unpacked) {
        try {
            Decompress(input, output);
        } catch (...) {
            // Chunks decoded before the failure are already in the output. They are taken here and
            // the exception is thrown on, so that Capture can still sort it by kind.
            unpacked = ContentOf(output);
            throw;
        }
        unpacked = ContentOf(output);
        // On success the position is left at the end of the data, so a caller that wants to read
        // the output must rewind it first.
        EXPECT_EQ(output.Position(), output.Length());
    });

    EXPECT_EQ(outcome, chunkCase.Expected);
    // A failure leaves the packed bytes for the caller; a success consumes them.
    const std::size_t inputLeft = outcome.Kind == FailureKind::None ? 0 : chunkCase.Packed.size();
    // An input length of zero after success means the stream was emptied, not just read to its
    // end.
    EXPECT_EQ(input.Length(), inputLeft);
}

TEST_P(ChunkStream, ChunkReaderAgreesForEveryReadSize) {
    const ChunkCase& chunkCase = GetParam();
    // ChunkReader starts at the first chunk, so the size prefix has to be cut off. It never sees
    // the prefix, which is why cases with a wrong one must give the same result.
    const std::span<const std::uint8_t> stream = std::span(chunkCase.Packed).subspan(SizePrefixLength);
    // One byte at a time stops at every position, 3 falls out of step with the chunks, and 65536
    // is more than any case unpacks to; the largest gives 8192 bytes.
    for (const std::size_t readSize :
         {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{1} << 16}) {
        SCOPED_TRACE("read size " + std::to_string(readSize));
        ChunkReader reader(stream);
        const Outcome outcome = Capture([&](Bytes& unpacked) {
            Bytes buffer(readSize);
            // Zero means the end of the stream. A read may return less than was asked for, so only
            // the counted part of the buffer is appended.
            while (const std::size_t count = reader.Read(buffer)) {
                unpacked.insert(unpacked.end(), buffer.begin(), buffer.begin() + count);
            }
            EXPECT_EQ(reader.Read(buffer), 0u) << "the end of the stream stays the end";
        });
        // A read that fails may have delivered part of its request uncounted; single-byte reads
        // see exactly the bytes before the failing chunk.
        if (readSize == 1 || outcome.Kind == FailureKind::None) {
            EXPECT_EQ(outcome, chunkCase.Expected);
        } else {
            EXPECT_EQ(outcome.Kind, chunkCase.Expected.Kind);
            EXPECT_EQ(outcome.Text, chunkCase.Expected.Text);
        }
    }
}

TEST_P(ChunkStream, ReadToEndAfterAPartialReadAgrees) {
    const ChunkCase& chunkCase = GetParam();
    ChunkReader reader(std::span(chunkCase.Packed).subspan(SizePrefixLength));
    platform::engine::MemoryStream output;
    const Outcome outcome = Capture([&](Bytes& unpacked) {
        // Five bytes usually end inside a chunk, so ReadToEnd has to start with the rest of it:
        // "stored bytes" gives "store" here and seven more bytes below. If the data is shorter, as
        // with "abc", the count says so.
        std::uint8_t head[5];
        const std::size_t count = reader.Read(head);
        output.Write(std::span(head, count));
        try {
            reader.ReadToEnd(output);
        } catch (...) {
            // Holds both the head and what ReadToEnd wrote before it failed, which together must
            // equal the bytes before the bad chunk.
            unpacked = ContentOf(output);
            throw;
        }
        unpacked = ContentOf(output);
    });
    // Five bytes may come from the failing read itself only when no chunk precedes the failure.
    if (outcome.Kind == FailureKind::None || chunkCase.Expected.Unpacked.size() >= 5) {
        EXPECT_EQ(outcome, chunkCase.Expected);
    } else {
        EXPECT_EQ(outcome.Kind, chunkCase.Expected.Kind);
    }
}

TEST_P(ChunkStream, ADigestingReaderAgreesAndDigestsExactlyTheChunksItRead) {
    const ChunkCase& chunkCase = GetParam();
    const std::span<const std::uint8_t> stream = std::span(chunkCase.Packed).subspan(SizePrefixLength);
    for (const std::size_t readSize : {std::size_t{1}, std::size_t{1} << 16}) {
        SCOPED_TRACE("read size " + std::to_string(readSize));
        // Declared before the reader, which feeds it while reading, so it is still there when the
        // reader is destroyed.
        StagedDigest digest;
        ChunkReader reader(stream, digest);
        const Outcome outcome = Capture([&](Bytes& unpacked) {
            Bytes buffer(readSize);
            while (const std::size_t count = reader.Read(buffer)) {
                unpacked.insert(unpacked.end(), buffer.begin(), buffer.begin() + count);
            }
        });
        if (readSize == 1 || outcome.Kind == FailureKind::None) {
            EXPECT_EQ(outcome, chunkCase.Expected);
        } else {
            EXPECT_EQ(outcome.Kind, chunkCase.Expected.Kind);
        }
        // After a failure the digest is not compared, since the stream was not read to its end.
        if (outcome.Kind == FailureKind::None) {
            // Counts packed bytes, not unpacked ones. Chunks that unpack to nothing are included,
            // or the count would fall short of the stream.
            EXPECT_EQ(reader.Consumed(), stream.size());
            // The digest covers the packed chunks without the size prefix, and must not depend on
            // the read size.
            EXPECT_EQ(digest.Finish(), ComputeMd5(stream));
        }
    }
}

TEST_P(ChunkStream, SkipDecodesTheRestAndCountsIt) {
    const ChunkCase& chunkCase = GetParam();
    ChunkReader reader(std::span(chunkCase.Packed).subspan(SizePrefixLength));
    const Outcome outcome = Capture([&](Bytes& unpacked) {
        std::uint8_t head[1];
        const std::size_t count = reader.Read(head);
        unpacked.assign(head, head + count);
        // Skip returns only a count, so the vector is grown by that many zero bytes to carry the
        // total out through Capture. Its content means nothing, which is why only the size is
        // compared below.
        unpacked.resize(count + reader.Skip());
    });
    // Skipping must meet the same failures as reading, so a damaged chunk cannot pass unnoticed
    // because its data was not wanted.
    EXPECT_EQ(outcome.Kind, chunkCase.Expected.Kind);
    EXPECT_EQ(outcome.Text, chunkCase.Expected.Text);
    if (outcome.Kind == FailureKind::None) {
        EXPECT_EQ(outcome.Unpacked.size(), chunkCase.Expected.Unpacked.size());
    }
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ChunkStream, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace game::packages
