// WebClient: HTTP GET and form POST for frame-loop coroutines, over one libcurl multi handle.
//
//   auto response = co_await web.GetAsync(url);                    // status, body, headers
//   auto answer = co_await web.PostFormAsync(url, {{"buildType", "2"}});
//
// Each call starts its transfer at once (the task is eager) and suspends; the engine's web
// phase (FramePhase::PumpWeb) moves every transfer on without blocking, and a finished one
// resumes its coroutine in the same frame's update step. Between frames, WaitForWork sleeps in
// curl_multi_poll for at most the frame's spare time, so the main thread never waits on the
// network and never spins while a transfer waits on it.
//
// On success a call yields a WebResponse; on failure it throws WebRequestException (see that
// header for the categories): HTTP status 400 or above is a protocol error (whose body is kept
// to ErrorTextCap and cut past it, the transfer stopping there), any other body past its cap a
// data processing error, everything that kept a usable response from arriving (refused,
// reset, untrusted peer, connect timeout, stall, deadline, cut short, too many redirects, a
// location that is not allowed, a broken transfer driver) a connection error. Each attempt has
// its own easy handle, released when the attempt ends, succeeded or failed. Connections are
// kept for reuse.
//
// Limits (WebSettings): Api and Report requests have a total deadline, Content requests none
// unless one is set; every request fails by the stall rule, checked on every web phase. When
// the driver of the multi handle fails (curl_multi_perform or curl_multi_poll returns an
// error), every running request fails with a connection error that names the call and
// libcurl's text, and later requests run in a fresh multi handle.
//
// Safety: peers are always verified, against WebSettings::CaBundle alone when it is set (the
// system's authorities are then not consulted), and over TLS 1.2 or later only, whatever the
// system's TLS policy would allow; a peer that cannot be verified, or speaks only an older TLS,
// fails as a connection error before any request is sent. Only https is spoken, on redirects as
// well, which stop after WebSettings::MaxRedirects hops; file:// works only inside
// WebSettings::DataFolder.
//
// A request may be started before the frame loop runs (StartPostEarly): its transfer then moves
// on from a thread of the web layer's own until the main thread next starts or drops a request
// (Transfer.h), and the first PostFormAsync of exactly that request (same address, same fields)
// takes it over instead of sending it again, whatever it has come to by then. The request is sent
// once either way, exactly as PostFormAsync sends it.
//
// Lifetimes: the client registers itself with the engine for the web phase when made and
// removes itself when destroyed; it must not outlive the engine. Destroying a task (or its
// coroutine) that awaits a request takes the request out at once; destroying the client fails
// the requests still running with a connection error. Main thread only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystem.h"
#include "platform/tasks/Task.h"
#include "platform/web/BodySink.h"
#include "platform/web/FormEncoding.h"
#include "platform/web/WebRequestException.h"
#include "platform/web/WebResponse.h"
#include "platform/web/WebSettings.h"

namespace platform::web {

class MultiDriver;

namespace detail {
class Transfer;
class TransferSet;
class WebRequestAwaiter;
struct RequestPlan;
}  // namespace detail

struct RequestOptions {
    // Selects the body cap (WebSettings::BodyCaps).
    RequestKind Kind = RequestKind::Api;
};
// Callers write `co_await web.GetAsync(url, {RequestKind::Content})`. g++ 12 destroys a braced
// temporary inside a co_await expression twice, which is harmless only while nothing in it
// owns memory.
static_assert(std::is_trivially_destructible_v<RequestOptions>);

class WebClient final : public engine::FrameSystem {
public:
    // Drives the transfers with libcurl's own calls.
    WebClient(engine::Engine& engine, WebSettings settings);
    // Drives them through `driver` (MultiDriver.h), which must outlive the client.
    WebClient(engine::Engine& engine, WebSettings settings, MultiDriver& driver);
    ~WebClient() override;
    WebClient(const WebClient&) = delete;
    WebClient& operator=(const WebClient&) = delete;

    // GET of `url`, without a body and without extra headers.
    tasks::Task<WebResponse> GetAsync(std::string url, RequestOptions options = {});
    // GET of `url` as a Content request whose body goes to `sink` as it arrives (BodySink.h)
    // instead of into the response, with `headers` ("Name: value" lines, none holding a line
    // break) added to the request. Yields the final status and headers with an empty Body; fails
    // as GetAsync does, or with what the sink threw.
    tasks::Task<WebResponse> GetIntoAsync(std::string url, BodySink& sink, std::vector<std::string> headers);
    // POST of `fields` as an "application/x-www-form-urlencoded" body (FormEncoding.h).
    tasks::Task<WebResponse> PostFormAsync(std::string url, FormFields fields, RequestOptions options = {});
    // Starts the POST PostFormAsync(url, fields) would send, now, for a PostFormAsync of the same
    // request to take over (see above). A second early request replaces none: it is ignored. One
    // that nothing takes over ends with the client (its answer unread).
    void StartPostEarly(std::string url, const FormFields& fields);

    const WebSettings& Settings() const noexcept { return _settings; }
    // Requests whose transfer is still running.
    std::size_t RunningCount() const noexcept;

    void RunPhase(engine::Engine& engine, engine::FramePhase phase) override;
    bool WantsToWait() const override { return RunningCount() > 0; }
    void WaitForWork(std::chrono::milliseconds budget) override;

private:
    // The early request when `plan` is exactly it, taken once; otherwise a new transfer.
    detail::WebRequestAwaiter Start(const detail::RequestPlan& plan);

    engine::Engine& _engine;
    WebSettings _settings;
    std::unique_ptr<detail::TransferSet> _transfers;
    std::shared_ptr<detail::Transfer> _early;
    std::string _earlyUrl;
    std::string _earlyBody;
};

}  // namespace platform::web
