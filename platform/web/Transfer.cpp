#include "platform/web/Transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/core/TextCut.h"
#include "platform/web/Location.h"
#include "platform/web/WebRequestException.h"

namespace platform::web::detail {

namespace {

constexpr const char* ShutDownText = "Request aborted: the web client was shut down";

std::string_view Trim(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// "HTTP/1.1 404 Not Found" as received; a status line without a reason phrase (HTTP/2) gets
// the standard one, so the error reads the same over either version.
std::string StatusError(std::string_view statusLine, long code) {
    std::string line(Trim(statusLine));
    if (std::count(line.begin(), line.end(), ' ') >= 2) return line;
    static constexpr std::pair<long, const char*> Reasons[] = {
        {400, "Bad Request"},         {401, "Unauthorized"},          {403, "Forbidden"},
        {404, "Not Found"},           {405, "Method Not Allowed"},    {408, "Request Timeout"},
        {429, "Too Many Requests"},   {500, "Internal Server Error"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    };
    const char* reason = nullptr;
    for (const auto& [known, text] : Reasons)
        if (known == code) reason = text;
    if (line.empty()) line = "HTTP " + std::to_string(code);
    return reason ? line + " " + reason : line;
}

template <typename Value>
void Set(CURL* easy, CURLoption option, Value value) {
    if (CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK) {
        throw WebRequestException(WebRequestResult::ConnectionError,
                                  std::string("cannot configure the request: ") + curl_easy_strerror(code), 0,
                                  std::nullopt, std::nullopt);
    }
}

}  // namespace

Transfer::Transfer(const WebSettings& settings, const RequestPlan& plan)
    : _bodyCap(settings.BodyCap(plan.Kind)),
      _sink(plan.Sink),
      _stall(settings.StallTime, static_cast<std::uint64_t>(settings.StallBytesPerSecond)) {
    try {
        Location location = ResolveLocation(plan.Url, settings.DataFolder);
        _easy = curl_easy_init();
        if (!_easy) {
            throw WebRequestException(WebRequestResult::ConnectionError, "cannot make a request handle", 0,
                                      std::nullopt, std::nullopt);
        }
        Configure(settings, RequestPlan{location.Url, plan.PostBody, plan.Kind, plan.Headers, plan.Sink},
                  location.Protocols, location.IsFile);
    } catch (...) {
        Fail(std::current_exception());
    }
}

Transfer::~Transfer() { Release(); }

void Transfer::Configure(const WebSettings& settings, const RequestPlan& plan, const char* protocols,
                         bool isFile) {
    Set(_easy, CURLOPT_URL, plan.Url.c_str());
    Set(_easy, CURLOPT_PROTOCOLS_STR, protocols);
    Set(_easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    Set(_easy, CURLOPT_FOLLOWLOCATION, isFile ? 0L : 1L);
    Set(_easy, CURLOPT_MAXREDIRS, settings.MaxRedirects);
    Set(_easy, CURLOPT_NOSIGNAL, 1L);
    Set(_easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.ConnectTimeout.count()));
    // 0 asks libcurl for no total limit.
    Set(_easy, CURLOPT_TIMEOUT_MS,
        static_cast<long>(settings.DeadlineOf(plan.Kind).value_or(std::chrono::milliseconds(0)).count()));
    Set(_easy, CURLOPT_NOPROGRESS, 0L);
    Set(_easy, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    Set(_easy, CURLOPT_XFERINFODATA, this);
    Set(_easy, CURLOPT_PREREQFUNCTION, &Transfer::OnRequestGoingOut);
    Set(_easy, CURLOPT_PREREQDATA, this);
    Set(_easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Set(_easy, CURLOPT_SSL_VERIFYHOST, 2L);
    Set(_easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Trust(settings);
    Set(_easy, CURLOPT_ERRORBUFFER, _errorText);
    Set(_easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    Set(_easy, CURLOPT_WRITEDATA, this);
    Set(_easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    Set(_easy, CURLOPT_HEADERDATA, this);
    // A report goes out while the ladder retries the request that failed. Were its connection
    // kept, that request's next attempt would take it up, and an attempt that meets a connection
    // the server dropped unanswered is repeated by libcurl on a fresh one: the server would see
    // two requests for one attempt.
    if (plan.Kind == RequestKind::Report) Set(_easy, CURLOPT_FORBID_REUSE, 1L);
    AddHeaders(plan.Headers);
    if (plan.PostBody) {
        Set(_easy, CURLOPT_POST, 1L);
        Set(_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.PostBody->size()));
        Set(_easy, CURLOPT_COPYPOSTFIELDS, plan.PostBody->c_str());
    }
}

void Transfer::AddHeaders(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    for (const auto& line : lines) {
        // A line break would end the header and start another the caller never meant to send.
        if (line.find_first_of("\r\n") != std::string::npos) {
            throw WebRequestException(WebRequestResult::ConnectionError,
                                      "cannot configure the request: a header line holds a line break", 0,
                                      std::nullopt, std::nullopt);
        }
        curl_slist* longer = curl_slist_append(_requestHeaders, line.c_str());
        if (!longer) {
            throw WebRequestException(WebRequestResult::ConnectionError,
                                      "cannot configure the request: no memory for its headers", 0,
                                      std::nullopt, std::nullopt);
        }
        _requestHeaders = longer;
    }
    Set(_easy, CURLOPT_HTTPHEADER, _requestHeaders);
}

// libcurl verifies with its built-in bundle file and folder unless told otherwise, and a bundle
// set alone still leaves the folder consulted: clearing it makes the bundle all that is trusted.
// No other source is read: libcurl calls OpenSSL's default paths (and so SSL_CERT_FILE and
// SSL_CERT_DIR) only when built to fall back to them, and then only without a file or folder.
void Transfer::Trust(const WebSettings& settings) {
    if (!settings.CaBundle.empty()) {
        Set(_easy, CURLOPT_CAINFO, settings.CaBundle.c_str());
        Set(_easy, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    } else if (!settings.SystemCaFolder.empty()) {
        Set(_easy, CURLOPT_CAPATH, settings.SystemCaFolder.c_str());
    }
}

std::size_t Transfer::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->TakeBody(data, size * count);
}

std::size_t Transfer::TakeBody(const char* data, std::size_t length) {
    if (!_bodyStarted && !StartBody()) return 0;
    if (_sink && !_errorBody) return StreamBody(data, length);
    auto& body = _response.Body;
    const std::size_t room = _bodyLimit - body.size();
    if (length > room) {
        // An error body is only ever told, so no more of it is held, or received, than its
        // text keeps; any other body past its cap is a failure of its own.
        if (_errorBody) {
            body.insert(body.end(), data, data + room);
            _errorBodyCut = true;
        } else {
            _capExceeded = true;
        }
        return 0;
    }
    body.insert(body.end(), data, data + length);
    return length;
}

std::size_t Transfer::StreamBody(const char* data, std::size_t length) {
    if (length > _bodyLimit - _streamed) {
        _capExceeded = true;
        return 0;
    }
    try {
        _sink->Take(std::span(reinterpret_cast<const std::uint8_t*>(data), length));
    } catch (...) {
        _sinkFailure = std::current_exception();
        return 0;
    }
    _streamed += length;
    return length;
}

bool Transfer::StartBody() {
    _bodyStarted = true;
    long status = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    _errorBody = status >= 400;
    _bodyLimit = _errorBody ? std::min(_bodyCap, ErrorTextCap) : _bodyCap;
    const std::optional<std::uint64_t> announced = AnnouncedLength();
    if (announced && *announced > _bodyLimit && !_errorBody) {
        _capExceeded = true;
        return false;
    }
    if (_sink && !_errorBody) {
        try {
            _sink->Begin(status, _response.Headers);
            return true;
        } catch (...) {
            _sinkFailure = std::current_exception();
            return false;
        }
    }
    // A body without a length gets its limit's worth of address space at once: pages are committed
    // only as bytes arrive, so the memory a body takes follows the body instead of doubling with it.
    _response.Body.reserve(
        static_cast<std::size_t>(announced ? std::min<std::uint64_t>(*announced, _bodyLimit) : _bodyLimit));
    return true;
}

std::optional<std::uint64_t> Transfer::AnnouncedLength() const {
    curl_off_t announced = -1;
    curl_easy_getinfo(_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced < 0) return std::nullopt;
    return static_cast<std::uint64_t>(announced);
}

std::string Transfer::ErrorText() const {
    std::string text = _response.Text();
    if (!_errorBodyCut) return text;
    text.resize(core::CompleteUtf8Length(text));
    text += core::CutMarker(text.size(), AnnouncedLength());
    return text;
}

std::size_t Transfer::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    static_cast<Transfer*>(self)->TakeHeaderLine(std::string_view(data, size * count));
    return size * count;
}

void Transfer::TakeHeaderLine(std::string_view line) {
    _moved += line.size();
    auto& headers = _response.Headers;
    if (line.starts_with("HTTP/")) {
        // Each status line opens a new response (an interim one, or a redirect's target).
        _responseArrived = true;
        _statusLine = std::string(Trim(line));
        headers.clear();
        return;
    }
    if (!_responseArrived || Trim(line).empty()) return;
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
        headers.back().Value += " " + std::string(Trim(line));
        return;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    headers.push_back(
        Header{std::string(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1)))});
}

int Transfer::OnProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& transfer = *static_cast<Transfer*>(self);
    const auto hop =
        static_cast<std::uint64_t>(std::max<curl_off_t>(received, 0) + std::max<curl_off_t>(sent, 0));
    if (hop < transfer._hopBodyBytes) transfer._hopBodyBytes = 0;
    transfer._moved += hop - transfer._hopBodyBytes;
    transfer._hopBodyBytes = hop;
    return 0;
}

// Called once the connection is up (made or reused), before each request of the attempt
// goes out, a redirect's included: from here the stall rule applies.
int Transfer::OnRequestGoingOut(void* self, char*, char*, int, int) {
    ++static_cast<Transfer*>(self)->_requestsSent;
    return CURL_PREREQFUNC_OK;
}

bool Transfer::CheckStall(StallWatch::Clock::time_point now) {
    if (_requestsWatched != _requestsSent) {
        _requestsWatched = _requestsSent;
        _stall.Start(now, _moved);
    } else {
        _stall.Observe(now, _moved);
    }
    return _stall.IsStalled(now);
}

void Transfer::FailStalled() noexcept {
    try {
        std::string verdict = _stall.Verdict();
        std::snprintf(_errorText, sizeof _errorText, "%s", verdict.c_str());
    } catch (...) {
        // Without memory for the text, libcurl's own for a timeout says enough.
        _errorText[0] = '\0';
    }
    Complete(CURLE_OPERATION_TIMEDOUT);
}

std::exception_ptr Transfer::Outcome(CURLcode code) {
    long status = 0;
    curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
    _response.StatusCode = status;
    std::optional<HeaderList> headers;
    if (_responseArrived) headers = _response.Headers;

    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && _errorBodyCut)) {
        if (status < 400) return nullptr;
        return std::make_exception_ptr(WebRequestException(WebRequestResult::ProtocolError,
                                                           StatusError(_statusLine, status), status,
                                                           ErrorText(), std::move(headers)));
    }
    if (code == CURLE_WRITE_ERROR && _sinkFailure) return _sinkFailure;
    std::string error = _errorText[0] != '\0' ? std::string(_errorText) : curl_easy_strerror(code);
    if (code == CURLE_WRITE_ERROR && _capExceeded) {
        return std::make_exception_ptr(WebRequestException(
            WebRequestResult::DataProcessingError,
            "Response body is larger than its limit of " + std::to_string(_bodyCap) + " bytes", status,
            std::nullopt, std::move(headers)));
    }
    auto result = code == CURLE_BAD_CONTENT_ENCODING ? WebRequestResult::DataProcessingError
                                                     : WebRequestResult::ConnectionError;
    return std::make_exception_ptr(
        WebRequestException(result, error, status, std::nullopt, std::move(headers)));
}

void Transfer::Complete(CURLcode code) noexcept {
    if (_state != State::Running) return;
    try {
        _failure = Outcome(code);
    } catch (...) {
        _failure = std::current_exception();
    }
    if (_failure) _response.Body = {};
    Release();
    _state = State::Finished;
    Wake();
}

void Transfer::Fail(std::exception_ptr failure) noexcept {
    if (_state != State::Running) return;
    _failure = std::move(failure);
    Release();
    _state = State::Finished;
    Wake();
}

void Transfer::Abandon() noexcept {
    if (_state != State::Running) return;
    _state = State::Abandoned;
    _wakeup.reset();
    Release();
}

void Transfer::Release() noexcept {
    if (_set) std::exchange(_set, nullptr)->Remove(*this);
    if (_easy) curl_easy_cleanup(std::exchange(_easy, nullptr));
    if (_requestHeaders) curl_slist_free_all(std::exchange(_requestHeaders, nullptr));
}

void Transfer::Wake() noexcept {
    auto wakeup = std::move(_wakeup);
    if (!wakeup) return;
    if (auto* scheduler = tasks::FrameScheduler::Current()) {
        scheduler->Post(std::move(wakeup));
    } else if (auto handle = std::exchange(wakeup->Handle, {})) {
        handle.resume();
    }
}

WebResponse Transfer::TakeResult() {
    if (_failure) std::rethrow_exception(_failure);
    return std::move(_response);
}

TransferSet::TransferSet(MultiDriver& driver, ClockFunction clock)
    : _driver(driver), _clock(std::move(clock)), _multi(curl_multi_init()) {
    if (!_multi) throw std::runtime_error("cannot make the web client's multi handle");
}

TransferSet::~TransferSet() {
    EndBackground();
    for (auto& transfer : TakeAll()) {
        transfer->Fail(std::make_exception_ptr(WebRequestException(
            WebRequestResult::ConnectionError, ShutDownText, 0, std::nullopt, std::nullopt)));
    }
    if (_multi) curl_multi_cleanup(_multi);
}

std::vector<std::shared_ptr<Transfer>> TransferSet::TakeAll() noexcept {
    std::vector<std::shared_ptr<Transfer>> taken;
    taken.reserve(_running.size());
    for (auto& [easy, transfer] : _running) {
        curl_multi_remove_handle(_multi, easy);
        transfer->_set = nullptr;
        taken.push_back(std::move(transfer));
    }
    _running.clear();
    return taken;
}

// No transfer in a broken multi handle moves again, nor does its timeout fire, so each fails
// now for the caller's retry to act; the handle is renewed before any awaiter wakes, so a retry
// started from a wakeup lands in the fresh one.
void TransferSet::Break(const char* call, CURLMcode code) {
    const std::string error = std::string("Request aborted: the web client's driver failed in ") + call +
                              ": " + curl_multi_strerror(code);
    auto broken = TakeAll();
    curl_multi_cleanup(std::exchange(_multi, curl_multi_init()));
    for (auto& transfer : broken) {
        transfer->Fail(std::make_exception_ptr(
            WebRequestException(WebRequestResult::ConnectionError, error, 0, std::nullopt, std::nullopt)));
    }
}

void TransferSet::Add(std::shared_ptr<Transfer> transfer) {
    if (transfer->GetState() != Transfer::State::Running) return;
    EndBackground();
    if (!_multi) _multi = curl_multi_init();
    CURLMcode added = _multi ? curl_multi_add_handle(_multi, transfer->Easy()) : CURLM_OUT_OF_MEMORY;
    if (added != CURLM_OK) {
        transfer->Fail(std::make_exception_ptr(
            WebRequestException(WebRequestResult::ConnectionError,
                                std::string("cannot start the request: ") + curl_multi_strerror(added), 0,
                                std::nullopt, std::nullopt)));
        return;
    }
    transfer->_set = this;
    _running.emplace(transfer->Easy(), std::move(transfer));
}

void TransferSet::Remove(Transfer& transfer) noexcept {
    EndBackground();
    auto found = _running.find(transfer.Easy());
    if (found == _running.end()) return;
    curl_multi_remove_handle(_multi, transfer.Easy());
    transfer._set = nullptr;
    // Every caller holds its own reference, so this never frees the transfer it works on.
    _running.erase(found);
}

void TransferSet::Perform() {
    if (_running.empty() || LentToBackground()) return;
    int stillRunning = 0;
    if (CURLMcode code = _driver.Perform(_multi, &stillRunning); code != CURLM_OK) {
        Break("curl_multi_perform", code);
        return;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto found = _running.find(message->easy_handle);
        if (found == _running.end()) continue;
        auto transfer = found->second;
        transfer->Complete(message->data.result);
    }
    EndStalled();
}

void TransferSet::EndStalled() {
    const auto now = _clock();
    std::vector<std::shared_ptr<Transfer>> stalled;
    for (auto& [easy, transfer] : _running)
        if (transfer->CheckStall(now)) stalled.push_back(transfer);
    for (auto& transfer : stalled) transfer->FailStalled();
}

std::chrono::milliseconds TransferSet::WaitBound(std::chrono::milliseconds budget) {
    auto nearest = StallWatch::Clock::time_point::max();
    for (auto& [easy, transfer] : _running) nearest = std::min(nearest, transfer->StallDeadline());
    auto timeout = std::max<std::chrono::milliseconds>(budget, std::chrono::milliseconds(0));
    if (nearest != StallWatch::Clock::time_point::max()) {
        // Rounded up, so that the check after the wait finds the deadline passed.
        timeout = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(nearest - _clock()),
                             std::chrono::milliseconds(0), timeout);
    }
    return timeout;
}

