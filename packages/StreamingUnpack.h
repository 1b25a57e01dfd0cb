// StreamingUnpack: a code package unpacked while its packed bytes are still arriving, so that
// little is left to decode once the last byte is in.
//
// The owner hands over the bytes that have arrived so far (Arrived): always the same storage,
// grown at its end. Each chunk that has arrived whole is decoded at once: on a ChunkDecodePool
// straight into the module image's room (or the symbol image's buffer) where it lies inside that
// image, and on the calling thread where it spans a length field or the border between two parts.
// Nothing here checks a digest: the bytes are a download's, verified once they are whole, and
// the images are taken (Finish) only then.
//
// It follows only a package that unpacks as UnpackCodePackage accepts it, within a budget: never
// more unpacked bytes than the size prefix announces, nor more than BudgetRatio times the packed
// length the server announced, nor more than the owner's cap. A chunk that does not parse or decode, a length
// past the budget, storage that moved, or a room that cannot be made ends the following for good, silently;
// the owner then unpacks the verified bytes as before, which meets and reports the same failure, or succeeds.
// So what is decoded here decides nothing, and a hostile server can make the device unpack no more than the
// budget before its bytes are refused.
//
// One owner calls it, from one thread. The storage handed to Arrived and the room must stay where
// they are until Finish has returned or the unpack is destroyed, since the pool's threads read the
// one and write the other; destroying it waits for the chunks in hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "packages/ChunkDecodePool.h"
#include "packages/ChunkParser.h"
#include "packages/PackageFormat.h"
#include "packages/PackageReader.h"

namespace game::packages {

class StreamingUnpack {
public:
    // `announcedLength`: the packed length the server announced; the owner never hands over more.
    // `unpackedCap`: the most unpacked bytes it may make, whatever the package announces.
    StreamingUnpack(ModuleImageRoom moduleRoom, std::uint64_t announcedLength, std::uint64_t unpackedCap);
    ~StreamingUnpack();
    StreamingUnpack(const StreamingUnpack&) = delete;
    StreamingUnpack& operator=(const StreamingUnpack&) = delete;

    // `packed` is every byte that has arrived so far. Never throws: a failure ends the following.
    void Arrived(std::span<const std::uint8_t> packed) noexcept;
    // Whether it still follows the package (nothing has ended it).
    bool Following() const noexcept { return _following; }
    // After the last byte: `packed` is the whole package. Waits for the chunks in hand. When every
    // chunk has decoded, the stream ends right after one, and both images are whole, returns the
    // symbol image (the module image being in its room); otherwise none. Once.
    std::optional<UnpackedCodePackage> Finish(std::span<const std::uint8_t> packed) noexcept;

    // Code packs at 2 to 3 to 1 (the bench's 64 MB module at 2.2); a package that packs tighter is
    // unpacked once it is verified.
    static constexpr std::uint64_t BudgetRatio = 8;

private:
    // Decodes one chunk that lies at `_unpacked` in the unpacked data.
    void Place(const Chunk& chunk);
    // Puts unpacked bytes that start at `_unpacked` where they belong: the length fields, the
    // images, or nowhere past the symbol image.
    void Scatter(std::span<const std::uint8_t> bytes);
    // The length in a completed length field; ends the following when it is past the budget.
    std::size_t TakeLength(std::uint64_t fieldEnd);
    // Where [_unpacked, _unpacked + length) lies whole inside an image, the image's bytes there.
    std::optional<std::span<std::uint8_t>> InsideAnImage(std::size_t length) noexcept;
    std::span<std::uint8_t> Scratch(std::size_t length);

    ModuleImageRoom _moduleRoom;
    std::uint64_t _announcedLength;
    std::uint64_t _unpackedCap;
    bool _following = true;
    const std::uint8_t* _storage = nullptr;
    // Bytes of the packed stream parsed so far, size prefix included.
    std::size_t _parsed = 0;
    // How much unpacked data the chunks parsed so far make, and the most it may make.
    std::uint64_t _unpacked = 0;
    std::uint64_t _budget = 0;
    std::uint8_t _field[ImageLengthLength] = {};
    std::optional<std::size_t> _moduleLength;
    std::optional<std::size_t> _symbolLength;
    std::span<std::uint8_t> _moduleImage;
    std::unique_ptr<std::uint8_t[]> _symbolBytes;
    std::unique_ptr<std::uint8_t[]> _scratch;
    std::size_t _scratchCapacity = 0;
    // Declared last: destroyed first, so every chunk in hand is done before the buffers go.
    ChunkDecodePool _pool;
};

}  // namespace game::packages
