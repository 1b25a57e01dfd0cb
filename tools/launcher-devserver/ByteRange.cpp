#include "tools/launcher-devserver/ByteRange.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <ctime>

#include <cstdio>

namespace tools::devserver {

namespace {

// The whole text must be digits: a sign, a space, trailing characters or a value past 64 bits
// gives none. This is also what refuses several ranges: in "0-4,5-9" the part after the first dash
// is "4,5-9".
std::optional<std::uint64_t> Number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string HttpDate(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

}  // namespace

std::optional<Validators> ValidatorsOf(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    const auto nanoseconds = static_cast<std::uint64_t>(status.st_mtim.tv_sec) * 1'000'000'000u +
                             static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
    char etag[48];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx\"", static_cast<unsigned long long>(status.st_size),
                  static_cast<unsigned long long>(nanoseconds));
    return Validators{etag, HttpDate(status.st_mtime)};
}

// "10-19" gives both ends, "10-" only First, and "-30" only Last, which then means a length and
// not a position. A bare "-" and a backward range such as "9-3" give none.
std::optional<RequestedRange> ParseRange(std::string_view header) {
    constexpr std::string_view Unit = "bytes=";
    if (!header.starts_with(Unit)) return std::nullopt;
    header.remove_prefix(Unit.size());
    const auto dash = header.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto first = header.substr(0, dash);
    const auto last = header.substr(dash + 1);
    if (first.empty()) {
        const auto suffix = Number(last);
        if (!suffix) return std::nullopt;
        return RequestedRange{std::nullopt, suffix};
    }
    const auto from = Number(first);
    if (!from) return std::nullopt;
    if (last.empty()) return RequestedRange{from, std::nullopt};
    const auto to = Number(last);
    if (!to || *to < *from) return std::nullopt;
    return RequestedRange{from, to};
}

std::string RangeStartingEarlier(std::string_view header, std::uint64_t earlier) {
    const auto requested = ParseRange(header);
    if (!requested || !requested->First) return std::string(header);
    const std::uint64_t shift = earlier == 0 ? *requested->First : std::min(earlier, *requested->First);
    std::string range = "bytes=" + std::to_string(*requested->First - shift) + "-";
    if (requested->Last) range += std::to_string(*requested->Last - shift);
    return range;
}

Answer AnswerPart(Answer whole, const Validators& validators, std::string_view range,
                  std::string_view ifRange) {
    whole.Headers.emplace_back("ETag", validators.ETag);
    whole.Headers.emplace_back("Last-Modified", validators.LastModified);
    whole.Headers.emplace_back("Accept-Ranges", "bytes");
    const auto requested = ParseRange(range);
    // An absent If-Range counts as current; otherwise it must equal one validator character for
    // character, as dates are not compared by time.
    const bool current = ifRange.empty() || ifRange == validators.ETag || ifRange == validators.LastModified;
    if (!requested || !current) return whole;

    const std::uint64_t length = whole.Body.size();
    std::uint64_t first = 0;
    // Both ends are inclusive. The test for 0 keeps the subtraction from wrapping around for an
    // empty file.
    std::uint64_t last = length == 0 ? 0 : length - 1;
    if (!requested->First) {
        // The last n bytes: all of them when the file is shorter.
        if (*requested->Last == 0 || length == 0)
            first = length;
        else
            first = length - std::min(length, *requested->Last);
    } else {
        first = *requested->First;
        // An end past the file is cut back: "90-200" of 100 bytes becomes 90 to 99.
        if (requested->Last) last = std::min(last, *requested->Last);
    }
    // An empty file and a suffix of 0 also end here, since both leave `first` equal to `length`.
    // Past this point `first` is at most `last`, so the length computed below is at least 1.
    if (first >= length) {
        whole.Status = 416;
        whole.Body.clear();
        whole.Headers.emplace_back("Content-Range", "bytes */" + std::to_string(length));
        return whole;
    }
    // For 100 bytes, "bytes=-30" gives first 70 and last 99: "bytes 70-99/100" and a body of 30
    // bytes.
    whole.Status = 206;
    whole.Headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                    std::to_string(last) + "/" + std::to_string(length));
    whole.Body =
        whole.Body.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first + 1));
    return whole;
}

}  // namespace tools::devserver
