// Chunks decoded on several threads: the same images, digest and failures as one chunk at a time,
// and the copies a decode still reads kept from reuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "packages/ChunkDecodePool.h"
#include "packages/PackageErrors.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"
#include "packages/PackageWriter.h"
#include "packages/StagedDigest.h"
#include "tests/packages/ChunkBytes.h"

namespace game::packages {
namespace {

using namespace fixtures;

const std::string Squeezable = std::string(3000, 'q') + " and the end of a chunk";

// A compressed chunk whose block decodes to fewer bytes than its header promises, though not so
// few that the header alone gives it away: only its decode fails.
ChunkBytes& BadBlock(ChunkBytes& chunks) {
    const Bytes block = Lz4Block(ToBytes(std::string(2000, 'q')));
    return chunks.Varint(1).Varint(Squeezable.size()).Varint(block.size()).Raw(block);
}

// A code package whose module image is `good` chunks of Squeezable, then what `tail` appends.
Bytes ModuleOfChunks(int good, const std::function<void(ChunkBytes&)>& tail, std::int32_t extra = 0) {
    ChunkBytes chunks;
    chunks.Stored(std::string_view("\0\0\0\0", 4));
    for (int i = 0; i < good; ++i) chunks.Compressed(Squeezable);
    tail(chunks);
    Bytes packed = Container(0, chunks);
    // The module length, in the stored first chunk.
    const auto length = static_cast<std::uint32_t>(Squeezable.size() * (good + 1) + extra);
    for (int i = 0; i < 4; ++i) packed[4 + 2 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return packed;
}

// The module image is unpacked into `room`, sized to it.
ModuleImageRoom RoomIn(Bytes& room) {
    return [&room](std::size_t length) {
        room.resize(length);
        return std::span<std::uint8_t>(room);
    };
}

std::string FailureOf(const Bytes& packed, PackedDigest digest) {
    Bytes room;
    try {
        UnpackCodePackage(packed, RoomIn(room), digest);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

TEST(ParallelDecode, TheEarliestFailingChunkGivesTheFailure) {
    const std::string corrupted = CorruptedBlockText;
    const std::string truncated = EndOfStreamError().what();
    struct FailureCase {
        const char* Name;
        Bytes Packed;
        std::string Text;
    };
    const FailureCase cases[] = {
        {"a bad block among good ones",
         ModuleOfChunks(40, [](ChunkBytes& c) { BadBlock(c).Compressed(Squeezable).Compressed(Squeezable); }),
         corrupted},
        {"a bad block, then a header cut short",
         ModuleOfChunks(40,
                        [](ChunkBytes& c) {
                            BadBlock(c).Compressed(Squeezable).Raw({1, 0x80});
                        }),
         corrupted},
        {"a bad block, then the stream ends inside the module image",
         ModuleOfChunks(
             40, [](ChunkBytes& c) { BadBlock(c); }, 100000),
         corrupted},
        {"a bad block, then a multi-pass chunk",
         ModuleOfChunks(40, [](ChunkBytes& c) { BadBlock(c).Varint(5).Varint(3).Varint(3).Raw("abc"); }),
         corrupted},
        {"good chunks, then a header cut short",
         ModuleOfChunks(40,
                        [](ChunkBytes& c) {
                            c.Compressed(Squeezable).Raw({1, 0x80});
                        }),
         truncated},
    };
    for (const FailureCase& failureCase : cases) {
        SCOPED_TRACE(failureCase.Name);
        for (const PackedDigest digest : {PackedDigest::Compute, PackedDigest::Skip}) {
            EXPECT_EQ(FailureOf(failureCase.Packed, digest), failureCase.Text);
        }
    }
}

// `length` bytes of `spread` values, from `seed`: a module image that compresses a little.
Bytes NoisyModule(unsigned seed, std::size_t length, unsigned spread) {
    std::mt19937 random(seed);
    Bytes module(length);
    for (auto& byte : module) byte = static_cast<std::uint8_t>(random() % spread);
    return module;
}

// A code package of `module` and the symbol image "sym", in chunks of `block` bytes.
Bytes PackedWithSymbols(const Bytes& module, std::size_t block) {
    ChunkBytes layout;
    layout.Int32(static_cast<std::int32_t>(module.size())).Raw(module).Int32(3).Raw("sym");
    return PackContainer(layout.Get(), {block, Lz4Encoder::Fast, {}});
}

TEST(ParallelDecode, ManySmallChunksGiveTheImagesAndTheDigestOfOneAtATime) {
    const Bytes module = NoisyModule(7, 3 << 20, 5);
    for (const std::size_t block : {std::size_t{1024}, std::size_t{65536}}) {
        SCOPED_TRACE("block size " + std::to_string(block));
        const Bytes packed = PackedWithSymbols(module, block);
        Bytes room;
        const UnpackedCodePackage unpacked = UnpackCodePackage(packed, RoomIn(room), PackedDigest::Compute);
        EXPECT_EQ(room, module);
        EXPECT_EQ(Bytes(unpacked.SymbolImage().begin(), unpacked.SymbolImage().end()), ToBytes("sym"));
        EXPECT_EQ(unpacked.Digest, ComputeMd5(packed));
    }
}

// The parts told decoded are what lets the launcher drop its memory file's pages behind the
// decode: each must already hold its final bytes, lie inside the room, and never be written again.
TEST(ParallelDecode, EachPartToldDecodedHoldsItsFinalBytesAndThePartsCoverTheModuleButItsEnds) {
    const Bytes module = NoisyModule(11, 2 << 20, 7);
    constexpr std::size_t block = 65536;
    const Bytes packed = PackedWithSymbols(module, block);
    for (const PackedDigest digest : {PackedDigest::Compute, PackedDigest::Skip}) {
        SCOPED_TRACE(digest == PackedDigest::Compute ? "digesting" : "not digesting");
        Bytes room;
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> told;  // offset, length
        std::size_t wrongBytes = 0;
        const UnpackedCodePackage unpacked =
            UnpackCodePackage(packed, RoomIn(room), digest, {}, [&](std::span<const std::uint8_t> part) {
                const auto offset = static_cast<std::size_t>(part.data() - room.data());
                std::lock_guard lock(mutex);
                told.emplace_back(offset, part.size());
                if (offset + part.size() > module.size() ||
                    !std::equal(part.begin(), part.end(),
                                module.begin() + static_cast<std::ptrdiff_t>(offset)))
                    ++wrongBytes;
            });
        EXPECT_EQ(room, module);
        EXPECT_EQ(wrongBytes, 0u) << "a part was told before its bytes were decoded";
        std::ranges::sort(told);
        std::size_t covered = 0;
        for (std::size_t i = 0; i < told.size(); ++i) {
            if (i > 0) {
                EXPECT_LE(told[i - 1].first + told[i - 1].second, told[i].first) << "parts overlap";
            }
            covered += told[i].second;
        }
        // Only the chunks at the module's two ends are not whole inside it.
        EXPECT_GE(covered, module.size() - 2 * block);
    }
}

TEST(ChunkDecodePool, EveryCountOfThreadsDecodesAllAndRunsEachDoneOnce) {
    const Bytes block = Lz4Block(ToBytes(Squeezable));
    for (const unsigned workers : {0u, 1u, 3u}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        std::vector<Bytes> targets(64, Bytes(Squeezable.size()));
        std::atomic<int> done = 0;
        {
            ChunkDecodePool pool(workers);
            for (auto& target : targets) {
                const Chunk chunk{CompressedChunkFlag, 0, Squeezable.size(), block};
                pool.Decode(chunk, target, [&] { ++done; });
            }
            pool.Wait();
            EXPECT_EQ(done.load(), 64);
        }
        for (const auto& target : targets) EXPECT_EQ(target, ToBytes(Squeezable));
    }
}

TEST(ChunkDecodePool, TheFirstChunkIsDecodedOnTheCallersThreadTheRestOnThePools) {
    const Bytes block = Lz4Block(ToBytes(Squeezable));
    const Chunk chunk{CompressedChunkFlag, 0, Squeezable.size(), block};
    std::vector<Bytes> targets(8, Bytes(Squeezable.size()));
    std::vector<std::thread::id> decodedOn(targets.size());
    ChunkDecodePool pool(2);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        pool.Decode(chunk, targets[i], [&decodedOn, i] { decodedOn[i] = std::this_thread::get_id(); });
        // A package of one chunk ends here, having started no thread.
        if (i == 0) {
            EXPECT_EQ(decodedOn[0], std::this_thread::get_id());
        }
    }
    pool.Wait();
    for (std::size_t i = 1; i < targets.size(); ++i) EXPECT_NE(decodedOn[i], std::this_thread::get_id()) << i;
    for (const auto& target : targets) EXPECT_EQ(target, ToBytes(Squeezable));
}

TEST(StagedDigest, AHeldCopyIsNotReusedUntilItIsReleased) {
    StagedDigest digest;
    digest.Stage(1)[0] = 'h';
    digest.Digest();
    const std::size_t ticket = digest.Hold();
    for (std::size_t i = 1; i < StagedDigest::RingSlots; ++i) {
        digest.Stage(1)[0] = 'x';
        digest.Digest();
    }
    std::atomic<bool> released = false;
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        released = true;
        digest.Release(ticket);
    });
    // The next room is the held copy's slot: it comes only once the copy is let go.
    const auto room = digest.Stage(1);
    EXPECT_TRUE(released.load());
    room[0] = 'y';
    digest.Digest();
    releaser.join();
    EXPECT_EQ(digest.Finish(),
              ComputeMd5(ToBytes("h" + std::string(StagedDigest::RingSlots - 1, 'x') + "y")));
}

}  // namespace
}  // namespace game::packages