void TransferSet::Wait(std::chrono::milliseconds budget) {
    if (_running.empty()) return;
    if (LentToBackground()) {
        std::unique_lock lock(_backgroundMutex);
        _backgroundEnded.wait_for(lock, budget, [this] { return _backgroundDone; });
        return;
    }
    int ready = 0;
    if (CURLMcode code = _driver.Poll(_multi, static_cast<int>(WaitBound(budget).count()), &ready);
        code != CURLM_OK)
        Break("curl_multi_poll", code);
}

void TransferSet::DriveInBackground() {
    if (_running.empty() || _background.joinable()) return;
    _backgroundStop = false;
    _backgroundDone = false;
    try {
        _background = std::thread([this] { DriveUntilDone(); });
    } catch (const std::system_error&) {
        // Without the thread the frame loop moves the transfers, only later.
    }
}

// A broken driver, a finished or a stalled transfer ends the loop: what follows is the main
// thread's to do (Perform meets the same result and acts on it).
void TransferSet::DriveUntilDone() {
    constexpr std::chrono::milliseconds LongestPoll{100};
    while (!_backgroundStop.load()) {
        int stillRunning = 0;
        if (_driver.Perform(_multi, &stillRunning) != CURLM_OK || stillRunning == 0) break;
        const auto now = _clock();
        bool stalled = false;
        for (auto& [easy, transfer] : _running) stalled = transfer->CheckStall(now) || stalled;
        if (stalled) break;
        int ready = 0;
        if (_driver.Poll(_multi, static_cast<int>(WaitBound(LongestPoll).count()), &ready) != CURLM_OK) break;
    }
    {
        std::lock_guard lock(_backgroundMutex);
        _backgroundDone = true;
    }
    _backgroundEnded.notify_all();
}

bool TransferSet::LentToBackground() noexcept {
    if (!_background.joinable()) return false;
    {
        std::lock_guard lock(_backgroundMutex);
        if (!_backgroundDone) return true;
    }
    _background.join();
    return false;
}

void TransferSet::EndBackground() noexcept {
    if (!_background.joinable()) return;
    _backgroundStop = true;
    curl_multi_wakeup(_multi);
    _background.join();
}

}  // namespace platform::web::detail
