/*
 * Forwards both calls straight to libcurl through one driver, made on the first call to Curl().
 */
#include "platform/web/MultiDriver.h"

namespace platform::web {

namespace {

class CurlDriver final : public MultiDriver {
public:
    CURLMcode Perform(CURLM* multi, int* stillRunning) override {
        return curl_multi_perform(multi, stillRunning);
    }
    CURLMcode Poll(CURLM* multi, int timeoutMs, int* ready) override {
        // No extra descriptors are passed, so the wait covers the multi handle's own sockets.
        return curl_multi_poll(multi, nullptr, 0, timeoutMs, ready);
    }
};

}  // namespace

MultiDriver& MultiDriver::Curl() noexcept {
    static CurlDriver driver;
    return driver;
}

}  // namespace platform::web
