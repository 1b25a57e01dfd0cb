// Transfer, TransferSet and WebRequestAwaiter: one request's easy handle and its outcome, the
// multi handle that runs them all, and the awaitable a coroutine suspends on.
//
// Internal to the web layer (WebClient is the public face). States of a transfer:
//   Running   its easy handle is in the set's multi handle;
//   Finished  its outcome (a response or a failure) is kept and the easy handle is released,
//             whether the attempt succeeded or failed; the awaiter has been woken;
//   Abandoned its awaiter went away first: the handle was taken out of the multi handle and
//             released, nothing is woken.
// Awaiters are woken through the frame scheduler (Post), so the coroutine resumes in the
// update step of the frame whose web phase finished the transfer. Main thread only.
//
// The set, not libcurl, enforces the stall rule (WebSettings): each transfer counts the bytes
// it moves, and on every Perform the set times those counts with its clock and fails a transfer
// that stalled by taking it out of the multi handle; Wait sleeps no longer than the nearest
// stall deadline. The multi handle is driven through a MultiDriver: when Perform or Poll fails,
// the handle is broken, so the set fails every running transfer with a connection error naming
// the call and libcurl's text, and starts a fresh handle for the transfers added after.
//
// DriveInBackground lends the multi handle to a thread of the set's own for a while, so that a
// request started before the frame loop runs (the launch's version request, while the app is
// still being made) travels meanwhile. That thread only moves the transfers on and times their
// stall rule; it never completes, fails or wakes one. It ends by itself once no transfer runs or
// one stalled, and is ended (and joined) before the main thread next touches the handle to add or
// remove a transfer, and when the set goes. Until it has ended, Perform leaves the transfers to
// it and Wait sleeps until it ends or the budget passes; the Perform after it completes what it
// finished and fails what stalled, as if it had been the main thread's own.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/tasks/FrameScheduler.h"
#include "platform/web/BodySink.h"
#include "platform/web/MultiDriver.h"
#include "platform/web/StallWatch.h"
#include "platform/web/WebResponse.h"
#include "platform/web/WebSettings.h"

namespace platform::web::detail {

class TransferSet;

struct RequestPlan {
    std::string Url;
    std::optional<std::string> PostBody;
    RequestKind Kind = RequestKind::Api;
    // Extra request header lines ("Name: value").
    std::vector<std::string> Headers = {};
    // Where the body goes instead of the response, when set (BodySink.h); must outlive the transfer.
    BodySink* Sink = nullptr;
};

class Transfer {
public:
    enum class State { Running, Finished, Abandoned };

    // Makes and configures the easy handle; a location that is refused or a handle that cannot
    // be made leaves the transfer Finished with that failure.
    Transfer(const WebSettings& settings, const RequestPlan& plan);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    State GetState() const noexcept { return _state; }
    CURL* Easy() const noexcept { return _easy; }

    // The transfer set calls these when the attempt ends.
    void Complete(CURLcode code) noexcept;
    void Fail(std::exception_ptr failure) noexcept;
    // Times the bytes moved since the last look; true once the attempt has stalled.
    bool CheckStall(StallWatch::Clock::time_point now);
    StallWatch::Clock::time_point StallDeadline() const noexcept { return _stall.Deadline(); }
    void FailStalled() noexcept;
    // The awaiter went away: leave the set, release the handle, wake no one.
    void Abandon() noexcept;

    void Await(tasks::WakeupPtr wakeup) noexcept { _wakeup = std::move(wakeup); }
    // On success the response; on failure rethrows the WebRequestException.
    WebResponse TakeResult();

private:
    friend class TransferSet;
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent);
    static int OnRequestGoingOut(void* self, char*, char*, int, int);
    std::size_t TakeBody(const char* data, std::size_t length);
    // Hands a piece of a body that is not an error's to the sink, within the body cap.
    std::size_t StreamBody(const char* data, std::size_t length);
    // Sets the limit the response's body is taken to and opens the sink; false when its announced
    // length is over its cap already, or the sink refused it.
    bool StartBody();
    std::optional<std::uint64_t> AnnouncedLength() const;
    // An error response's body as the failure's text: cut, with the marker, when it was.
    std::string ErrorText() const;
    void TakeHeaderLine(std::string_view line);
    void Configure(const WebSettings& settings, const RequestPlan& plan, const char* protocols, bool isFile);
    void AddHeaders(const std::vector<std::string>& lines);
    void Trust(const WebSettings& settings);
    std::exception_ptr Outcome(CURLcode code);
    void Release() noexcept;
    void Wake() noexcept;

