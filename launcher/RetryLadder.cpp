#include "launcher/RetryLadder.h"

#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "platform/tasks/Delay.h"
#include "platform/web/WebRequestException.h"

namespace game::launcher {

namespace {

#ifdef ENV_DEV
const char* ToString(RetryLadder::Rung rung) noexcept {
    switch (rung) {
        case RetryLadder::Rung::Automatic:
            return "Automatic";
        case RetryLadder::Rung::Panel:
            return "Panel";
        case RetryLadder::Rung::Restart:
            return "Restart";
    }
    return "?";
}
#endif

}  // namespace

std::string FailureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

RetryLadder::RetryLadder(std::int32_t& count, Screen screen, platform::engine::Log& log, ErrorLines lines,
                         LaunchRecord& record) noexcept
    : _count(count), _screen(screen), _log(log), _lines(std::move(lines)), _record(record) {}

void RetryLadder::Begin() noexcept {
    _count = 0;
    _firstFailure.reset();
}

void RetryLadder::NoteFailure(const Policy& policy, Verdict verdict, std::exception_ptr failure,
                              const std::string& line) noexcept {
    if (_firstFailure) return;
    try {
        _record.NoteCauseKind(verdict == Verdict::Refused                  ? view::CauseSignatureRefused
                              : verdict == Verdict::Wrong && !line.empty() ? policy.WrongKind
                                                                           : policy.FailureKind);
        if (verdict == Verdict::Failed) {
            _firstFailure =
                fmt::format(fmt::runtime(policy.Warning), _count, policy.Url, FailureText(failure));
        } else if (line.empty()) {
            _firstFailure =
                fmt::format(fmt::runtime(policy.Warning), _count, policy.Url, "the answer had no body");
        } else {
            _firstFailure = line;
        }
    } catch (...) {
        // Without memory for the text the run names no cause; the boot's own failure will.
    }
}

RetryLadder::Rung RetryLadder::RungOf(std::int32_t count) noexcept {
    if (count <= AutomaticRetries) return Rung::Automatic;
    if (count <= LastPanelRetry) return Rung::Panel;
    return Rung::Restart;
}

RetryLadder::Step RetryLadder::Answer(const Policy& policy, Verdict verdict, std::exception_ptr failure,
                                      const std::string& line) {
    if (verdict == Verdict::Done || verdict == Verdict::Again) return Step::Repeat;
    NoteFailure(policy, verdict, failure, line);
    if (verdict == Verdict::Wrong) {
        if (!line.empty()) LogError(policy, line);
        return Step::Climb;
    }
    if (Current() == Rung::Restart) {
        _record.NoteRung(view::ReportedRung::Restart);
        _screen.Restart();
        if (_firstFailure) _record.NoteCause(*_firstFailure);
        return Step::Stop;
    }
    if (verdict == Verdict::Refused) {
        LogError(policy, line);
    } else {
        LogFailure(policy, failure);
    }
    return Step::Climb;
}

void RetryLadder::LogFailure(const Policy& policy, std::exception_ptr failure) noexcept {
    try {
        const auto text = FailureText(failure);
        if (Current() == Rung::Automatic) {
            _log.Warning(fmt::format(fmt::runtime(policy.Warning), _count, policy.Url, text));
            return;
        }
        try {
            std::rethrow_exception(failure);
        } catch (const platform::web::WebRequestException& e) {
            _lines.WebRequestError(policy.Operation, policy.Url, e);
        } catch (...) {
            _lines.Error(fmt::format(fmt::runtime(policy.Error), _count, policy.Url, text));
        }
    } catch (const std::exception& e) {
        LogUnlogged(policy, e);
    } catch (...) {
    }
}

void RetryLadder::LogNote(const Policy& policy, const std::string& note) noexcept {
    try {
        _log.Warning(note);
    } catch (const std::exception& e) {
        LogUnlogged(policy, e);
    } catch (...) {
    }
}

void RetryLadder::LogError(const Policy& policy, const std::string& line) noexcept {
    try {
        _lines.Error(line);
    } catch (const std::exception& e) {
        LogUnlogged(policy, e);
    } catch (...) {
    }
}

// The ladder goes on whatever its line did; only the local log hears of it.
void RetryLadder::LogUnlogged(const Policy& policy, const std::exception& failure) noexcept {
    try {
        _log.Error(fmt::format("[{0}][{1}] the failure could not be logged: {2}", policy.Operation, _count,
                               failure.what()));
    } catch (...) {
    }
}

platform::tasks::Task<void> RetryLadder::ClimbAsync(const Policy& policy) {
    Raise();
    _record.NoteRung(Current() == Rung::Automatic ? view::ReportedRung::AutomaticRetry
                                                  : view::ReportedRung::RetryPanel);
    const std::string status = fmt::format(fmt::runtime(policy.RetryStatus), _count);
    if (Current() == Rung::Automatic) {
        _screen.ShowStatus(status);
        const auto wait = _nextAutomaticWait.value_or(AutomaticRetryDelay);
        _nextAutomaticWait.reset();
        co_await platform::tasks::Delay(wait);
    } else {
        co_await _screen.AwaitRetryPressAsync();
        _screen.ShowStatus(status);
    }
}

void RetryLadder::Raise() {
    [[maybe_unused]] const Rung before = Current();
    ++_count;
#ifdef ENV_DEV
    if (Current() != before) {
        _log.Info(fmt::format("[RetryLadder] {0} -> {1} at count {2}", ToString(before), ToString(Current()),
                              _count));
    }
#endif
}

}  // namespace game::launcher
