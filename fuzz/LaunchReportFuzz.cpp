// The launch log's composers' fuzz entry: the input is split (FuzzInput) into a web request
// failure (category, response code, method, url, error text, body, response headers of any
// bytes) and the report's fields. Neither composer may throw. The line must be UTF-8, open with
// the method, url and message as the contract spells them, and end with the headers as one JSON
// object that keeps every name once and every value, credentials redacted. The report address
// must be pure ASCII and each query value must decode back to its field.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "fuzz/FuzzFinding.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "platform/core/Utf8.h"
#include "platform/web/WebRequestException.h"
#include "view/LaunchReport.h"

namespace game::fuzz {

namespace {

using platform::web::WebRequestException;

constexpr std::string_view LogHost = "https://log.test";
constexpr std::string_view HeadersLead = ", ResponseHeaders:";

// The choice is made for the whole text: one byte that breaks UTF-8 makes all of it read as
// Latin-1, so a lone E9 becomes C3 A9. The composer must convert the same pieces, or the
// comparisons below fail.
std::string AsUtf8(std::string_view bytes) {
    return platform::core::IsUtf8(bytes) ? std::string(bytes) : platform::core::Latin1ToUtf8(bytes);
}

// Folds only A to Z, independent of locale: "Via" equals "via", while bytes outside ASCII must
// match exactly.
bool SameName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Must name the headers the composer redacts: CheckHeaders wants the redacted text for these and
// the real value for the others.
bool IsCredential(std::string_view name) {
    return std::ranges::any_of(
        std::array<std::string_view, 4>{"Set-Cookie", "Cookie", "Authorization", "Proxy-Authorization"},
        [&](std::string_view secret) { return SameName(name, secret); });
}

// The order of reads is the input's format, which the seed writer's Request follows: category,
// presence bits, code, error, then body and headers if their bits are set.
WebRequestException ReadFailure(FuzzInput& input) {
    const auto result = static_cast<platform::web::WebRequestResult>(input.Byte() % 3);
    const std::uint8_t presence = input.Byte();
    const auto responseCode = static_cast<std::int64_t>(input.Number(8));
    std::string error(input.Text());
    std::optional<std::string> text;
    if ((presence & 1) != 0) text.emplace(input.Text());
    std::optional<platform::web::HeaderList> headers;
    if ((presence & 2) != 0) {
        headers.emplace();
        // The byte caps the list at 255 headers. Stopping at the end of the input keeps a large
        // count over few bytes from filling the list with empty headers.
        for (std::uint8_t count = input.Byte(); count > 0 && !input.Empty(); --count) {
            std::string name(input.Text());
            headers->push_back({std::move(name), std::string(input.Text())});
        }
    }
    return WebRequestException(result, std::move(error), responseCode, std::move(text), std::move(headers));
}

void CheckHeaders(std::string_view written, const platform::web::HeaderList& headers) {
    Require(written.starts_with(HeadersLead), "response headers follow the message");
    // With exceptions off, text that is not JSON gives a discarded value, which is no object, so
    // the next check reports it in the contract's words.
    const auto json = nlohmann::json::parse(written.substr(HeadersLead.size()), nullptr, false);
    Require(json.is_object(), "the response headers are one JSON object");
    for (const platform::web::Header& header : headers) {
        const std::string name = AsUtf8(header.Name);
        // Names are compared without case, so "Via" and "via" must have been merged into one
        // member.
        const auto matches = std::ranges::count_if(
            json.items(), [&](const auto& member) { return SameName(member.key(), name); });
        Require(matches == 1, "every header name is one member");
        const auto member =
            std::ranges::find_if(json.items(), [&](const auto& item) { return SameName(item.key(), name); });
        const auto value = (*member).value().template get<std::string>();
        if (IsCredential(name)) {
            Require(value == game::view::RedactedValue, "a credential header's value is redacted");
        } else {
            // A search, not an equality: headers of the same name share one member, so with "Via:
            // a" and "via: b" each value is only a part of it.
            Require(value.find(AsUtf8(header.Value)) != std::string::npos, "every header value is kept");
        }
    }
}

void CheckLine(FuzzInput& input) {
    const std::string_view method = input.Text();
    const std::string_view url = input.Text();
    const auto retryTimes = static_cast<std::int32_t>(input.Number(4));
    const WebRequestException failure = ReadFailure(input);
    fmt::memory_buffer out;
    game::view::AppendWebRequestLine(out, method, retryTimes, url, failure);
    const std::string_view line(out.data(), out.size());
    Require(platform::core::IsUtf8(line), "the line is UTF-8");

    // The expected text is built apart from the composer. The message is composed from error and
    // body first and then converted as one text, not piece by piece.
    const std::string opening =
        fmt::format("[{0}][{1}][{2}] Result:{3}, Code:{4}, Message:{5}", AsUtf8(method), retryTimes,
                    AsUtf8(url), platform::web::ToString(failure.Result()), failure.ResponseCode(),
                    AsUtf8(WebRequestException::ComposeMessage(failure.Error(), failure.Text())));
    Require(line.starts_with(opening), "the line opens with the request and the whole message");
    const std::string_view rest = line.substr(opening.size());
    if (failure.ResponseHeaders()) {
        CheckHeaders(rest, *failure.ResponseHeaders());
    } else {
        Require(rest.empty(), "a failure without headers ends with its message");
    }
}

// The number of an upper-case hexadecimal digit, as AppendDataString writes them; none otherwise.
std::optional<int> HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Turns %C3%A9 into the two bytes C3 A9 and copies anything else. A cut or lower-case escape gives
// no value, which CheckReportUrl sees as a mismatch.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '%') {
            bytes.push_back(text[at]);
            continue;
        }
        if (text.size() - at < 3) return std::nullopt;
        const std::optional<int> high = HexDigit(text[at + 1]);
        const std::optional<int> low = HexDigit(text[at + 2]);
        if (!high || !low) return std::nullopt;
        bytes.push_back(static_cast<char>(*high * 16 + *low));
        at += 2;
    }
    return bytes;
}

