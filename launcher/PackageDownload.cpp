#include "launcher/PackageDownload.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>
#include <utility>

#include "packages/EncodedSibling.h"

namespace game::launcher {

namespace {

constexpr std::string_view Tag = "[LoadAssemblyAsync]";
// Longer than any validator a server sends; what is kept on disk is read back no further.
constexpr std::size_t ValidatorCap = 256;
// The validator file's text for bytes decoded from an encoded answer, whose validators name the
// encoded sibling, never the package: a line break, which no validator a server sends can hold.
constexpr std::string_view ResumeByNameMark = "\n";

// A validator goes back to the server in a header line: only visible ASCII and spaces, so that
// bytes from disk can never end the line or start another.
bool IsSendable(std::string_view validator) {
    if (validator.empty() || validator.size() > ValidatorCap) return false;
    for (const char c : validator)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// The strong ETag, else Last-Modified: If-Range compares strongly, so a weak ETag never matches.
std::optional<std::string> ValidatorOf(const platform::web::HeaderList& headers) {
    auto etag = platform::web::FindHeader(headers, "ETag");
    if (etag && !etag->starts_with("W/") && IsSendable(*etag)) return etag;
    auto modified = platform::web::FindHeader(headers, "Last-Modified");
    if (modified && IsSendable(*modified)) return modified;
    return std::nullopt;
}

std::optional<std::uint64_t> NumberIn(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

struct ContentRange {
    std::uint64_t First = 0;
    std::optional<std::uint64_t> Total;
};

// "bytes <first>-<last>/<total or *>".
std::optional<ContentRange> ParseContentRange(std::string_view value) {
    if (!value.starts_with("bytes ")) return std::nullopt;
    value.remove_prefix(6);
    const auto dash = value.find('-');
    const auto slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return std::nullopt;
    auto first = NumberIn(value.substr(0, dash));
    if (!first || !NumberIn(value.substr(dash + 1, slash - dash - 1))) return std::nullopt;
    const auto total = value.substr(slash + 1);
    return ContentRange{*first, total == "*" ? std::nullopt : NumberIn(total)};
}

std::optional<std::uint64_t> AnnouncedLength(const platform::web::HeaderList& headers) {
    const auto length = platform::web::FindHeader(headers, "Content-Length");
    return length ? NumberIn(*length) : std::nullopt;
}

bool SameToken(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The answer's content encoding; none for a plain one.
std::optional<std::string> EncodingOf(const platform::web::HeaderList& headers) {
    auto encoding = platform::web::FindHeader(headers, "Content-Encoding");
    if (!encoding || encoding->empty() || SameToken(*encoding, "identity")) return std::nullopt;
    return encoding;
}

}  // namespace

PackageDownload::PackageDownload(platform::engine::FileSystem& files, platform::engine::Log& log,
                                 std::optional<std::string> folder, std::string module, std::string digest,
                                 std::size_t bodyCap, DownloadProgress& progress)
    : _files(files),
      _log(log),
      _folder(std::move(folder)),
      _module(std::move(module)),
      _digest(std::move(digest)),
      _bodyCap(bodyCap),
      _progress(progress) {}

PackageDownload::~PackageDownload() = default;

std::vector<std::string> PackageDownload::StaleFilesKept(const std::string& module,
                                                         const std::string& digest) {
    const std::string stem = module + "_" + digest;
    return {stem + std::string(PartialSuffix), stem + std::string(ValidatorSuffix)};
}

std::string PackageDownload::PathOf(std::string_view suffix) const {
    return *_folder + "/" + _module + "_" + _digest + std::string(suffix);
}

std::vector<std::string> PackageDownload::StartAttempt() {
    if (_state == State::Unopened) OpenKept();
    _state = !_bytes.empty() && (_validator || _resumeByName) ? State::AskingRest : State::AskingWhole;
    _progress.Advance(_module, _bytes.size());
    if (_state == State::AskingWhole)
        return {"Accept-Encoding: " + std::string(_plainOnly ? "identity" : packages::SiblingEncoding)};
    // Kept bytes are the package's own, so the rest is asked for plain; kept from an encoded
    // answer, they have no validator of the package, and its name stands for it (the whole's
    // digest judges the result either way).
    std::vector<std::string> lines{fmt::format("Range: bytes={0}-", _bytes.size()),
                                   "Accept-Encoding: identity"};
    if (_validator) lines.push_back("If-Range: " + *_validator);
    return lines;
}

void PackageDownload::OpenKept() {
    // Nothing to continue: the file is made once a body begins, so an attempt that never gets one
    // leaves none behind.
    if (!_folder || !_files.Exists(PathOf(PartialSuffix)) || !OpenFile()) return;
    auto kept = _file->TakeKept();
    if (kept.empty()) return;
    _validator = ReadValidator();
    _resumeByName = _validator == ResumeByNameMark;
    if (_resumeByName) _validator.reset();
    if (!_validator && !_resumeByName) {
        // Bytes nobody can name a version for cannot be asked to be continued.
        try {
            _file->Empty();
        } catch (const std::exception& e) {
            GiveUpFile("cannot empty the partial download", e);
        }
        return;
    }
    _hasher.Add(kept);
    _bytes = std::move(kept);
}

bool PackageDownload::OpenFile() {
    try {
        // Kept bytes longer than any package may be are emptied unread.
        _file = _files.OpenToAppend(PathOf(PartialSuffix),
                                    std::min<std::size_t>(platform::engine::DefaultReadLimit, _bodyCap));
        return true;
    } catch (const std::exception& e) {
        // Another player on this sandbox holds it, or the disk fails: this one downloads in memory.
        GiveUpFile("cannot keep the download in the sandbox, going on in memory", e);
        return false;
    }
}

std::optional<std::string> PackageDownload::ReadValidator() {
    const auto path = PathOf(ValidatorSuffix);
    try {
        if (!_files.Exists(path)) return std::nullopt;
        const auto bytes = _files.ReadAll(path, ValidatorCap);
        std::string validator(bytes.begin(), bytes.end());
        if (IsSendable(validator) || validator == ResumeByNameMark) return validator;
    } catch (const std::exception& e) {
        _log.Warning(fmt::format("{0} cannot read the validator of the partial download: {1} ({2})", Tag,
                                 path, e.what()));
    }
    return std::nullopt;
}

// Not synced: a validator lost or torn by a power loss only makes the server send everything.
void PackageDownload::WriteValidator(const std::string& validator) {
    const auto path = PathOf(ValidatorSuffix);
    auto file = _files.OpenToAppend(path, 0);
    file->Append(std::span(reinterpret_cast<const std::uint8_t*>(validator.data()), validator.size()));
    file->Close();
}

void PackageDownload::Begin(std::int64_t status, const platform::web::HeaderList& headers) {
    _decoder.reset();
    _undecodable = false;
    if (const auto encoding = EncodingOf(headers)) {
        // Only a whole package is asked for encoded, and only in the one encoding.
        if (status == 206 || _state != State::AskingWhole ||
            !SameToken(*encoding, packages::SiblingEncoding)) {
            _plainOnly = true;
            Discard();
            throw std::runtime_error("the server sent the package in the content encoding \"" + *encoding +
                                     "\", which was not asked for");
        }
        StartOver(headers, true);
    } else if (status == 206) {
        Continue(headers);
    } else {
        StartOver(headers, false);
    }
}

void PackageDownload::Continue(const platform::web::HeaderList& headers) {
    const auto range = platform::web::FindHeader(headers, "Content-Range");
    const auto parsed = range ? ParseContentRange(*range) : std::nullopt;
    const auto validator = ValidatorOf(headers);
    if (_state != State::AskingRest || !parsed || parsed->First != _bytes.size() ||
        (validator && !_resumeByName && validator != _validator)) {
        Discard();
        throw std::runtime_error("the server answered with a part that does not follow the kept bytes: " +
                                 range.value_or("no Content-Range"));
    }
    _state = State::ReceivingRest;
    const auto rest = AnnouncedLength(headers);
    auto total = parsed->Total;
    if (!total && rest) total = _bytes.size() + *rest;
    HoldTo(total);
    if (rest && _bytes.size() + *rest > _wholeLimit) {
        Discard();
        throw std::runtime_error(
            fmt::format("the server announced a part of {0} bytes after the {1} kept, more "
                        "than the {2} bytes the whole package may have",
                        *rest, _bytes.size(), _wholeLimit));
    }
    Reserve(rest);
    // An unpack that followed the attempt cut short goes on; one over bytes kept by an earlier
    // launch starts with them.
    if (!_unpack) StartUnpack(total);
    _progress.Expect(_module, total);
    if (_resumeByName && validator && _file) {
        // The plain answer names the package: a later cut resumes under its validator.
        try {
            WriteValidator(*validator);
            _validator = validator;
            _resumeByName = false;
        } catch (const std::exception& e) {
            GiveUpFile("cannot keep the download in the sandbox, going on in memory", e);
        }
    }
}

void PackageDownload::HoldTo(std::optional<std::uint64_t> announcedWhole) {
    _wholeLimit = announcedWhole ? std::min<std::uint64_t>(*announcedWhole, _bodyCap) : _bodyCap;
}

void PackageDownload::StartOver(const platform::web::HeaderList& headers, bool encoded) {
    _state = State::ReceivingWhole;
    StopUnpack();
    _bytes.clear();
    _hasher = packages::Md5Accumulator();
    // An encoded answer's length and validators are the sibling's; its frame announces the
    // package's length once it arrives (Take).
    _validator = encoded ? std::nullopt : ValidatorOf(headers);
    _resumeByName = encoded;
    const auto length = encoded ? std::nullopt : AnnouncedLength(headers);
    HoldTo(length);
    if (encoded) {
        _decoder = std::make_unique<packages::EncodedBodyDecoder>(_wholeLimit);
    } else {
        Reserve(length);
        StartUnpack(length);
    }
    _progress.Expect(_module, length);
    _progress.Advance(_module, 0);
    if (!_file && (!_folder || !OpenFile())) return;
    try {
        // Emptied before the new validator is written: a crash between the two leaves nothing to
        // continue, never old bytes under a new validator.
        _file->Empty();
        WriteValidator(_resumeByName ? std::string(ResumeByNameMark) : _validator.value_or(""));
    } catch (const std::exception& e) {
        GiveUpFile("cannot keep the download in the sandbox, going on in memory", e);
    }
}

// The announced length is the web layer's to hold to the body cap before any byte arrives; the
// server's total in a Content-Range is never reserved for.
void PackageDownload::Reserve(std::optional<std::uint64_t> announced) {
    const auto more = announced ? std::min<std::uint64_t>(*announced, _bodyCap) : _bodyCap;
    if (_bytes.size() + more > _bytes.capacity()) StopUnpack();
    _bytes.reserve(_bytes.size() + static_cast<std::size_t>(more));
}

void PackageDownload::Take(std::span<const std::uint8_t> bytes) {
    if (!_decoder) return Keep(bytes);
    if (_undecodable) return;
    try {
        _decoder->Decode(bytes, [this](std::span<const std::uint8_t> decoded) {
            if (_bytes.empty()) TakeAnnouncedLength(_decoder->AnnouncedLength());
            Keep(decoded);
        });
    } catch (const packages::EncodedBodyOverflow&) {
        // A decompression bomb, as a plain body past its bound: nothing of it is kept.
        _plainOnly = true;
        Discard();
        throw;
    } catch (const packages::EncodedBodyError&) {
        // A damaged sibling is judged as a damaged package is, by the digest of what it gave, once
        // the body has arrived; what it gave is never continued.
        _undecodable = true;
        _plainOnly = true;
        _resumeByName = false;
        ForgetValidator();
    }
}

void PackageDownload::ForgetValidator() noexcept {
    if (!_file) return;
    try {
        _files.Delete(PathOf(ValidatorSuffix));
    } catch (const std::exception& e) {
        GiveUpFile("cannot keep the download in the sandbox, going on in memory", e);
    }
}

void PackageDownload::TakeAnnouncedLength(std::optional<std::uint64_t> length) {
    HoldTo(length);
    Reserve(length);
    StartUnpack(length);
    _progress.Expect(_module, length);
}

void PackageDownload::Keep(std::span<const std::uint8_t> bytes) {
    if (_bytes.size() + bytes.size() > _wholeLimit) {
        const auto held = _bytes.size();
        Discard();
        throw std::runtime_error(
            fmt::format("the server sent more than the {0} bytes the whole package may have, after {1}",
                        _wholeLimit, held));
    }
    if (_bytes.size() + bytes.size() > _bytes.capacity()) StopUnpack();
    _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
    if (_unpack) _unpack->Arrived(_bytes);
    if (_arrivingDigest) {
        _arrivingDigest->Arrived(_bytes);
    } else {
        _hasher.Add(bytes);
    }
    if (_file) {
        try {
            _file->Append(bytes);
        } catch (const std::exception& e) {
            GiveUpFile("cannot keep the download in the sandbox, going on in memory", e);
        }
    }
    _progress.Advance(_module, _bytes.size());
}

PackageDownload::Verdict PackageDownload::Verify() {
    TakeDigestBack();
    if (_digestFailure) std::rethrow_exception(std::exchange(_digestFailure, nullptr));
    auto digest = packages::ToHex(std::exchange(_hasher, packages::Md5Accumulator()).Finish());
    const std::uint64_t length = _bytes.size();
    const bool encoded = _decoder != nullptr;
    if (digest == _digest) {
        _state = State::Verified;
        if (_unpack) _unpacked = _unpack->Finish(_bytes);
        StopUnpack();
        return {Verdict::Verified, std::move(digest), length, encoded};
    }
    const bool resumed = Resumes();
    // A sibling that is not its package must not lock the package out: it is asked for plainly.
    if (encoded) _plainOnly = true;
    Discard();
    return {resumed ? Verdict::StartOver : Verdict::Wrong, std::move(digest), length, encoded};
}

void PackageDownload::Discard() {
    StopUnpack();
    _resumeByName = false;
    _bytes.clear();
    _bytes.shrink_to_fit();
    _hasher = packages::Md5Accumulator();
    _validator.reset();
    if (_state != State::Unopened) _state = State::AskingWhole;
    if (!_file) return;
    // Bytes judged wrong or refused are never left for a later attempt or launch: both files go
    // while this download still holds them, and the next body makes the partial file anew.
    try {
        _files.Delete(PathOf(PartialSuffix));
        if (_files.Exists(PathOf(ValidatorSuffix))) _files.Delete(PathOf(ValidatorSuffix));
    } catch (const std::exception& e) {
        GiveUpFile("cannot remove the discarded download", e);
        return;
    }
    _file.reset();
}

void PackageDownload::UnpackOnArrival(packages::ModuleImageRoom moduleRoom, std::function<void()> dropRoom) {
    _moduleRoom = std::move(moduleRoom);
    _dropRoom = std::move(dropRoom);
}

void PackageDownload::StartUnpack(std::optional<std::uint64_t> announcedWhole) {
    if (!_moduleRoom || !announcedWhole) return;
    // Before its digest is known, a package is unpacked into no more memory than it may bring.
    _unpack = std::make_unique<packages::StreamingUnpack>(_moduleRoom, *announcedWhole, _bodyCap);
    _unpack->Arrived(_bytes);
    _arrivingDigest = std::make_unique<packages::ArrivingDigest>(std::move(_hasher), _bytes.size());
}

void PackageDownload::TakeDigestBack() noexcept {
    if (!_arrivingDigest) return;
    try {
        _hasher = _arrivingDigest->Take();
    } catch (...) {
        _digestFailure = std::current_exception();
        _hasher = packages::Md5Accumulator();
    }
    _arrivingDigest.reset();
}

void PackageDownload::StopUnpack() noexcept {
    TakeDigestBack();
    if (!_unpack) return;
    _unpack.reset();
    if (!_unpacked && _dropRoom) _dropRoom();
}

std::optional<packages::UnpackedCodePackage> PackageDownload::TakeUnpacked() noexcept {
    _moduleRoom = nullptr;
    _dropRoom = nullptr;
    return std::exchange(_unpacked, std::nullopt);
}

std::vector<std::uint8_t> PackageDownload::TakeBytes() noexcept {
    if (_state != State::Verified) return {};
    return std::exchange(_bytes, {});
}

std::vector<std::uint8_t> PackageDownload::TakeUnverifiedBytes() noexcept {
    StopUnpack();
    return std::exchange(_bytes, {});
}

bool PackageDownload::KeepAs(const std::string& path) {
    if (!_file) return false;
    try {
        _file->Sync();
        _file->Close();
        _files.RenameDurably(PathOf(PartialSuffix), path);
    } catch (const std::exception& e) {
        // A folder that could not be synced leaves the file under its new name, no longer ours.
        if (_files.Exists(path) && !_files.Exists(PathOf(PartialSuffix))) _file.reset();
        GiveUpFile("cannot make the download the cache file", e);
        return false;
    }
    _file.reset();
    try {
        _files.Delete(PathOf(ValidatorSuffix));
    } catch (const std::exception& e) {
        // A validator left alone names no bytes: the next download on this digest writes its own.
        _log.Warning(fmt::format("{0} cannot delete the validator of the download: {1} ({2})", Tag,
                                 PathOf(ValidatorSuffix), e.what()));
    }
    return true;
}

void PackageDownload::GiveUpFile(std::string_view what, const std::exception& failure) noexcept {
    try {
        _log.Warning(fmt::format("{0} {1}: {2} ({3})", Tag, what, PathOf(PartialSuffix), failure.what()));
    } catch (...) {
        // Without memory for the line the download still goes on in memory.
    }
    // Removed while still locked where it can be, so no other player takes up what this one
    // stopped writing; a file another player holds (never opened here) is left to it.
    if (_file) {
        for (const auto suffix : {PartialSuffix, ValidatorSuffix}) {
            try {
                _files.Delete(PathOf(suffix));
            } catch (...) {
                // What cannot be removed is verified whole before its bytes are ever used.
            }
        }
    }
    _file.reset();
    _folder.reset();
}

}  // namespace game::launcher
