/*
 * Builds the failure of a web request: the category, the error text and, when there is one, the
 * response's body joined into the single message that what() returns.
 */
#include "platform/web/WebRequestException.h"

#include <algorithm>
#include <cctype>

namespace platform::web {

namespace {

bool IsBlank(std::string_view text) {
    // True for empty text as well. The unsigned char parameter matters: isspace is undefined for
    // the negative values that bytes above 127 can have as plain char.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

std::string_view ToString(WebRequestResult result) noexcept {
    switch (result) {
        case WebRequestResult::ConnectionError:
            return "ConnectionError";
        case WebRequestResult::ProtocolError:
            return "ProtocolError";
        case WebRequestResult::DataProcessingError:
            return "DataProcessingError";
    }
    // Reached only by a value outside the enumeration, cast from a number.
    return "ConnectionError";
}

std::string WebRequestException::ComposeMessage(const std::string& error,
                                                const std::optional<std::string>& text) {
    // With error "HTTP/1.1 404 Not Found", the text "gone" gives "HTTP/1.1 404 Not Found\ngone",
    // while " \n" gives the error alone.
    if (!text || IsBlank(*text)) return error;
    return error + "\n" + *text;
}

// The base is initialised before the members, so the message is composed from error and text
// before they are moved from.
WebRequestException::WebRequestException(WebRequestResult result, std::string error,
                                         std::int64_t responseCode, std::optional<std::string> text,
                                         std::optional<HeaderList> responseHeaders)
    : std::runtime_error(ComposeMessage(error, text)),
      _result(result),
      _error(std::move(error)),
      _responseCode(responseCode),
      _text(std::move(text)),
      _responseHeaders(std::move(responseHeaders)) {}

}  // namespace platform::web
