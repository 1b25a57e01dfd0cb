// Package patches over libzstd: the reference is the frame's raw-content prefix, long-distance
// matching finds the reference's unchanged runs, and the frame is decoded in one shot into room
// of the stated length.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader's window size
#include "packages/PackagePatch.h"

#include <zstd.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>

namespace game::packages {

namespace {

// zstd hands out contexts that need its own free call. Owning them through unique_ptr with these
// deleters releases them on every throw between creation and return.
struct CompressorDeleter {
    void operator()(ZSTD_CCtx* context) const noexcept { ZSTD_freeCCtx(context); }
};
struct DecompressorDeleter {
    void operator()(ZSTD_DCtx* context) const noexcept { ZSTD_freeDCtx(context); }
};

// Writes the low `bytes` bytes of the value, lowest first, whatever the machine's own byte order:
// 300 in 4 bytes becomes 2C 01 00 00. The caller provides the room, and `bytes` must not exceed 8.
void PutLittleEndian(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t GetLittleEndian(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    // Each byte is widened to 64 bits before the shift; an 8-byte field shifts by up to 56, which
    // an int could not hold.
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value;
}

// The smallest window that lets every byte of the target reach back over the whole reference.
int WindowLogFor(std::size_t reference, std::size_t target) {
    // At least 1, so that two empty inputs do not make `span - 1` wrap round to the largest
    // number.
    const std::uint64_t span = std::max<std::uint64_t>(std::uint64_t{reference} + target, 1);
    // bit_width(span - 1) is the logarithm rounded up: 1024 bytes give 10, 1025 give 11, and 5 MiB
    // give 23, a window of 8 MiB. The result is never below zstd's smallest window.
    const int log = std::max(ZSTD_WINDOWLOG_MIN, static_cast<int>(std::bit_width(span - 1)));
    if (log > MaxPatchWindowLog) {
        throw std::invalid_argument(
            fmt::format("a patch cannot join packages of {} and {} bytes: together above 2^{} bytes",
                        reference, target, MaxPatchWindowLog));
    }
    return log;
}

// zstd returns either a size or an error code in the same size_t, so a result may be used as a
// length only after this test.
void Check(std::size_t result, const char* what) {
    if (ZSTD_isError(result))
        throw std::runtime_error(fmt::format("{}: {}", what, ZSTD_getErrorName(result)));
}

// The compressed frame after the header, checked against it before any room is made.
std::span<const std::uint8_t> CheckedFrame(std::span<const std::uint8_t> frame, const PatchHeader& header) {
    ZSTD_frameHeader frameHeader{};
    // Zero is the only success here: a positive result means that more bytes are needed for the
    // header, and an error code is nonzero too. A skippable frame parses as well but carries no
    // content, hence the type test.
    if (ZSTD_getFrameHeader(&frameHeader, frame.data(), frame.size()) != 0 ||
        frameHeader.frameType != ZSTD_frame) {
        throw PatchError("the patch's frame header is damaged");
    }
    if (frameHeader.frameContentSize != header.TargetLength) {
        throw PatchError("the patch's frame disagrees with its header on the target's length");
    }
    if (frameHeader.windowSize > (std::uint64_t{1} << MaxPatchWindowLog)) {
        throw PatchError("the patch asks for a window above 2^31 bytes");
    }
    // Finds the frame's end from its block headers without decoding them, so truncation and
    // trailing bytes are both noticed before the target's buffer is allocated.
    const std::size_t frameLength = ZSTD_findFrameCompressedSize(frame.data(), frame.size());
    if (ZSTD_isError(frameLength)) throw PatchError("the patch is cut short");
    if (frameLength != frame.size()) throw PatchError("bytes follow the patch's frame");
    return frame;
}

// Patch bytes handed to the decoder per call, so that the digest can follow what it has made.
constexpr std::size_t DecodeStep = std::size_t{64} << 10;

// The MD5 of bytes a decoder writes front to back, computed on a thread of its own that reads only
// what Produced has said is final, while the decoder writes further on.
class ChasingDigest {
public:
    // The thread starts inside the constructor and uses the other members at once, which is why
    // `_thread` is declared last: they are all constructed before it runs.
    explicit ChasingDigest(std::span<const std::uint8_t> bytes) : _bytes(bytes), _thread([this] { Run(); }) {}
    // Covers the path where decoding throws before Finish. Destroying a joinable thread would
    // terminate the program, and the worker must be gone before the bytes it reads are.
    ~ChasingDigest() {
        Stop();
        if (_thread.joinable()) _thread.join();
    }
    ChasingDigest(const ChasingDigest&) = delete;
    ChasingDigest& operator=(const ChasingDigest&) = delete;

    // `length` is the total made so far, not an increment, and must not go down. Bytes below it
    // must not be written again, since the worker reads them without the lock.
    void Produced(std::size_t length) {
        std::lock_guard lock(_mutex);
        _produced = length;
        _changed.notify_one();
    }

    // The digest of everything produced. Rethrows a failure of the digest.
    std::array<std::uint8_t, Md5Length> Finish() {
        Stop();
        // After the join the worker is gone, so `_failure` and `_md5` are read without the lock.
        _thread.join();
        if (_failure) std::rethrow_exception(_failure);
        return _md5.Finish();
    }

private:
    void Stop() {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _changed.notify_one();
    }

    void Run() {
        std::unique_lock lock(_mutex);
        while (true) {
            _changed.wait(lock, [this] { return _produced > _hashed || _stopping; });
            // Being woken with nothing left to hash can only mean stopping. Bytes still pending
            // are hashed first: with 300 produced and 100 hashed, a stop still adds the last 200
            // before the thread returns.
            if (_produced == _hashed) return;
            const auto piece = _bytes.subspan(_hashed, _produced - _hashed);
            // Hashing runs unlocked so that Produced does not have to wait for it.
            lock.unlock();
            try {
                _md5.Add(piece);
            } catch (...) {
                // An exception leaving a thread's function would terminate the program, so it is
                // kept for Finish to rethrow on the caller's thread.
                lock.lock();
                _failure = std::current_exception();
                return;
            }
            lock.lock();
            // Advances by the piece just hashed, not to `_produced`, which may have grown while
            // the lock was released.
            _hashed += piece.size();
        }
    }

    std::span<const std::uint8_t> _bytes;
    Md5Accumulator _md5;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::size_t _produced = 0;
    std::size_t _hashed = 0;
    bool _stopping = false;
    std::exception_ptr _failure;
    std::thread _thread;
};

}  // namespace

std::vector<std::uint8_t> MakePatch(std::span<const std::uint8_t> reference,
                                    std::span<const std::uint8_t> target, int level) {
    const int windowLog = WindowLogFor(reference.size(), target.size());
    std::unique_ptr<ZSTD_CCtx, CompressorDeleter> context(ZSTD_createCCtx());
    if (!context) throw std::runtime_error("the patch encoder could not be created");
    ZSTD_CCtx* cctx = context.get();
    Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level), "patch level");
    Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, windowLog), "patch window");
    Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1), "patch long mode");
    Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1), "patch checksum");
    Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1), "patch content size");
    // The prefix is referenced, not copied, and serves only the next frame, so `reference` has to
    // stay in place until ZSTD_compress2 returns.
    Check(ZSTD_CCtx_refPrefix(cctx, reference.data(), reference.size()), "patch reference");

    // Room for the worst case lets one call encode the whole target; the resize below cuts off
    // what was not used.
    std::vector<std::uint8_t> patch(PatchHeaderLength + ZSTD_compressBound(target.size()));
    PutLittleEndian(patch.data(), PatchHeaderMagic, 4);
    PutLittleEndian(patch.data() + 4, PatchHeaderBodyLength, 4);
    const auto referenceDigest = ComputeMd5(reference);
    const auto targetDigest = ComputeMd5(target);
    // Fields by offset: magic at 0, body length at 4, reference digest at 8, target digest at 24,
    // target length at 40. ReadPatchHeader reads the same offsets, so both must change together.
    std::memcpy(patch.data() + 8, referenceDigest.data(), Md5Length);
    std::memcpy(patch.data() + 8 + Md5Length, targetDigest.data(), Md5Length);
    PutLittleEndian(patch.data() + 8 + 2 * Md5Length, target.size(), 8);

    const std::size_t frame = ZSTD_compress2(cctx, patch.data() + PatchHeaderLength,
                                             patch.size() - PatchHeaderLength, target.data(), target.size());
    Check(frame, "patch encoding");
    patch.resize(PatchHeaderLength + frame);
    return patch;
}

