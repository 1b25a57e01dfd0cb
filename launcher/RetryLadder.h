// RetryLadder: the failure policy of one network operation of the launch (the version request,
// a package download), and the loop that runs the operation's attempts on it.
//
// The ladder stands on the operation's failure count, which it holds by reference (the launch
// log reads the same count for its lines). RunAsync starts the operation: the count goes back to
// 0. Each attempt comes to an AttemptOutcome; the rung a failure meets follows from the count
// when it comes:
//
//   count            rung       a failed attempt is                    then
//   0 .. 3           Automatic  logged as a warning                    Climb
//   4 .. 10          Panel      logged as an error                     Climb
//   11 and above     Restart    not logged: the app restarts, and the operation ends if the
//                               restart returns
//
// Climbing raises the count by one and waits as the raised count's rung says: on Automatic it
// shows the retry status with the new count and waits AutomaticRetryDelay of frame time; on Panel
// or Restart it shows the retry panel, waits for the player's press, then shows the retry status.
// So there are three automatic retries one second apart, then retries that wait for the player,
// and the twelfth failure in a row restarts.
//
// What else an attempt may come to: a refusal (the answer arrived but cannot be trusted) climbs
// like a failure, restart included, with its own error line at every rung below Restart; a wrong
// answer (an empty or mismatched download) is logged with its own error line, if it has one, and
// climbs without ever meeting the Restart rung, so it stays behind the panel for as long as the
// player presses retry; an attempt that must be made again at once (the kept bytes of a download were
// refused) neither climbs nor logs.
//
// No caller decides a restart or writes a rung's line itself: the ladder does both. A run that
// ends in a restart that returned names its first failure's line as the launch's first cause; every
// run notes the kind of its first failure and the highest rung it reached in the record. The raise is
// the one place the count changes; in development builds it logs every change of rung.
// Main thread only; a ladder lives in the coroutine frame of its operation, and the log, the
// screen and the lines it is given must outlive it.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "launcher/LaunchRecord.h"
#include "platform/tasks/Task.h"

namespace platform::engine {
class Log;
}
namespace platform::web {
class WebRequestException;
}

namespace game::launcher {

// What one attempt of a network operation came to; made by the named factories.
template <typename T>
struct AttemptOutcome {
    enum class Kind { Done, Failed, Refused, Wrong, Again };

    static AttemptOutcome Done(T value) { return {Kind::Done, std::move(value), nullptr, {}, {}}; }
    // A failure the ladder logs by its rung.
    static AttemptOutcome Failed(std::exception_ptr failure) {
        return {Kind::Failed, std::nullopt, failure, {}, {}};
    }
    // A failure whose next automatic retry waits `wait` instead of AutomaticRetryDelay: what a
    // version service that sheds load asks (RetryAfter.h). The panel rungs wait for the player.
    static AttemptOutcome FailedWaiting(std::exception_ptr failure, std::chrono::milliseconds wait) {
        return {Kind::Failed, std::nullopt, failure, {}, {}, wait};
    }
    // An answer that cannot be trusted; `line` is its error line.
    static AttemptOutcome Refused(std::string line) {
        return {Kind::Refused, std::nullopt, nullptr, std::move(line), {}};
    }
    // A wrong answer that never restarts; `line` is its error line, if it has one, and `note` a
    // warning logged right after it that tells a person what the line means (none when empty).
    static AttemptOutcome Wrong(std::string line, std::string note = {}) {
        return {Kind::Wrong, std::nullopt, nullptr, std::move(line), std::move(note)};
    }
    // Made again at once, neither climbing nor logged.
    static AttemptOutcome Again() { return {Kind::Again, std::nullopt, nullptr, {}, {}}; }

    Kind What;
    std::optional<T> Value;
    std::exception_ptr Failure;
    std::string Line;
    std::string Note;
    std::optional<std::chrono::milliseconds> Wait = {};
};

class RetryLadder {
public:
    enum class Rung { Automatic, Panel, Restart };

    static constexpr std::int32_t AutomaticRetries = 3;
    // The highest count at which a failure still waits behind the panel.
    static constexpr std::int32_t LastPanelRetry = 10;
    static constexpr std::chrono::milliseconds AutomaticRetryDelay{1000};

    // How the ladder reaches the launch screen and the app.
    struct Screen {
        void (*ShowStatus)(const std::string& text);
        // Shows the retry panel; completes when the player presses retry.
        platform::tasks::Task<void> (*AwaitRetryPressAsync)();
        // The restart of the app's process; returns only when it failed (it logs that itself).
        std::function<void()> Restart;
    };

