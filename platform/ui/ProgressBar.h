// ProgressBar: a bar that shows a value between a minimum and a maximum, with a timed tween.
//
// TweenValue(to, duration) moves the value linearly from where it is to `to` over `duration`
// of frame time, counted from the frame time at the call (the current frame scheduler's clock,
// 0 without one). The toolkit moves tweens once per frame, in the engine's AdvanceTweens phase,
// to that frame's time; so with the virtual clock the end is exact: the value equals `to` from
// the first frame at or past the start plus `duration`, and is short of it before, however
// many frames that takes and wherever in a frame the tween was started. SetValue stops a running
// tween; a new TweenValue replaces one that runs.
#pragma once

#include <optional>

#include "platform/ui/Element.h"

namespace platform::ui {

class ProgressBar : public Element {
public:
    static constexpr Kind KindOf = Kind::ProgressBar;

    ProgressBar() noexcept : Element(Kind::ProgressBar) {}

    double Min() const noexcept { return _min; }
    double Max() const noexcept { return _max; }
    // Throws UiError unless min < max.
    void SetRange(double min, double max);

    double Value() const noexcept { return _value; }
    void SetValue(double value) noexcept;
    // Throws UiError for a negative duration; a zero duration ends at the next advance.
    void TweenValue(double to, TimeSpan duration);
    bool IsTweening() const noexcept { return _tween.has_value(); }
    // The filled share of the bar, 0 to 1 (the value clamped to the range).
    double Fraction() const noexcept;

    void AdvanceTo(TimeSpan frameTime) override;

    Color Track{40, 40, 40, 200};
    Color Fill{80, 200, 120, 255};

private:
    struct Tween {
        double From;
        double To;
        TimeSpan Start;
        TimeSpan Duration;
    };

    double _min = 0;
    double _max = 100;
    double _value = 0;
    std::optional<Tween> _tween;
};

}  // namespace platform::ui
