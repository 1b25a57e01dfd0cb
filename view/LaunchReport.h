// LaunchReport: how the launch log writes a failed web request as one line, and how a line
// travels to the remote log service as the query of one GET request.
//
// The line of a web request failure is, in this order:
//   "[<method>][<retry count>][<url>] " "Result:<category>, " "Code:<response code>, "
//   "Message:<message>" and, only when the failure carries response headers,
//   ", ResponseHeaders:<headers as one JSON object, names as members, values as strings>",
// where the message is the failure's Error() and Text() composed as its Message() is, in full
// (what() ends at a NUL byte, the line does not), and the values of the credential headers
// (Set-Cookie, Cookie, Authorization, Proxy-Authorization) are written as RedactedValue.
//
// The line is UTF-8 whatever bytes arrive. The method, the url, the message and each header
// name and value is written as it is when it is valid UTF-8, and otherwise read byte by byte as
// Latin-1 (each byte the character U+0000 to U+00FF of its number, HTTP's convention for field
// bytes), which loses nothing: a lone 0xE9 is written as "é". Control characters in the headers
// are escaped by the JSON writer ("\t", "\u0001"); in the message they stay as they are.
// Header lines whose names, so read, are equal without regard to ASCII case are one member, at
// the first line's position and with its spelling; its value is the lines' values in arrival
// order joined by ", ", as HTTP combines field lines ({Via:a, Link:x, via:b} is written
// {"Via":"a, b","Link":"x"}). A credential header's member is RedactedValue once, however many
// lines arrived.
//
// The report address is the log service's "/logstores/client/track?APIVersion=0.6.0" followed
// by "&buildType=", "&gameVersion=", "&lastCode=", "&lastUid=" and "&message=" with their
// values; every value but the build type is escaped as an RFC 3986 data string (see
// AppendDataString). The whole address is kept within ReportUrlLimit bytes by cutting the message
// alone, so that an over-long line is reported cut rather than refused by a server or lost in
// the HTTP client: the escaped message then ends after the last whole character that fits
// (never inside an escape, nor inside a UTF-8 character), followed by the escaped marker of
// platform/core/TextCut.h, "... [cut at K of N bytes]", counting the message's own bytes. The
// other fields are short by nature (a version, a login code, a uid) and are written whole; only
// if they alone leave no room for the marker can the address exceed the limit.
//
// Both are composed into a caller's buffer (a PooledBuffer). Pure functions. Neither composer
// throws for any bytes or any length of its inputs; the one failure left is std::bad_alloc when
// memory runs out, which may leave what was composed so far in `out`.
#pragma once

#include <fmt/format.h>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/web/WebRequestException.h"

namespace game::view {

inline constexpr std::string_view ReportPath = "/logstores/client/track";
inline constexpr std::string_view ReportApiVersion = "0.6.0";
inline constexpr const char* RedactedValue = "[redacted]";
// Common servers refuse a request line past 8 KiB (the dev server's library at 8192 bytes),
// far below libcurl's own limit of 8,000,000 bytes; 8000 leaves room for the method and version.
inline constexpr std::size_t ReportUrlLimit = 8000;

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

}  // namespace game::view
