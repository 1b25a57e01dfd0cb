#include "view/LaunchReport.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace game::launcher {

namespace {

bool IsUnreserved(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

void Append(fmt::memory_buffer& out, std::string_view text) {
    out.append(text.data(), text.data() + text.size());
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Headers that carry credentials: a session cookie set by an error page must not travel on to
// the log service or sit in the local log.
bool IsCredentialHeader(std::string_view name) noexcept {
    for (std::string_view secret : {"Set-Cookie", "Cookie", "Authorization", "Proxy-Authorization"})
        if (EqualsIgnoringCase(name, secret)) return true;
    return false;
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

void AppendWebRequestLine(fmt::memory_buffer& out, std::string_view method, std::int32_t retryTimes,
                          std::string_view url, const platform::web::WebRequestException& e) {
    fmt::format_to(std::back_inserter(out), "[{0}][{1}][{2}] ", method, retryTimes, url);
    fmt::format_to(std::back_inserter(out), "Result:{0}, ", platform::web::ToString(e.Result()));
    fmt::format_to(std::back_inserter(out), "Code:{0}, ", e.ResponseCode());
    fmt::format_to(std::back_inserter(out), "Message:{0}", e.Message());
    if (const auto& headers = e.ResponseHeaders()) {
        // ordered_json keeps the headers in arrival order.
        nlohmann::ordered_json json = nlohmann::ordered_json::object();
        for (const auto& [name, value] : *headers)
            json[name] = IsCredentialHeader(name) ? std::string(RedactedValue) : value;
        fmt::format_to(std::back_inserter(out), ", ResponseHeaders:{0}", json.dump());
    }
}

void AppendReportUrl(fmt::memory_buffer& out, std::string_view logHost, const ReportFields& fields) {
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
    AppendDataString(out, fields.Message);
}

}  // namespace game::launcher
