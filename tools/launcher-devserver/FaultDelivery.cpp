/*
 * Carries out faults in two steps: RunBeforeAnswer waits or drops the connection and says whether
 * an answer may follow, and Deliver then turns the routed answer into a plain, altered or
 * deliberately broken response. Answers sent in pieces are body providers, which the library calls
 * after Deliver has returned; they therefore own their data through shared pointers and copies.
 * ClientWatch makes the waits end early when the client leaves or the server stops.
 */
#include "tools/launcher-devserver/FaultDelivery.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace tools::devserver {

namespace {

constexpr std::int64_t DefaultStatus = 500;
constexpr std::chrono::milliseconds DefaultDelay{1000};
constexpr std::chrono::milliseconds DefaultDripInterval{100};
// The largest piece a chunked provider writes in one call.
constexpr std::size_t StreamBlockSize = 16 * 1024;
constexpr std::uint64_t DefaultErrorBodySize = std::uint64_t{5} << 20;

constexpr std::string_view HtmlPage =
    "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
    "<body><h1>Sign in to continue</h1><p>This network needs you to sign in.</p></body></html>\n";

// A rule's value of zero or less means none was given, here and in BytesOr.
std::chrono::milliseconds MillisecondsOr(std::int64_t value, std::chrono::milliseconds fallback) {
    return value > 0 ? std::chrono::milliseconds(value) : fallback;
}

std::uint64_t BytesOr(std::int64_t value, std::uint64_t fallback) {
    return value > 0 ? static_cast<std::uint64_t>(value) : fallback;
}

// Replaces the routed answer altogether: a value of 503 gives status 503, and 0 gives 500.
void DeliverStatus(httplib::Response& response, std::int64_t value) {
    response.status = static_cast<int>(value > 0 ? value : DefaultStatus);
    response.set_header("X-Fault", "status");
    response.set_content("fault: HTTP " + std::to_string(response.status) + "\n", "text/plain");
}

void DeliverDrip(httplib::Response& response, Answer answer, std::chrono::milliseconds interval,
                 const ClientWatch& watch, const SentCounter& sent) {
    auto body = std::make_shared<std::string>(std::move(answer.Body));
    response.status = answer.Status;
    response.set_content_provider(
        body->size(), answer.ContentType,
        [body, interval, watch, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (!watch.Wait(interval) || !sink.write(body->data() + offset, 1)) return false;
            sent(1);
            return true;
        });
}

// Announces the full length but stops short, so the client sees a broken transfer. For a body of
// 10 bytes, value 4 sends 4, value 0 sends half, which is 5, and value 50 is lowered to 10 and
// then to 9.
void DeliverCut(httplib::Response& response, Answer answer, std::int64_t value, const SentCounter& counter) {
    auto body = std::make_shared<std::string>(std::move(answer.Body));
    std::size_t sent =
        value > 0 ? std::min<std::size_t>(static_cast<std::size_t>(value), body->size()) : body->size() / 2;
    // A cut that would send everything would not be a cut: keep at least one byte back.
    if (sent == body->size() && sent > 0) --sent;
    response.status = answer.Status;
    response.set_content_provider(
        body->size(), answer.ContentType,
        [body, sent, counter](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < sent && sink.write(body->data() + offset, sent - offset)) counter(sent - offset);
            // Returned even after a good write: this is what breaks the transfer off before the
            // announced length.
            return false;
        });
}

// Sends the true body unchanged but without a Content-Length, in blocks: 20000 bytes go as 16384
// and 3616, then done() ends the chunks. An empty body is done at the first call.
void DeliverChunked(httplib::Response& response, Answer answer, const SentCounter& counter) {
    auto body = std::make_shared<std::string>(std::move(answer.Body));
    auto offset = std::make_shared<std::size_t>(0);
    response.status = answer.Status;
    response.set_chunked_content_provider(
        answer.ContentType, [body, offset, counter](std::size_t, httplib::DataSink& sink) {
            if (*offset >= body->size()) {
                sink.done();
                return true;
            }
            const std::size_t size = std::min(StreamBlockSize, body->size() - *offset);
            if (!sink.write(body->data() + *offset, size)) return false;
            *offset += size;
            counter(size);
            return true;
        });
}

// A chunked body of `cap` bytes, which announces no length.
void DeliverStream(httplib::Response& response, int status, const char* contentType, std::uint64_t cap,
                   const SentCounter& counter) {
    auto sent = std::make_shared<std::uint64_t>(0);
    // One block of filler, written again for each piece, so a large cap costs no more memory.
    auto block = std::make_shared<std::string>(StreamBlockSize, 'x');
    response.status = status;
    response.set_chunked_content_provider(
        contentType, [sent, block, cap, counter](std::size_t, httplib::DataSink& sink) {
            if (*sent >= cap) {
                sink.done();
                return true;
            }
            // The last piece is shortened to what is left, so the total is exactly `cap`.
            auto size = static_cast<std::size_t>(std::min<std::uint64_t>(block->size(), cap - *sent));
            if (!sink.write(block->data(), size)) return false;
            *sent += size;
            counter(size);
            return true;
        });
}

}  // namespace

