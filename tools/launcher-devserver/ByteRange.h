// ByteRange: how the content server answers a request for part of a file.
//
// A file's answer carries its validators: a strong ETag made of its length and modification time
// ("<length hex>-<mtime ns hex>", quoted) and its Last-Modified date. A request with one range
// ("Range: bytes=<first>-<last>", "bytes=<first>-" or "bytes=-<suffix length>") gets that part
// with status 206 and "Content-Range: bytes <first>-<last>/<length>"; a range past the end gets
// 416 with "Content-Range: bytes */<length>" and no body. The whole file (200) answers a request
// without a range, with a range it cannot read or with several ranges, and one whose If-Range
// names neither of the file's validators (the file changed since the part the client holds).
//
// Internal to the dev server; pure functions, any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tools/launcher-devserver/FaultDelivery.h"

namespace tools::devserver {

struct Validators {
    std::string ETag;
    std::string LastModified;
};

// The validators of the file as it is now; none when it cannot be looked at.
std::optional<Validators> ValidatorsOf(const std::filesystem::path& file);

struct RequestedRange {
    std::optional<std::uint64_t> First;  // none: the last `Last` bytes
    std::optional<std::uint64_t> Last;   // none: to the end
};

// The one range a Range header asks for, or none for a header that is not one plain byte range.
std::optional<RequestedRange> ParseRange(std::string_view header);

// The Range header for a part that starts `earlier` bytes before the one `header` asks for (0:
// at the file's first byte), its last byte, if named, moved alike; `header` itself when it is
// not one range with a first byte.
std::string RangeStartingEarlier(std::string_view header, std::uint64_t earlier);

// `whole` (status 200, the file's bytes) answered to a request with these Range and If-Range
// header values (empty when absent), with the file's validators added.
Answer AnswerPart(Answer whole, const Validators& validators, std::string_view range,
                  std::string_view ifRange);

}  // namespace tools::devserver
