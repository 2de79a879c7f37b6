/*
 * Turns playhead times into frame counts and readout text, and maps pointer x to scrub times with
 * grid and keyframe snapping. It also places the scrubber's knob and readout. roundedFrame is the
 * time-to-frame conversion shared by both text helpers. scrubTime takes a fraction produced by
 * scrubberAxisFraction or rulerAxisFraction, together with a ScrubSettings filled by the caller.
 */
#include "timeline/PlayheadMaths.h"

#include <algorithm>
#include <cmath>

namespace knt {

std::int64_t roundedFrame(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^62 keeps the conversion defined and leaves room for sums of two counts.
    constexpr double limit = 4611686018427387904.0;
    return static_cast<std::int64_t>(std::round(std::clamp(value, -limit, limit)));
}

static QString seconds2(double t)
{
    // Non-finite times print as nan, inf or -inf instead of going through QString::number.
    if (!std::isfinite(t))
        return std::isnan(t) ? QStringLiteral("nan") : (t > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
    return QString::number(t, 'f', 2);
}

QString playheadReadout(double playhead, double duration, std::int64_t fps)
{
    const double rate = static_cast<double>(fps);
    const std::int64_t total = std::max<std::int64_t>(0, roundedFrame(duration * rate));
    const std::int64_t raw = roundedFrame(playhead * rate);
    // Example: duration 2 s at 24 fps gives total 48. A playhead at 3 s gives raw 72, which is
    // shown as 48. A negative playhead shows frame 0.
    const std::int64_t current = raw < 0 ? 0 : std::min(raw, total);
    return seconds2(playhead) + QStringLiteral("s\u00B7") + QString::number(current) + QLatin1Char('/') +
        QString::number(total);
}

QString timecodeText(double time, std::int64_t fps)
{
    // An fps of 0 or less is read as 1, so the frame then equals the rounded seconds.
    const double rate = static_cast<double>(std::max<std::int64_t>(fps, 1));
    const std::int64_t frame = std::max<std::int64_t>(0, roundedFrame(time * rate));
    return seconds2(time) + QStringLiteral("s \u00B7 f") + QString::number(frame);
}

bool playRestartsFromZero(double playhead, double duration)
{
    return playhead >= duration - 0.0005;
}

double scrubberAxisFraction(double pointerX, double axisLeft, double axisWidth)
{
    // Written as a negated comparison so that a NaN width also returns 0.
    if (!(axisWidth > 0))
        return 0;
    const double f = (pointerX - axisLeft) / axisWidth;
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

double rulerAxisFraction(double pointerX, double axisLeft, double axisWidth)
{
    const double f = (pointerX - axisLeft) / (axisWidth < 1 ? 1.0 : axisWidth);
    return std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
}

double scrubTime(double axisFraction, const ScrubSettings& s)
{
    const double raw = s.windowStart + axisFraction * s.visibleDuration;
    // With Ctrl held, or with a zero-width axis or empty window, the raw time comes back unsnapped
    // and unclamped.
    if (s.commandHeld || !(s.axisWidth > 0) || !(s.visibleDuration > 0))
        return raw;
    double snapped = raw;
    if (s.snapInterval > 0 && std::isfinite(s.snapInterval))
        snapped = s.snapInterval * std::round(raw / s.snapInterval);
    if (s.snapToKeyframes && s.keyframeTimes) {
        // Five points expressed in seconds: for example, 10 s over 500 points gives 0.1 s.
        // Distances are measured from the raw time, not the grid result, and a keyframe hit
        // replaces the grid result. Each hit lowers the threshold to its own distance.
        double threshold = s.visibleDuration / s.axisWidth * 5;
        for (double k : *s.keyframeTimes) {
            const double d = std::abs(k - raw);
            if (d < threshold) {
                snapped = k;
                threshold = d;
            }
        }
    }
    return std::clamp(snapped, 0.0, std::max(s.duration, 0.0));
}

double scrubberKnobX(double playhead, double axisLeft, double axisWidth, double windowStart, double visibleDuration)
{
    // Example: axis 400 wide, window starting at 2 s and 4 s long, playhead at 3 s. The offset is
    // 100.
    double offset = visibleDuration > 0 ? axisWidth * (playhead - windowStart) / visibleDuration : 0.0;
    if (std::isnan(offset))
        offset = 0;
    offset = std::clamp(offset, 0.0, std::max(axisWidth, 0.0));
    return axisLeft + offset;
}

double scrubberReadoutX(double knobX, double scrubberWidth)
{
    // The capsule goes 11 points right of the knob when its 90 points still fit. Otherwise it goes
    // 101 points left of the knob, not past 0. Example: width 300 and knob 250 give 261 + 90 >
    // 300, so x = 149.
    const double right = knobX + 6 + 5;
    if (right + 90 <= scrubberWidth)
        return right;
    return std::max(0.0, knobX - 6 - 5 - 90);
}

} // namespace knt
