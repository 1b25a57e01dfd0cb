// BodySink: where a streamed response body goes, a piece at a time as it arrives, instead of into
// WebResponse::Body.
//
// WebClient::GetIntoAsync hands the sink the final response's status and headers (Begin) before
// the first byte of its body, then every piece of the body (Take), on the main thread inside the
// web phase. A response without a body calls neither; an error response (status 400 or above),
// an interim response or a followed redirect never reaches the sink: the first is kept as the
// failure's text, as it is for any request. The body cap of Content requests still holds for the
// bytes handed to the sink.
//
// A sink that throws from either call ends the transfer: the request fails with that exception,
// rethrown at the await. The sink must outlive the request.
#pragma once

#include <cstdint>
#include <span>

#include "platform/web/HeaderList.h"

namespace platform::web {

class BodySink {
public:
    virtual ~BodySink() = default;
    virtual void Begin(std::int64_t status, const HeaderList& headers) = 0;
    virtual void Take(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace platform::web
