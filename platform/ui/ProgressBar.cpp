/*
 * Keeps a progress value and moves it linearly over frame time. TweenValue records start and
 * target, and AdvanceTo derives the value from them each time, so rounding errors do not add up
 * over frames.
 */
#include "platform/ui/ProgressBar.h"

#include <algorithm>

#include "platform/tasks/FrameScheduler.h"
#include "platform/ui/UiError.h"

namespace platform::ui {

namespace {

TimeSpan FrameTimeNow() noexcept {
    const auto* scheduler = platform::tasks::FrameScheduler::Current();
    return scheduler == nullptr ? TimeSpan{0} : scheduler->Now();
}

}  // namespace

void ProgressBar::SetRange(double min, double max) {
    // Written as a negation so that NaN, which compares false, is refused too.
    if (!(min < max)) {
        throw UiError("progress bar " + Describe() + " needs a minimum below its maximum");
    }
    _min = min;
    _max = max;
}

void ProgressBar::SetValue(double value) noexcept {
    _tween.reset();
    _value = value;
}

void ProgressBar::TweenValue(double to, TimeSpan duration) {
    if (duration.count() < 0)
        throw UiError("progress bar " + Describe() + " cannot tween over a negative time");
    _tween = Tween{_value, to, FrameTimeNow(), duration};
}

double ProgressBar::Fraction() const noexcept {
    return std::clamp((_value - _min) / (_max - _min), 0.0, 1.0);
}

void ProgressBar::AdvanceTo(TimeSpan frameTime) {
    if (!_tween) return;
    const TimeSpan elapsed = frameTime - _tween->Start;
    // Testing the end first gives exactly the target and keeps a zero duration away from the
    // division below.
    if (elapsed >= _tween->Duration) {
        _value = _tween->To;
        _tween.reset();
        return;
    }
    if (elapsed.count() <= 0) return;
    // From 20 to 60 over 400 ticks, 100 ticks elapsed give share 0.25 and value 30.
    const double share = static_cast<double>(elapsed.count()) / static_cast<double>(_tween->Duration.count());
    _value = _tween->From + (_tween->To - _tween->From) * share;
}

}  // namespace platform::ui