// Takes "&<name>=<value>" off the front of `query` and returns the value decoded.
std::optional<std::string> TakeValue(std::string_view& query, std::string_view name) {
    const std::string lead = fmt::format("&{0}=", name);
    if (!query.starts_with(lead)) return std::nullopt;
    query.remove_prefix(lead.size());
    // The cut comes before decoding, so an '&' inside a field must have been written as %26; a
    // bare one would end the value early. For the last value find gives npos and the whole rest is
    // taken.
    const std::string_view value = query.substr(0, query.find('&'));
    query.remove_prefix(value.size());
    return PercentDecoded(value);
}

void CheckReportUrl(FuzzInput& input) {
    game::view::ReportFields fields;
    fields.BuildType = input.Byte();
    fields.GameVersion = input.Text();
    fields.LastCode = input.Text();
    fields.LastUid = input.Text();
    fields.Message = input.Rest();
    fmt::memory_buffer out;
    game::view::AppendReportUrl(out, LogHost, fields);
    std::string_view url(out.data(), out.size());
    // The cast matters where char is signed: byte E9 would be negative there and pass as below
    // 0x80.
    Require(std::ranges::all_of(url, [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
            "the report address is pure ASCII");

    const std::string opening =
        fmt::format("{0}{1}?APIVersion={2}", LogHost, game::view::ReportPath, game::view::ReportApiVersion);
    Require(url.starts_with(opening), "the report address opens with the log service's path");
    url.remove_prefix(opening.size());
    // An empty optional equals no value, so a missing name or a bad escape fails here too.
    Require(TakeValue(url, "buildType") == std::to_string(fields.BuildType), "the build type is its number");
    // TakeValue looks only at the front of the address, so this list also fixes the order of the
    // parameters.
    for (const auto& [name, value] : {std::pair{"gameVersion", fields.GameVersion},
                                      {"lastCode", fields.LastCode},
                                      {"lastUid", fields.LastUid},
                                      {"message", fields.Message}}) {
        Require(TakeValue(url, name) == value, "each report value decodes back to its field");
    }
    Require(url.empty(), "nothing follows the message");
}

}  // namespace

int FuzzLaunchReport(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(std::span(data, size));
    // Both checks share one read position, so their order is part of the input format: the line's
    // fields come first, and the report's message then takes whatever is left.
    CheckLine(input);
    CheckReportUrl(input);
    return FuzzAccepted;
}

}  // namespace game::fuzz
