// FaultDelivery: how an answer reaches the client under a fault rule (see FaultPlan.h).
//
// Internal to the dev server. Everything that waits (stall, delay, drip) waits through a
// ClientWatch, which ends the wait early when the client closes its side or the server stops,
// so no worker thread outlives either. Called on the server's worker threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <httplib.h>

#include "tools/launcher-devserver/FaultPlan.h"
#include "tools/launcher-devserver/FormCodec.h"

namespace tools::devserver {

struct Answer {
    int Status = 200;
    std::string ContentType = "text/plain";
    std::string Body;
    // Sent with the answer whatever the fault does to its body.
    Fields Headers = {};
};

// Counts body bytes as they are handed to the connection.
using SentCounter = std::function<void(std::uint64_t)>;

struct DeliveryLimits {
    std::chrono::milliseconds StallCap;
    std::uint64_t EndlessCap;
};

class ClientWatch {
public:
    ClientWatch(int clientSocket, int stopEvent) noexcept
        : _clientSocket(clientSocket), _stopEvent(stopEvent) {}
    // True when `duration` passed with the client still connected and the server running.
    bool Wait(std::chrono::milliseconds duration) const;
    // Closes the connection without an answer: an orderly close, or a TCP reset.
    void Drop(bool reset) const noexcept;

private:
    int _clientSocket;
    int _stopEvent;
};

// Runs the part of `fault` that comes before any answer. Returns false when the request gets
// no answer at all (the connection has been dropped); true when the answer should follow.
bool RunBeforeAnswer(const FaultRule& fault, const ClientWatch& watch, const DeliveryLimits& limits);

// Puts `answer` to `request` into `response`, shaped by `fault` when there is one. A body handed
// over whole is counted by the caller (Response::body); one sent piece by piece counts its
// pieces through `sent` as they go out.
void Deliver(const httplib::Request& request, httplib::Response& response, Answer answer,
             const std::optional<FaultRule>& fault, const ClientWatch& watch, const DeliveryLimits& limits,
             const SentCounter& sent);

}  // namespace tools::devserver