// Returns true only when the full time has passed, and false when the client has left, the server
// is stopping or poll has failed. A duration of zero returns true without polling.
bool ClientWatch::Wait(std::chrono::milliseconds duration) const {
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // Readable data is not asked for on the client's socket, so a further request sent early
        // does not end the wait. A client that closes only its sending side counts as gone.
        pollfd watched[2] = {{_clientSocket, POLLRDHUP, 0}, {_stopEvent, POLLIN, 0}};
        // Polls at most a minute at a time, which keeps a long wait within poll's int; the loop
        // then works out afresh what is left.
        int ready = ::poll(watched, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        if (watched[1].revents != 0) return false;
        if (watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return false;
    }
}

// Without `reset` the connection is shut both ways and the descriptor stays open for the library
// to close. If the socket pair cannot be made, a reset falls back to that.
void ClientWatch::Drop(bool reset) const noexcept {
    int placeholder[2];
    if (reset && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, placeholder) == 0) {
        // A zero linger makes the last close of the connection send a reset. dup2 performs
        // that close while the descriptor number stays valid for the server library: it now
        // names a socket whose peer is gone, so the library's next read ends at once.
        linger abort{1, 0};
        ::setsockopt(_clientSocket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(placeholder[1]);
        ::dup2(placeholder[0], _clientSocket);
        ::close(placeholder[0]);
        return;
    }
    ::shutdown(_clientSocket, SHUT_RDWR);
}

bool RunBeforeAnswer(const FaultRule& fault, const ClientWatch& watch, const DeliveryLimits& limits) {
    switch (fault.Kind) {
        case FaultKind::Refuse:
            watch.Drop(false);
            return false;
        case FaultKind::Reset:
            watch.Drop(true);
            return false;
        case FaultKind::Stall:
            // The result is ignored because the connection is dropped either way. A value of 90000
            // under a cap of 60000 waits 60000 ms; no value waits the whole cap.
            watch.Wait(std::min(MillisecondsOr(fault.Value, limits.StallCap), limits.StallCap));
            watch.Drop(false);
            return false;
        case FaultKind::Delay:
            // Unlike a stall, this wait is not limited by StallCap.
            if (watch.Wait(MillisecondsOr(fault.Value, DefaultDelay))) return true;
            watch.Drop(false);
            return false;
        // The other kinds act later, in Deliver, or have their effect on the range that is
        // answered.
        default:
            return true;
    }
}

// Sets up the response for one request. The `sent` counter goes only to the piecewise answers; the
// caller counts a body that is set whole.
void Deliver(const httplib::Request& request, httplib::Response& response, Answer answer,
             const std::optional<FaultRule>& fault, const ClientWatch& watch, const DeliveryLimits& limits,
             const SentCounter& sent) {
    if (!fault) {
        response.status = answer.Status;
        response.set_content(answer.Body, answer.ContentType);
        return;
    }
    std::int64_t value = fault->Value;
    switch (fault->Kind) {
        case FaultKind::Status:
            DeliverStatus(response, value);
            return;
        case FaultKind::Redirect:
            // Points back at the same target, so a client that follows it asks for the same thing
            // again.
            response.set_redirect(request.target, 302);
            return;
        case FaultKind::Downgrade:
            response.set_redirect("http://" + request.get_header_value("Host") + request.target, 302);
            return;
        case FaultKind::Html:
            response.status = 200;
            response.set_content(std::string(HtmlPage), "text/html; charset=utf-8");
            return;
        case FaultKind::Wrong:
            // An empty body has no byte to change, so it is given some first.
            if (answer.Body.empty()) answer.Body = "wrong";
            // Inverting the bits changes each byte and keeps the length: 0x41 becomes 0xBE. Status
            // and headers stay those of the true answer, so only a check of the content can tell.
            for (char& byte : answer.Body) byte = static_cast<char>(~static_cast<unsigned char>(byte));
            break;
        case FaultKind::Drip:
            DeliverDrip(response, std::move(answer), MillisecondsOr(value, DefaultDripInterval), watch, sent);
            return;
        case FaultKind::Cut:
            DeliverCut(response, std::move(answer), value, sent);
            return;
        case FaultKind::Chunked:
            DeliverChunked(response, std::move(answer), sent);
            return;
        case FaultKind::Endless:
            // A range request gets its part's status and Content-Range, then more than any part holds.
            DeliverStream(response, answer.Status == 206 ? 206 : 200, "application/octet-stream",
                          value > 0 ? std::min<std::uint64_t>(value, limits.EndlessCap) : limits.EndlessCap,
                          sent);
            return;
        case FaultKind::ErrorBody:
            response.status = 500;
            // Built whole in memory and sent with its length; ErrorStream sends the same amount in
            // chunks, with no length announced.
            response.set_content(std::string(BytesOr(value, DefaultErrorBodySize), 'x'), "text/plain");
            return;
        case FaultKind::ErrorStream:
            DeliverStream(response, 500, "text/plain", BytesOr(value, DefaultErrorBodySize), sent);
            return;
        // Delay has already waited, and Whole and Elsewhere have already changed the range, so
        // their answer goes out as it is.
        default:
            break;
    }
    response.status = answer.Status;
    response.set_content(answer.Body, answer.ContentType);
}

}  // namespace tools::devserver