PatchHeader ReadPatchHeader(std::span<const std::uint8_t> patch) {
    // The size test comes first and short-circuits, so a short file is refused before its fields
    // are read.
    if (patch.size() < PatchHeaderLength || GetLittleEndian(patch.data(), 4) != PatchHeaderMagic ||
        GetLittleEndian(patch.data() + 4, 4) != PatchHeaderBodyLength) {
        throw PatchError("not a package patch: its header is missing");
    }
    PatchHeader header;
    std::memcpy(header.ReferenceDigest.data(), patch.data() + 8, Md5Length);
    std::memcpy(header.TargetDigest.data(), patch.data() + 8 + Md5Length, Md5Length);
    header.TargetLength = GetLittleEndian(patch.data() + 8 + 2 * Md5Length, 8);
    return header;
}

std::vector<std::uint8_t> ApplyPatch(std::span<const std::uint8_t> reference,
                                     std::span<const std::uint8_t> patch, std::size_t cap) {
    return ApplyPatch(reference, ComputeMd5(reference), patch, cap);
}

std::vector<std::uint8_t> ApplyPatch(std::span<const std::uint8_t> reference,
                                     const std::array<std::uint8_t, Md5Length>& referenceDigest,
                                     std::span<const std::uint8_t> patch, std::size_t cap) {
    // `Bytes` is moved out of the temporary result, not copied; the digest is computed here too
    // and dropped.
    return ApplyPatchDigesting(reference, referenceDigest, patch, cap).Bytes;
}

