// WebRequestException: the failure an awaited web request raises.
//
// Raised when a request ends in a connection error (nothing usable arrived: refused, reset,
// TLS peer not trusted, timed out, stalled, cut short, a location that is not allowed), a
// protocol error (a complete response with HTTP status 400 or above) or a data processing error
// (the received body could not be taken: larger than its cap, bad content encoding).
//
// Members:
//   Result()          the category; ToString gives "ConnectionError", "ProtocolError" or
//                     "DataProcessingError".
//   Error()           the HTTP client's error text, e.g. "HTTP/1.1 404 Not Found" or
//                     "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server".
//   ResponseCode()    the HTTP status of the response, 0 when none arrived.
//   Text()            the response body as text, present for protocol errors; none for the
//                     other categories, whose bodies are partial or unbounded. A body up to
//                     ErrorTextCap bytes (or its request kind's cap, if smaller) is the whole
//                     text. Of a longer one only that much was ever held or received: the
//                     request stopped there, and the text is the bytes kept, less a UTF-8
//                     character cut short, followed by the marker of platform/core/TextCut.h,
//                     "... [cut at K of N bytes]", or "... [cut at K of an unknown number of
//                     bytes]" when no length was announced (a chunked body).
//   ResponseHeaders() the final response's headers in arrival order; none when no response
//                     (no status line) arrived.
//   Message()         Error() alone when Text() is none, empty or only white space; otherwise
//                     Error(), "\n" and Text(). what() returns the same text.
//
// A value type: copyable, safe to keep after the request is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/web/HeaderList.h"

namespace platform::web {

enum class WebRequestResult { ConnectionError, ProtocolError, DataProcessingError };

// The most of an error response's body a failure keeps: enough for any error page to be read,
// small enough to be written to the local log on every attempt.
inline constexpr std::size_t ErrorTextCap = std::size_t{64} << 10;

std::string_view ToString(WebRequestResult result) noexcept;

class WebRequestException : public std::runtime_error {
public:
    WebRequestException(WebRequestResult result, std::string error, std::int64_t responseCode,
                        std::optional<std::string> text, std::optional<HeaderList> responseHeaders);

    WebRequestResult Result() const noexcept { return _result; }
    const std::string& Error() const noexcept { return _error; }
    std::int64_t ResponseCode() const noexcept { return _responseCode; }
    const std::optional<std::string>& Text() const noexcept { return _text; }
    const std::optional<HeaderList>& ResponseHeaders() const noexcept { return _responseHeaders; }
    std::string Message() const { return what(); }

    // The message rule on its own, for callers that build such a text without a failure.
    static std::string ComposeMessage(const std::string& error, const std::optional<std::string>& text);

private:
    WebRequestResult _result;
    std::string _error;
    std::int64_t _responseCode;
    std::optional<std::string> _text;
    std::optional<HeaderList> _responseHeaders;
};

}  // namespace platform::web
