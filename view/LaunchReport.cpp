#include "view/LaunchReport.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/core/TextCut.h"
#include "platform/core/Utf8.h"

namespace game::view {

namespace {

bool IsUnreserved(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void Append(fmt::memory_buffer& out, std::string_view text) {
    out.append(text.data(), text.data() + text.size());
}

// ASCII only, whatever the process's locale: header names compare that way.
char AsciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Headers that carry credentials: a session cookie set by an error page must not travel on to
// the log service or sit in the local log.
bool IsCredentialHeader(std::string_view name) noexcept {
    for (std::string_view secret : {"Set-Cookie", "Cookie", "Authorization", "Proxy-Authorization"})
        if (EqualsIgnoringCase(name, secret)) return true;
    return false;
}

// HTTP's reading of field bytes (see the contract): whatever arrives, the result is UTF-8, which
// is all the JSON writer needs to never throw.
std::string AsUtf8(std::string_view bytes) {
    return platform::core::IsUtf8(bytes) ? std::string(bytes) : platform::core::Latin1ToUtf8(bytes);
}

struct Field {
    std::string Name;
    std::string Value;
};

// One field per name, in the order names first arrived. Names are compared once read as UTF-8,
// so two spellings that would become one JSON member are one field and no value is lost.
std::vector<Field> CombineFields(const platform::web::HeaderList& headers) {
    std::vector<Field> fields;
    for (const auto& header : headers) {
        std::string name = AsUtf8(header.Name);
        const bool secret = IsCredentialHeader(name);
        std::string value = secret ? std::string(RedactedValue) : AsUtf8(header.Value);
        const auto same = std::find_if(fields.begin(), fields.end(), [&](const Field& field) {
            return EqualsIgnoringCase(field.Name, name);
        });
        if (same == fields.end()) {
            fields.push_back({std::move(name), std::move(value)});
        } else if (!secret) {
            same->Value += ", ";
            same->Value += value;
        }
    }
    return fields;
}

std::size_t EscapedLength(unsigned char byte) noexcept { return IsUnreserved(byte) ? 1 : 3; }

std::size_t EscapedLength(std::string_view text) noexcept {
    std::size_t length = 0;
    for (const char c : text) length += EscapedLength(static_cast<unsigned char>(c));
    return length;
}

// `text` escaped, whole if that fits `room` bytes, otherwise its longest start that fits with the
// marker (see the contract). The marker of the whole length bounds the marker of any shorter cut.
void AppendDataStringWithin(fmt::memory_buffer& out, std::string_view text, std::size_t room) {
    if (EscapedLength(text) <= room) {
        AppendDataString(out, text);
        return;
    }
    const std::size_t markerLength = EscapedLength(platform::core::CutMarker(text.size(), text.size()));
    const std::size_t budget = room > markerLength ? room - markerLength : 0;
    std::size_t kept = 0;
    for (std::size_t used = 0; kept < text.size(); ++kept) {
        used += EscapedLength(static_cast<unsigned char>(text[kept]));
        if (used > budget) break;
    }
    kept = platform::core::CompleteUtf8Length(text.substr(0, kept));
    AppendDataString(out, text.substr(0, kept));
    AppendDataString(out, platform::core::CutMarker(kept, text.size()));
}

}  // namespace

void AppendDataString(fmt::memory_buffer& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            out.push_back(c);
        } else {
            const char escaped[3] = {'%', Hex[byte >> 4], Hex[byte & 0x0F]};
            out.append(escaped, escaped + 3);
        }
    }
}

// The message is composed again rather than taken from what(), which ends at the first NUL byte.
void AppendWebRequestLine(fmt::memory_buffer& out, std::string_view method, std::int32_t retryTimes,
                          std::string_view url, const platform::web::WebRequestException& e) {
    fmt::format_to(std::back_inserter(out), "[{0}][{1}][{2}] ", AsUtf8(method), retryTimes, AsUtf8(url));
    fmt::format_to(std::back_inserter(out), "Result:{0}, ", platform::web::ToString(e.Result()));
    fmt::format_to(std::back_inserter(out), "Code:{0}, ", e.ResponseCode());
    fmt::format_to(std::back_inserter(out), "Message:{0}",
                   AsUtf8(platform::web::WebRequestException::ComposeMessage(e.Error(), e.Text())));
    if (const auto& headers = e.ResponseHeaders()) {
        // ordered_json keeps the fields in arrival order; CombineFields made their names distinct.
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        for (auto& [name, value] : CombineFields(*headers)) json[std::move(name)] = std::move(value);
        fmt::format_to(std::back_inserter(out), ", ResponseHeaders:{0}", json.dump());
    }
}

void AppendReportUrl(fmt::memory_buffer& out, std::string_view logHost, const ReportFields& fields) {
    const std::size_t start = out.size();
    Append(out, logHost);
    Append(out, ReportPath);
    Append(out, "?APIVersion=");
    Append(out, ReportApiVersion);
    fmt::format_to(std::back_inserter(out), "&buildType={0}", static_cast<unsigned>(fields.BuildType));
    Append(out, "&gameVersion=");
    AppendDataString(out, fields.GameVersion);
    Append(out, "&lastCode=");
    AppendDataString(out, fields.LastCode);
    Append(out, "&lastUid=");
    AppendDataString(out, fields.LastUid);
    Append(out, "&message=");
    const std::size_t used = out.size() - start;
    AppendDataStringWithin(out, fields.Message, used < ReportUrlLimit ? ReportUrlLimit - used : 0);
}

}  // namespace game::view
