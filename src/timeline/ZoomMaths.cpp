/*
 * Computes the zoomed timeline window. It clamps a start so the quarter-scene window stays inside
 * the scene, centres a new window on the playhead, and turns wheel deltas into a new start.
 * clampedViewportStart is the shared clamp that every other function ends in.
 */
#include "timeline/ZoomMaths.h"

#include <algorithm>
#include <cmath>

namespace knt {

double clampedViewportStart(double start, double duration)
{
    const double latest = duration - duration * kZoomFraction;
    double s = start;
    if (s > latest)
        s = latest;
    // A NaN start fails the comparison above, so it is still NaN here and becomes 0.
    if (s < 0 || std::isnan(s))
        s = 0;
    return s;
}

std::optional<TimelineViewport> activeViewport(bool zoomedIn, double viewportStart, double duration)
{
    if (!zoomedIn)
        return std::nullopt;
    return TimelineViewport{clampedViewportStart(viewportStart, duration), duration * kZoomFraction};
}

double zoomInStart(double playhead, double duration)
{
    return clampedViewportStart(playhead - duration * kZoomFraction * 0.5, duration);
}

double wheelPoints(double pixelDelta, double angleDelta)
{
    return pixelDelta != 0 ? pixelDelta : angleDelta / 8.0;
}

WheelPan wheelPan(bool zoomedIn, bool hovering, double viewportStart, double duration, double dx, double dy, bool shift)
{
    WheelPan out;
    if (!zoomedIn || !hovering)
        return out;
    double delta = dx;
    if (std::abs(delta) < 0.01 && shift)
        delta = dy;
    // Written as a negated >= so that a NaN delta is rejected too.
    if (!(std::abs(delta) >= 0.01))
        return out;
    const double visible = duration * kZoomFraction;
    if (!(visible > 0 && visible < duration) || !std::isfinite(duration))
        return out;
    out.consumed = true;
    // Example: duration 60 and one notch (15 points) move the start 15 × 60 / 1500 = 0.6 s
    // earlier, then clamp it.
    out.start = clampedViewportStart(viewportStart + delta * (duration / -1500.0), duration);
    return out;
}

} // namespace knt
