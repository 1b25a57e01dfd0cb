/*
 * Exercises a byte buffer in which reads and writes share one position and move it forward. The
 * cases cover what happens to length, position and capacity when the stream is emptied,
 * overwritten in the middle, handed a whole vector, and released.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine/MemoryStream.h"

using platform::engine::MemoryStream;
using Bytes = std::vector<std::uint8_t>;

namespace {
Bytes Contents(const MemoryStream& stream) { return Bytes(stream.Data().begin(), stream.Data().end()); }
}  // namespace

TEST(MemoryStream, EmptyingKeepsTheStorageForTheNextPackage) {
    MemoryStream stream;
    stream.Write(Bytes{1, 2, 3, 4, 5});
    const auto capacity = stream.Capacity();
    // Shortening also pulls the position back, from 5 to 0, so the next write lands at the start.
    stream.SetLength(0);
    EXPECT_EQ(stream.Position(), 0u);
    EXPECT_EQ(stream.Capacity(), capacity);
    stream.Write(Bytes{9});
    EXPECT_EQ(Contents(stream), Bytes{9});
}

TEST(MemoryStream, WritesAtThePositionGrowTheLengthAndKeepEarlierBytes) {
    MemoryStream stream;
    stream.Write(std::span<const std::uint8_t>(Bytes{1, 2, 3}));
    stream.SetPosition(1);
    // Four bytes from position 1 replace the 2 and the 3, then extend the length from 3 to 1 + 4 =
    // 5.
    stream.Write(std::span<const std::uint8_t>(Bytes{7, 8, 9, 10}));
    EXPECT_EQ(Contents(stream), (Bytes{1, 7, 8, 9, 10}));
    stream.SetPosition(0);
    std::uint8_t read[8] = {};
    EXPECT_EQ(stream.Read(read), 5u);
    EXPECT_EQ(stream.Read(read), 0u) << "at the end";
    // The length is 5 here, so 6 lies beyond the end.
    EXPECT_THROW(stream.SetPosition(6), std::out_of_range);
    stream.SetLength(7);
    EXPECT_EQ(Contents(stream), (Bytes{1, 7, 8, 9, 10, 0, 0})) << "growing the length fills zeros";
}

TEST(MemoryStream, AnEmptyStreamTakesOverAMovedBufferAndGrowsPastIt) {
    MemoryStream stream;
    Bytes file(1000, 0xAB);
    stream.Write(std::move(file));
    EXPECT_EQ(stream.Length(), 1000u);
    EXPECT_EQ(stream.Position(), 1000u);
    stream.Write(std::span<const std::uint8_t>(Bytes{1}));
    EXPECT_EQ(stream.Length(), 1001u);
    // Index 999 is the last byte of the moved buffer and 1000 the first one written after it.
    EXPECT_EQ(stream.Data()[999], 0xAB);
    EXPECT_EQ(stream.Data()[1000], 1);
    stream.Release();
    EXPECT_EQ(stream.Capacity(), 0u);
}