    // The launch log's error lines, which are also reported remotely: a line as it is, and a web
    // request's failure for `operation` at `url`.
    struct ErrorLines {
        std::function<void(std::string_view line)> Error;
        std::function<void(const char* operation, const std::string& url,
                           const platform::web::WebRequestException& failure)>
            WebRequestError;
    };

    // One operation's texts. Its failure lines are formats that take the count before the raise
    // as {0}, the address as {1} and the failure's text as {2}; `Error` is for a failure that is
    // not a web request's (that one goes to ErrorLines::WebRequestError).
    struct Policy {
        const char* Operation;
        std::string Url;
        // A "{0}" format that takes the raised count.
        const char* RetryStatus;
        const char* Warning;
        const char* Error;
        // The launch record's cause kinds (view/OutcomeReportFormat.h) of a failed attempt (or an
        // empty answer) and of a wrong answer; a refusal is always a refused signature.
        std::string_view FailureKind;
        std::string_view WrongKind;
    };

    // When the restart returns, the first failure of the run becomes the cause in `record`.
    RetryLadder(std::int32_t& count, Screen screen, platform::engine::Log& log, ErrorLines lines,
                LaunchRecord& record) noexcept;

    // The rung the next failure meets.
    Rung Current() const noexcept { return RungOf(_count); }
    std::int32_t Count() const noexcept { return _count; }
    // The launch record the ladder notes its runs in.
    LaunchRecord& Record() const noexcept { return _record; }

    // Runs `attempt` until it is done: on success the attempt's value; none when the ladder reached
    // the restart and the restart returned. Nothing an attempt throws leaves: a throw is a failed
    // attempt.
    template <typename T, typename Attempt>
    platform::tasks::Task<std::optional<T>> RunAsync(Policy policy, Attempt attempt) {
        Begin();
        while (true) {
            AttemptOutcome<T> outcome = AttemptOutcome<T>::Again();
            try {
                outcome = co_await attempt();
            } catch (...) {
                outcome = AttemptOutcome<T>::Failed(std::current_exception());
            }
            if (outcome.What == AttemptOutcome<T>::Kind::Done) co_return std::move(outcome.Value);
            _nextAutomaticWait = outcome.Wait;
            const Step step =
                Answer(policy, static_cast<Verdict>(outcome.What), outcome.Failure, outcome.Line);
            if (!outcome.Note.empty()) LogNote(policy, outcome.Note);
            if (step == Step::Stop) co_return std::nullopt;
            if (step == Step::Climb) co_await ClimbAsync(policy);
        }
    }

private:
    // Mirrors AttemptOutcome<T>::Kind, without its value.
    enum class Verdict { Done, Failed, Refused, Wrong, Again };
    enum class Step { Climb, Repeat, Stop };

    static Rung RungOf(std::int32_t count) noexcept;
    void Begin() noexcept;
    // Keeps the outcome's line as the run's first failure, unless there is one.
    void NoteFailure(const Policy& policy, Verdict verdict, std::exception_ptr failure,
                     const std::string& line) noexcept;
    // Logs the outcome and restarts where its rung says; the next step of the loop.
    Step Answer(const Policy& policy, Verdict verdict, std::exception_ptr failure, const std::string& line);
    // A failed attempt's line, as its rung says. Never throws: a failure to compose or write the
    // line must not end the ladder.
    void LogFailure(const Policy& policy, std::exception_ptr failure) noexcept;
    void LogError(const Policy& policy, const std::string& line) noexcept;
    void LogNote(const Policy& policy, const std::string& note) noexcept;
    void LogUnlogged(const Policy& policy, const std::exception& failure) noexcept;
    platform::tasks::Task<void> ClimbAsync(const Policy& policy);
    void Raise();

    std::int32_t& _count;
    Screen _screen;
    platform::engine::Log& _log;
    ErrorLines _lines;
    LaunchRecord& _record;
    // The wait the last failed attempt asked for its automatic retry, if any.
    std::optional<std::chrono::milliseconds> _nextAutomaticWait;
    std::optional<std::string> _firstFailure;
};

// The text of a failure, for log lines: what() of a std::exception, else "unknown failure".
std::string FailureText(std::exception_ptr failure);

}  // namespace game::launcher
