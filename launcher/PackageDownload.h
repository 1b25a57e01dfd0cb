// PackageDownload: one code package's download, hashed and written to the sandbox as it arrives,
// and kept across attempts and launches so that a download cut short asks only for the rest.
//
// What arrived lies in the partial file "<module>_<digest>.partial.bytes" beside the cache file
// it becomes, with the server's validator for those bytes (its strong ETag, else its
// Last-Modified) in "<module>_<digest>.validator.bytes". Both match the module's stale-file
// pattern, so a launch on another digest removes them; the launch on this digest keeps them
// (StaleFilesKept). An attempt on kept bytes sends "Range: bytes=<kept>-" and "If-Range:
// <validator>"; a full answer (the server ignored the range, or its validator changed) starts
// the file over, and the caller starts over at once on a 416 or on a resumed whole that does not
// verify. Kept bytes are only ever trusted through the MD5 of the whole package: a torn, zeroed
// or foreign partial file costs a fresh download, never a load. What is kept, on disk and in
// memory, never grows past the whole length the answer announced (a part's Content-Range total,
// else the kept bytes plus the part's length) nor past the body cap: an answer that brings more
// fails its attempt before the excess is kept, and the kept bytes go; kept bytes longer than the
// cap are emptied when the file is opened.
//
// A fresh attempt accepts the "zstd" content encoding (packages/EncodedSibling.h): an encoded
// answer is decoded as it arrives, so the partial file, the digest and every bound above hold
// the package's own bytes and its length is the one the frame announces. A frame that decodes
// past a bound fails its attempt like a plain body that does (a decompression bomb); a damaged
// one stops being decoded, and what it gave is judged by its digest when the body has arrived.
// Its validators are the encoded sibling's, so none is kept: the rest of bytes kept from it is
// asked for plainly by the package's name, and the first plain part's validator is kept from
// then on. A resumed attempt asks for the identity encoding, and an answer in an encoding not
// asked for fails its attempt and discards the kept bytes. Once an encoded answer has failed
// (damaged, past a bound, or not the package), every later attempt of this download asks for
// the identity encoding: a bad sibling costs one rung of the ladder, never the package.
//
// The partial file is locked while a download holds it; a second player on the same sandbox
// downloads in memory only. Every sandbox failure costs one warning (tagged "[LoadAssemblyAsync]")
// and leaves the download in memory: the cache speeds a launch up and never decides one. The
// data of the partial file is synced once, when the verified whole becomes the cache file.
//
// Asked to (UnpackOnArrival), it unpacks the package as the bytes arrive (StreamingUnpack), from
// the kept bytes on, whenever an answer (an encoded one: its frame) announces its length, and
// digests them on a thread of their own meanwhile (ArrivingDigest); what it unpacked is taken
// only once the whole is verified (TakeUnpacked), and is dropped with the bytes it came from.
// Their threads are done with the bytes before any call returns that moves, frees or hands them
// over.
//
// Progress goes to a DownloadProgress as the bytes arrive: at each attempt's start the bytes it
// starts from, the length once the answer tells it (none when it does not), then every piece.
//
// Main thread (the web phase calls the sink). The file system, log and progress must outlive it.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/DownloadProgress.h"
#include "packages/ArrivingDigest.h"
#include "packages/EncodedBodyDecoder.h"
#include "packages/Md5Digest.h"
#include "packages/StreamingUnpack.h"
#include "platform/engine/FileSystem.h"
#include "platform/engine/Log.h"
#include "platform/web/BodySink.h"

namespace game::launcher {

class PackageDownload final : public platform::web::BodySink {
public:
    // Keeps what arrives in `folder` (the sandbox), or only in memory when there is none. `bodyCap`
    // is the most one answer, and the whole package, may bring (the web client's content cap): an answer
    // without a length gets that much address space at once, so its pages are committed as bytes arrive
    // instead of being copied as the buffer grows.
    PackageDownload(platform::engine::FileSystem& files, platform::engine::Log& log,
                    std::optional<std::string> folder, std::string module, std::string digest,
                    std::size_t bodyCap, DownloadProgress& progress);
    // Closes the partial file, keeping it for a later attempt.
    ~PackageDownload() override;
    PackageDownload(const PackageDownload&) = delete;
    PackageDownload& operator=(const PackageDownload&) = delete;

    // What follows "<module>_<digest>" in the names of the partial file and its validator. Neither
    // is a cache file: their bytes are never trusted by name.
    static constexpr std::string_view PartialSuffix = ".partial.bytes";
    static constexpr std::string_view ValidatorSuffix = ".validator.bytes";
    // Whether a sandbox file's name is one of those.
    static bool IsKeptDownload(std::string_view name) noexcept {
        return name.ends_with(PartialSuffix) || name.ends_with(ValidatorSuffix);
    }

    // The names, in the module's stale-file pattern, that a cleanup before this download keeps.
    static std::vector<std::string> StaleFilesKept(const std::string& module, const std::string& digest);

    // Where the download stands; each attempt walks it from Asking to Receiving, and a whole that
    // matches its digest ends it in Verified.
    enum class State {
        Unopened,        // no attempt yet: kept bytes are looked for at the first
        AskingWhole,     // an attempt is out for the whole package
        AskingRest,      // an attempt is out for the rest of kept bytes
        ReceivingWhole,  // the whole package's body is arriving
        ReceivingRest,   // the rest is arriving after the kept bytes
        Verified,        // the bytes match the digest: they may be taken and kept
    };
    State Current() const noexcept { return _state; }
    // The digest the package's name promises.
    const std::string& ExpectedDigest() const noexcept { return _digest; }