AppliedPatch ApplyPatchDigesting(std::span<const std::uint8_t> reference,
                                 const std::array<std::uint8_t, Md5Length>& referenceDigest,
                                 std::span<const std::uint8_t> patch, std::size_t cap) {
    const PatchHeader header = ReadPatchHeader(patch);
    // The cap and the reference are checked before the frame is looked at, and the buffer is
    // allocated only after CheckedFrame has agreed to the length.
    if (header.TargetLength > cap) {
        throw PatchError(
            fmt::format("the patch makes {} bytes, above the cap of {}", header.TargetLength, cap));
    }
    if (referenceDigest != header.ReferenceDigest) {
        throw PatchError("the patch was made from another package than " + ToHex(referenceDigest));
    }
    const auto frame = CheckedFrame(patch.subspan(PatchHeaderLength), header);
    std::unique_ptr<ZSTD_DCtx, DecompressorDeleter> context(ZSTD_createDCtx());
    if (!context) throw PatchError("the patch decoder could not be created");
    // zstd's streaming decoder refuses windows above 2^27 by default, so the limit is raised to
    // the one CheckedFrame applies.
    ZSTD_DCtx* dctx = context.get();
    // The output buffer is the decoder's window: no window buffer of its own.
    if (ZSTD_isError(ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, MaxPatchWindowLog)) ||
        ZSTD_isError(ZSTD_DCtx_setParameter(dctx, ZSTD_d_stableOutBuffer, 1)) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(dctx, reference.data(), reference.size()))) {
        throw PatchError("the patch decoder refused its reference");
    }
    AppliedPatch applied{std::vector<std::uint8_t>(header.TargetLength), {}};
    // Declared after `applied`, so on a throw its destructor joins the worker before the bytes are
    // freed. `applied.Bytes` must not be resized while it runs.
    ChasingDigest digest(applied.Bytes);
    // A stable output buffer requires the same `out`, moved on only by the decoder, in every call,
    // so it lives outside the loop while `in` is rebuilt each time.
    ZSTD_outBuffer out{applied.Bytes.data(), applied.Bytes.size(), 0};
    std::size_t fed = 0;
    while (true) {
        ZSTD_inBuffer in{frame.data() + fed, std::min(DecodeStep, frame.size() - fed), 0};
        const std::size_t left = ZSTD_decompressStream(dctx, &out, &in);
        if (ZSTD_isError(left))
            throw PatchError(std::string("the patch is damaged: ") + ZSTD_getErrorName(left));
        // Advances by what the decoder took, which may be less than was offered. A frame of
        // 150,000 bytes taken in full goes in as 65,536, 65,536 and 18,928.
        fed += in.pos;
        digest.Produced(out.pos);
        // Zero means that the frame is decoded and flushed completely; other values only hint at
        // how much input to give next.
        if (left == 0) break;
        // With all input fed and nothing taken by this call, no later call could get further, and
        // the loop would not end.
        if (fed == frame.size() && in.pos == 0) throw PatchError("the patch is cut short");
    }
    if (out.pos != applied.Bytes.size())
        throw PatchError("the patch made fewer bytes than its header states");
    applied.Digest = digest.Finish();
    return applied;
}

}  // namespace game::packages
