// A package's encoded sibling: it decodes back to the package exact to the byte however the body
// is cut into pieces, the stock zstd tool reads it, it is written only when it saves enough, and
// the decoder refuses what is no one frame of at most the cap, handing out nothing past a bound.
#include <gtest/gtest.h>

#include <zstd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "packages/EncodedBodyDecoder.h"
#include "packages/EncodedSibling.h"
#include "tests/engine/TestEngine.h"

namespace game::packages {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t Cap = std::uint64_t{4} << 20;

// Bytes that compress about as a packed package does: a small vocabulary of words at random.
Bytes Compressible(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes data;
    while (data.size() < size) data.push_back(static_cast<std::uint8_t>('a' + random() % 24));
    return data;
}

Bytes Random(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    return data;
}

// A frame without its content size, as a server that encodes on the fly sends.
Bytes FrameOfUnknownSize(const Bytes& content) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    Bytes frame(ZSTD_compressBound(content.size()));
    const std::size_t length =
        ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size());
    ZSTD_freeCCtx(context);
    frame.resize(length);
    return frame;
}

// Everything the decoder hands out, fed `piece` bytes at a time; rethrows its failure after
// recording what came out before it.
Bytes DecodeInPieces(const Bytes& body, std::size_t piece, std::uint64_t cap,
                     Bytes* beforeFailure = nullptr) {
    EncodedBodyDecoder decoder(cap);
    Bytes out;
    try {
        for (std::size_t at = 0; at < body.size(); at += piece) {
            const auto length = std::min(piece, body.size() - at);
            decoder.Decode(std::span(body).subspan(at, length), [&](std::span<const std::uint8_t> bytes) {
                out.insert(out.end(), bytes.begin(), bytes.end());
            });
        }
    } catch (...) {
        if (beforeFailure) *beforeFailure = out;
        throw;
    }
    EXPECT_TRUE(decoder.Complete());
    return out;
}

TEST(EncodedSibling, DecodesBackToThePackageInAnyPiecesAndTheStockToolAgrees) {
    const Bytes package = Compressible(1'500'000, 1);
    const auto sibling = EncodeSibling(package);
    ASSERT_TRUE(sibling);
    EXPECT_LT(sibling->size(), package.size() * 9 / 10);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{16'384}, sibling->size()}) {
        SCOPED_TRACE(piece);
        if (piece == 1) {
            // A byte at a time still announces the length as soon as the frame's header is in.
            EncodedBodyDecoder decoder(Cap);
            for (std::size_t at = 0; at < 32 && !decoder.AnnouncedLength(); ++at)
                decoder.Decode(std::span(*sibling).subspan(at, 1), [](auto) {});
            EXPECT_EQ(decoder.AnnouncedLength(), package.size());
        }
        EXPECT_EQ(DecodeInPieces(*sibling, piece, Cap), package);
    }

    testing_support::TemporaryFolder folder;
    const auto encoded = folder.Path() / "package.bytes.zst";
    std::ofstream(encoded, std::ios::binary)
        .write(reinterpret_cast<const char*>(sibling->data()), static_cast<std::streamsize>(sibling->size()));
    const auto decoded = folder.Path() / "package.bytes";
    ASSERT_EQ(std::system(("zstd -q -d '" + encoded.string() + "' -o '" + decoded.string() + "'").c_str()),
              0);
    std::ifstream file(decoded, std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()), package);
}

TEST(EncodedSibling, IsWrittenOnlyWhenItSavesATenth) {
    EXPECT_FALSE(EncodeSibling(Random(200'000, 2))) << "random bytes do not compress";
    // A tenth of the bytes compressible, the rest random: the saving stays under a tenth.
    Bytes mostlyRandom = Random(180'000, 3);
    const Bytes words = Compressible(20'000, 4);
    mostlyRandom.insert(mostlyRandom.end(), words.begin(), words.end());
    EXPECT_FALSE(EncodeSibling(mostlyRandom));
    EXPECT_TRUE(EncodeSibling(Compressible(200'000, 5)));
}

struct RefusedBody {
    const char* Name;
    Bytes Body;
    bool Overflow;
    // What may come out before the refusal, at most.
    std::uint64_t MostHandedOut;
};

TEST(EncodedSibling, TheDecoderRefusesWhatIsNotOneFrameWithinTheCap) {
    const Bytes package = Compressible(300'000, 6);
    const Bytes sibling = *EncodeSibling(package);
    Bytes damaged = sibling;
    damaged[damaged.size() / 2] ^= 0x5a;
    Bytes trailing = sibling;
    trailing.push_back(0);
    Bytes twoFrames = sibling;
    twoFrames.insert(twoFrames.end(), sibling.begin(), sibling.end());
    const Bytes zeros(Cap + 1, 0);
    const Bytes plain = Compressible(1000, 7);
    const std::vector<RefusedBody> cases = {
        {"a bomb that announces more than the cap", *EncodeSibling(zeros), true, 0},
        {"a bomb of unknown size", FrameOfUnknownSize(zeros), true, Cap},
        {"a damaged frame", damaged, false, package.size()},
        {"a byte after the frame", trailing, false, package.size()},
        {"a second frame", twoFrames, false, package.size()},
        {"plain bytes, no frame", plain, false, 0},
    };
    for (const RefusedBody& each : cases) {
        SCOPED_TRACE(each.Name);
        for (const std::size_t piece : {std::size_t{1000}, each.Body.size()}) {
            Bytes handedOut;
            try {
                DecodeInPieces(each.Body, piece, Cap, &handedOut);
                ADD_FAILURE() << "decoded";
            } catch (const EncodedBodyOverflow&) {
                EXPECT_TRUE(each.Overflow);
            } catch (const EncodedBodyError&) {
                EXPECT_FALSE(each.Overflow);
            }
            EXPECT_LE(handedOut.size(), each.MostHandedOut);
        }
    }
}

}  // namespace
}  // namespace game::packages
