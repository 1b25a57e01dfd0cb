/*
 * Checks the MD5 helpers from the bottom up: single hex digits, then byte strings as hex, then
 * whole digests against published vectors and over random data. The last test covers hashing a
 * buffer while it is still being filled. There an accumulator that may already hold a prefix is
 * moved into an ArrivingDigest, told of each growth of the buffer, then taken back and continued.
 * The result must equal one ComputeMd5 over the same bytes.
 */
#include "packages/Md5Digest.h"

#include <gtest/gtest.h>

#include "packages/ArrivingDigest.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "tests/packages/ChunkBytes.h"

namespace game::packages {
namespace {

using fixtures::Bytes;
using fixtures::ToBytes;

TEST(Md5Digest, BytesBecomeTwoLowerCaseDigitsEach) {
    EXPECT_EQ(ToHex(Bytes{0x00, 0x0F, 0xA0, 0xFF}), "000fa0ff");
    EXPECT_EQ(ToHex(Bytes{}), "");
}

TEST(Md5Digest, HexValuesAreDigitsThenLowerCaseLetters) {
    std::string digits;
    for (int value = 0; value < 16; ++value) digits += GetHexValue(value);
    EXPECT_EQ(digits, "0123456789abcdef");
    EXPECT_THROW(GetHexValue(-1), std::out_of_range);
    EXPECT_THROW(GetHexValue(16), std::out_of_range);
}

TEST(Md5Digest, RfcTestSuiteGivesItsDigests) {
    // The last two messages need a second 64-byte block: 62 characters leave no room for the
    // padding, and 80 overrun the first block outright.
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, digest] : suite)
        EXPECT_EQ(Md5Hex(ToBytes(message)), digest) << '"' << message << '"';
}

TEST(Md5Digest, DigestTextIsAlways32LowerCaseHexDigits) {
    std::mt19937 random(42);
    // MD5 appends at least 9 bytes (a marker and an 8-byte length), so 55 bytes just fill one
    // block, while 56 spill into a second.
    for (const std::size_t size : {1u, 55u, 56u, 64u, 1000u, 1u << 20}) {
        Bytes data(size);
        std::generate(data.begin(), data.end(), [&] { return static_cast<std::uint8_t>(random()); });
        const std::string text = Md5Hex(data);
        EXPECT_EQ(text.size(), 32u);
        // isxdigit accepts both cases, so upper case has to be ruled out separately.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(c) && !std::isupper(c);
        })) << text;
    }
}

// Bytes arriving into one buffer in pieces of every size, hashed from where the caller's digest left
// off (on the caller's thread up to InlineBytes, on the digest's own past them), and the digest
// handed back to go on with.
TEST(ArrivingDigest, GivesTheDigestOfEveryByteThatArrivedAndCanBeGoneOnWith) {
    std::mt19937 random(7);
    // Both lengths must be at least 12345, the larger `before`, or the prefix copy below would
    // read past the end of data.
    for (const std::size_t length : {ArrivingDigest::InlineBytes / 2, std::size_t{3} << 20}) {
        Bytes data(length);
        std::generate(data.begin(), data.end(), [&] { return static_cast<std::uint8_t>(random()); });
        for (const std::size_t piece : {std::size_t{1000}, std::size_t{16384}, length}) {
            for (const std::size_t before : {std::size_t{0}, std::size_t{12345}}) {
                SCOPED_TRACE(std::to_string(length) + " bytes in pieces of " + std::to_string(piece) +
                             " after " + std::to_string(before));
                Bytes storage;
                // Room for everything up front keeps the inserts from reallocating, which would
                // move bytes that the digest's thread may still be reading.
                storage.reserve(data.size() + 10);
                storage.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(before));
                Md5Accumulator md5;
                md5.Add(storage);
                ArrivingDigest arriving(std::move(md5), storage.size());
                for (std::size_t at = before; at < data.size(); at += piece) {
                    // The last piece is cut to what remains: 3 MiB in pieces of 1000 from offset 0
                    // ends with one of 728.
                    const auto next = std::span(data).subspan(at, std::min(piece, data.size() - at));
                    storage.insert(storage.end(), next.begin(), next.end());
                    // Arrived is given the whole buffer so far, prefix included, not just the new
                    // piece.
                    arriving.Arrived(storage);
                }
                Md5Accumulator back = arriving.Take();
                // The tail is added only to the returned accumulator, which shows that its state
                // can still be extended.
                const Bytes tail{1, 2, 3};
                back.Add(tail);
                Bytes whole = data;
                whole.insert(whole.end(), tail.begin(), tail.end());
                EXPECT_EQ(back.Finish(), ComputeMd5(whole));
            }
        }
    }
}

}  // namespace
}  // namespace game::packages
