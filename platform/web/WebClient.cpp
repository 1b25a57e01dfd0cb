/*
 * Turns GET and form POST calls into transfers that frame-loop coroutines await. The request
 * methods build a plan and pass it to Start, which adds a transfer to the shared set and wraps it
 * in an awaiter. The engine's web phase then moves that set on through RunPhase, and WaitForWork
 * sleeps on it between frames.
 */
#include "platform/web/WebClient.h"

#include <mutex>
#include <utility>

#include "platform/web/Transfer.h"

namespace platform::web {

namespace {

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A throw leaves the flag unset, so the next client made tries the initialisation again.
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("cannot initialise libcurl");
    });
}

}  // namespace

WebClient::WebClient(engine::Engine& engine, WebSettings settings)
    : WebClient(engine, std::move(settings), MultiDriver::Curl()) {}

WebClient::WebClient(engine::Engine& engine, WebSettings settings, MultiDriver& driver)
    : _engine(engine), _settings(std::move(settings)) {
    InitialiseCurlOnce();
    _transfers = std::make_unique<detail::TransferSet>(driver);
    // Registered last: if an earlier step throws, the engine keeps no reference to a half-built
    // client.
    _engine.AddSystem(engine::FramePhase::PumpWeb, *this);
}

WebClient::~WebClient() {
    // Unregistered first, so no web phase can reach the transfer set once it is gone.
    _engine.RemoveSystem(*this);
    _transfers.reset();
}

std::size_t WebClient::RunningCount() const noexcept { return _transfers->Count(); }

detail::WebRequestAwaiter WebClient::Start(const detail::RequestPlan& plan) {
    // The exchange empties _early, so a second identical POST goes out as a new transfer. Kind
    // must match too: the same address and fields sent as Report start their own request.
    if (_early && plan.PostBody && plan.Url == _earlyUrl && *plan.PostBody == _earlyBody &&
        plan.Kind == RequestKind::Api && plan.Headers.empty() && !plan.Sink)
        return detail::WebRequestAwaiter{std::exchange(_early, nullptr)};
    auto transfer = std::make_shared<detail::Transfer>(_settings, plan);
    _transfers->Add(transfer);
    return detail::WebRequestAwaiter{std::move(transfer)};
}

// The awaiter is a named local, and the plan a temporary that ends before the suspension:
// g++ 12 destroys temporaries of a co_await operand twice when they own memory.
tasks::Task<WebResponse> WebClient::GetAsync(std::string url, RequestOptions options) {
    detail::WebRequestAwaiter request =
        Start(detail::RequestPlan{std::move(url), std::nullopt, options.Kind});
    co_return co_await request;
}

tasks::Task<WebResponse> WebClient::GetIntoAsync(std::string url, BodySink& sink,
                                                 std::vector<std::string> headers) {
    // The plan holds only a pointer to the sink, so the sink must outlive the request.
    detail::WebRequestAwaiter request = Start(
        detail::RequestPlan{std::move(url), std::nullopt, RequestKind::Content, std::move(headers), &sink});
    co_return co_await request;
}

tasks::Task<WebResponse> WebClient::PostFormAsync(std::string url, FormFields fields,
                                                  RequestOptions options) {
    detail::WebRequestAwaiter request =
        Start(detail::RequestPlan{std::move(url), EncodeForm(fields), options.Kind});
    co_return co_await request;
}

void WebClient::StartPostEarly(std::string url, const FormFields& fields) {
    // Once Start has handed the early request over, _early is null and another may be started.
    if (_early) return;
    std::string body = EncodeForm(fields);
    // The plan gets copies of url and body, because the originals are kept below for Start to
    // compare.
    auto transfer =
        std::make_shared<detail::Transfer>(_settings, detail::RequestPlan{url, body, RequestKind::Api});
    _transfers->Add(transfer);
    _transfers->DriveInBackground();
    _early = std::move(transfer);
    _earlyUrl = std::move(url);
    _earlyBody = std::move(body);
}

void WebClient::RunPhase(engine::Engine&, engine::FramePhase phase) {
    if (phase == engine::FramePhase::PumpWeb) _transfers->Perform();
}

void WebClient::WaitForWork(std::chrono::milliseconds budget) { _transfers->Wait(budget); }

}  // namespace platform::web
