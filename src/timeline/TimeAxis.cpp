/*
 * Implements a TimeAxis's time-to-x mapping and its inverse. x and time are inverse linear maps
 * over the same four fields. Each checks maps() first and falls back to a finite value instead of
 * producing NaN or infinity.
 */
#include "timeline/TimeAxis.h"

#include <algorithm>
#include <cmath>

namespace knt {

TimeAxis TimeAxis::make(const std::optional<TimelineViewport>& viewport, double sceneDuration, double left,
                        double width)
{
    TimeAxis a;
    a.left = left;
    a.width = width;
    a.windowStart = viewport ? viewport->start : 0.0;
    a.visibleDuration = viewport ? viewport->visibleDuration : sceneDuration;
    return a;
}

bool TimeAxis::maps() const
{
    return std::isfinite(visibleDuration) && visibleDuration > 0 && std::isfinite(windowStart) &&
        std::isfinite(width) && std::isfinite(left);
}

double TimeAxis::x(double t) const
{
    if (!maps())
        return std::isfinite(left) ? left : 0.0;
    // Example: left 10, width 400, window starting at 2 s and 4 s long. t = 3 gives 10 + 0.25 ×
    // 400 = 110, and time(110) gives 3 back.
    return left + (t - windowStart) / visibleDuration * width;
}

double TimeAxis::time(double px) const
{
    // A width of 0 or less is refused here as well, because both of these divide by it.
    if (!maps() || width <= 0)
        return std::isfinite(windowStart) ? windowStart : 0.0;
    return windowStart + (px - left) / width * visibleDuration;
}

double TimeAxis::secondsPerPoint() const
{
    if (!maps() || width <= 0)
        return 0;
    return visibleDuration / width;
}

std::optional<double> paintableX(double x)
{
    if (!std::isfinite(x))
        return std::nullopt;
    return std::clamp(x, -1e6, 1e6);
}

} // namespace knt