    State _state = State::Running;
    CURL* _easy = nullptr;
    TransferSet* _set = nullptr;
    std::size_t _bodyCap = 0;
    // The cap for the response at hand: an error response's body is kept to ErrorTextCap.
    std::size_t _bodyLimit = 0;
    bool _capExceeded = false;
    bool _errorBody = false;
    bool _errorBodyCut = false;
    bool _responseArrived = false;
    bool _bodyStarted = false;
    BodySink* _sink = nullptr;
    // Body bytes the sink took, and what it threw when it refused one.
    std::uint64_t _streamed = 0;
    std::exception_ptr _sinkFailure;
    curl_slist* _requestHeaders = nullptr;
    std::string _statusLine;
    WebResponse _response;
    std::exception_ptr _failure;
    tasks::WakeupPtr _wakeup;
    char _errorText[CURL_ERROR_SIZE] = {};
    StallWatch _stall;
    // Bytes moved over the whole attempt; libcurl's body counters may restart with each hop.
    std::uint64_t _moved = 0;
    std::uint64_t _hopBodyBytes = 0;
    unsigned _requestsSent = 0;
    unsigned _requestsWatched = 0;
};

// The multi handle and the transfers running in it.
class TransferSet {
public:
    using ClockFunction = std::function<StallWatch::Clock::time_point()>;

    // The driver must outlive the set; the clock times the stall rule (the steady clock in use,
    // a test's own to drive time exactly). Throws std::runtime_error when no multi handle can
    // be made.
    explicit TransferSet(MultiDriver& driver = MultiDriver::Curl(),
                         ClockFunction clock = &StallWatch::Clock::now);
    // Fails every transfer still running ("the web client was shut down") and wakes its awaiter.
    ~TransferSet();
    TransferSet(const TransferSet&) = delete;
    TransferSet& operator=(const TransferSet&) = delete;

    // Fails the transfer instead when the multi handle cannot take it.
    void Add(std::shared_ptr<Transfer> transfer);
    void Remove(Transfer& transfer) noexcept;
    // Moves every transfer on as far as it can without blocking, completes the finished and
    // fails the stalled; a broken driver fails them all.
    void Perform();
    // Sleeps until a transfer has work, `budget` passes or the nearest stall deadline comes.
    void Wait(std::chrono::milliseconds budget);
    std::size_t Count() const noexcept { return _running.size(); }
    // Moves the running transfers on from a thread of the set's own until the main thread next
    // adds or removes one (see above); does nothing when none runs or the thread runs already.
    // When the thread cannot be started, the transfers wait for the frame loop as usual.
    void DriveInBackground();

private:
    void EndStalled();
    // The longest a wait may last: `budget`, or less when a stall deadline comes first.
    std::chrono::milliseconds WaitBound(std::chrono::milliseconds budget);
    // The background thread's loop, and its end, joined; both do nothing without the thread.
    void DriveUntilDone();
    void EndBackground() noexcept;
    // Whether the background thread still has the multi handle; joins it once it is done.
    bool LentToBackground() noexcept;
    void Break(const char* call, CURLMcode code);
    std::vector<std::shared_ptr<Transfer>> TakeAll() noexcept;

    MultiDriver& _driver;
    ClockFunction _clock;
    CURLM* _multi = nullptr;
    std::unordered_map<CURL*, std::shared_ptr<Transfer>> _running;
    std::thread _background;
    std::atomic<bool> _backgroundStop{false};
    std::mutex _backgroundMutex;
    std::condition_variable _backgroundEnded;
    bool _backgroundDone = false;  // under _backgroundMutex
};

class [[nodiscard]] WebRequestAwaiter {
public:
    explicit WebRequestAwaiter(std::shared_ptr<Transfer> transfer) noexcept
        : _transfer(std::move(transfer)) {}
    WebRequestAwaiter(const WebRequestAwaiter&) = delete;
    WebRequestAwaiter& operator=(const WebRequestAwaiter&) = delete;
    ~WebRequestAwaiter() {
        if (_transfer && _transfer->GetState() == Transfer::State::Running) _transfer->Abandon();
    }

    bool await_ready() const noexcept { return _transfer->GetState() != Transfer::State::Running; }
    void await_suspend(std::coroutine_handle<> handle) { _transfer->Await(_registration.Arm(handle)); }
    WebResponse await_resume() { return _transfer->TakeResult(); }

private:
    std::shared_ptr<Transfer> _transfer;
    tasks::WakeupRegistration _registration;
};

}  // namespace platform::web::detail
