// LaunchReport: how the launch log writes a failed web request as one line, and how a line
// travels to the remote log service as the query of one GET request.
//
// The line of a web request failure is, in this order:
//   "[<method>][<retry count>][<url>] " "Result:<category>, " "Code:<response code>, "
//   "Message:<message>" and, only when the failure carries response headers,
//   ", ResponseHeaders:<headers as one JSON object, names as members, values as strings>",
// where the values of the credential headers (Set-Cookie, Cookie, Authorization,
// Proxy-Authorization) are written as RedactedValue.
// The report address is the log service's "/logstores/client/track?APIVersion=0.6.0" followed
// by "&buildType=", "&gameVersion=", "&lastCode=", "&lastUid=" and "&message=" with their
// values; every value but the build type is escaped as an RFC 3986 data string (see
// AppendDataString). Nothing caps the length: a long line makes a long address.
//
// Both are composed into a caller's buffer (a PooledBuffer). Pure functions.
#pragma once

#include <fmt/format.h>
#include <cstdint>
#include <string_view>

#include "platform/web/WebRequestException.h"

namespace game::launcher {

inline constexpr std::string_view ReportPath = "/logstores/client/track";
inline constexpr std::string_view ReportApiVersion = "0.6.0";
inline constexpr const char* RedactedValue = "[redacted]";

// Appends `text` percent-encoded: every byte other than ASCII letters, digits, "-", ".", "_"
// and "~" becomes "%" and two upper-case hexadecimal digits.
void AppendDataString(fmt::memory_buffer& out, std::string_view text);

void AppendWebRequestLine(fmt::memory_buffer& out, std::string_view method, std::int32_t retryTimes,
                          std::string_view url, const platform::web::WebRequestException& e);

struct ReportFields {
    std::uint8_t BuildType = 0;
    std::string_view GameVersion;
    std::string_view LastCode;
    std::string_view LastUid;
    std::string_view Message;
};

// `logHost` is "https://host" without a trailing slash.
void AppendReportUrl(fmt::memory_buffer& out, std::string_view logHost, const ReportFields& fields);

}  // namespace game::launcher
