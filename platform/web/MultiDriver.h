// MultiDriver: the two calls that move a multi handle on, behind a seam.
//
// The web layer's transfer set drives its multi handle only through this interface, so a test
// can make the driver break (a perform or a poll that returns an error) under real requests.
// Curl() is libcurl's own and the one every client uses unless told otherwise; it keeps no
// state and lives for the whole process. A driver given to a client must outlive it.
//
// Both calls have libcurl's meaning: Perform moves every transfer on without blocking and
// stores how many still run; Poll sleeps until a transfer has work or `timeoutMs` passes and
// stores how many sockets are ready. Any result but CURLM_OK means the multi handle is broken:
// the set fails every transfer in it and starts a fresh one.
#pragma once

#include <curl/curl.h>

namespace platform::web {

class MultiDriver {
public:
    virtual ~MultiDriver() = default;
    virtual CURLMcode Perform(CURLM* multi, int* stillRunning) = 0;
    virtual CURLMcode Poll(CURLM* multi, int timeoutMs, int* ready) = 0;

    static MultiDriver& Curl() noexcept;
};

}  // namespace platform::web