    // Opens the next attempt: the header lines of its request (a range after the kept bytes, when
    // there are kept bytes and their validator), with progress reported from the kept bytes.
    std::vector<std::string> StartAttempt();
    // Whether the attempt asked for the rest of kept bytes.
    bool Resumes() const noexcept { return _state == State::AskingRest || _state == State::ReceivingRest; }
    // Whether the attempt's answer had a body.
    bool Received() const noexcept {
        return _state == State::ReceivingWhole || _state == State::ReceivingRest;
    }

    void Begin(std::int64_t status, const platform::web::HeaderList& headers) override;
    void Take(std::span<const std::uint8_t> bytes) override;

    // What a received answer comes to, checked against the download's digest.
    struct Verdict {
        enum Kind {
            Verified,   // the bytes match: Verified state
            Wrong,      // they do not: discarded, the ladder climbs
            StartOver,  // a continued download that does not match: discarded, ask for the whole at once
        } What;
        // The lower-case MD5 of what was received, and how many bytes that was.
        std::string Digest;
        std::uint64_t Length = 0;
        // The bytes were decoded from an encoded answer (the package's sibling).
        bool Encoded = false;
    };
    // Checks the whole as it stands. A whole that is not Verified is discarded (Discard). Throws
    // what Md5Accumulator throws, with the bytes left as they are.
    Verdict Verify();
    // Forgets every kept byte and removes the partial file and its validator: the next attempt
    // asks for the whole package. A removal that fails costs one warning and the download goes on
    // in memory.
    void Discard();
    // Unpacks every answer whose length is announced as it arrives, its module image into the memory
    // `moduleRoom` gives; `dropRoom` lets go of that memory when what was unpacked into it is
    // dropped. Both must outlive the download.
    void UnpackOnArrival(packages::ModuleImageRoom moduleRoom, std::function<void()> dropRoom);
    // Once verified: the package as it was unpacked on arrival, its module image in the room last
    // given; none when it was not, or not all of it could be. Once.
    std::optional<packages::UnpackedCodePackage> TakeUnpacked() noexcept;
    // The whole package, once verified; nothing before.
    std::vector<std::uint8_t> TakeBytes() noexcept;
    // The bytes of a body that no digest names, as they stand, for a caller that verifies what it
    // makes of them (a patch, whose result its package's digest checks); the download is then empty.
    std::vector<std::uint8_t> TakeUnverifiedBytes() noexcept;
    // Makes the partial file, synced, the cache file under `path`. False when there is no partial
    // file or that failed (one warning): the caller writes the cache file from memory instead.
    bool KeepAs(const std::string& path);

private:
    void OpenKept();
    // Opens the partial file for this download; false (one warning) when it cannot.
    bool OpenFile();
    std::optional<std::string> ReadValidator();
    void WriteValidator(const std::string& validator);
    void StartOver(const platform::web::HeaderList& headers, bool encoded);
    // Keeps decoded (or plain) body bytes within the whole's limit.
    void Keep(std::span<const std::uint8_t> bytes);
    // The package's length, as an encoded answer's frame announces it (none: unknown).
    void TakeAnnouncedLength(std::optional<std::uint64_t> length);
    // Removes the validator, so that the partial file's bytes are never continued.
    void ForgetValidator() noexcept;
    // Room for `announced` more bytes, or for the body cap when no length came.
    void Reserve(std::optional<std::uint64_t> announced);
    void Continue(const platform::web::HeaderList& headers);
    // The most bytes the whole package may reach in this answer: the whole length the server
    // announced, never more than the body cap.
    void HoldTo(std::optional<std::uint64_t> announcedWhole);
    // Stops keeping the download on disk after `failure`, with one warning: the partial file and
    // its validator are removed while this download still holds them, and it goes on in memory.
    void GiveUpFile(std::string_view what, const std::exception& failure) noexcept;
    // Starts the unpack on arrival over the bytes kept so far, when asked for and `announcedWhole`
    // is known; StopUnpack waits for it and drops it, before the bytes it reads are moved or freed.
    void StartUnpack(std::optional<std::uint64_t> announcedWhole);
    void StopUnpack() noexcept;
    // The digest of what arrived back from its thread, once it has taken all of it in.
    void TakeDigestBack() noexcept;
    std::string PathOf(std::string_view suffix) const;

    platform::engine::FileSystem& _files;
    platform::engine::Log& _log;
    // None when the download is kept in memory only: there is no sandbox, the sandbox failed this
    // download, or another player holds its file.
    std::optional<std::string> _folder;
    std::string _module;
    std::string _digest;
    std::size_t _bodyCap;
    DownloadProgress& _progress;
    // The partial file while this download holds it (and its lock).
    std::unique_ptr<platform::engine::AppendingFile> _file;
    State _state = State::Unopened;
    std::vector<std::uint8_t> _bytes;
    packages::Md5Accumulator _hasher;
    std::optional<std::string> _validator;
    // Kept bytes came from an encoded answer: their rest is asked for without a validator.
    bool _resumeByName = false;
    // The decoder of the answer at hand, when it is encoded.
    std::unique_ptr<packages::EncodedBodyDecoder> _decoder;
    // The encoded answer at hand was damaged: the rest of its body is not decoded.
    bool _undecodable = false;
    // An encoded answer failed: the package is asked for plainly from now on.
    bool _plainOnly = false;
    std::uint64_t _wholeLimit = 0;
    packages::ModuleImageRoom _moduleRoom;
    std::function<void()> _dropRoom;
    // After _bytes, so that it is gone before the bytes it reads.
    std::unique_ptr<packages::StreamingUnpack> _unpack;
    std::unique_ptr<packages::ArrivingDigest> _arrivingDigest;
    // A failure of the digest on its thread, for Verify to throw.
    std::exception_ptr _digestFailure;
    std::optional<packages::UnpackedCodePackage> _unpacked;
};

}  // namespace game::launcher
