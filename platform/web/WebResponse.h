// WebResponse: what a web request that did not fail yields.
//
// The final response's HTTP status (200 for most; 0 for a file:// location, which has none),
// the whole body as bytes and the response headers in arrival order. A value type owned by the
// awaiting coroutine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/web/HeaderList.h"

namespace platform::web {

struct WebResponse {
    std::int64_t StatusCode = 0;
    std::vector<std::uint8_t> Body;
    HeaderList Headers;

    // The body taken as text, byte for byte.
    std::string Text() const { return std::string(Body.begin(), Body.end()); }
};

}  // namespace platform::web
