/*
 * Picks a ruler tick step in whole seconds from the points per second, then lists the tick seconds
 * inside the visible window. Choosing the step needs only the scale. Listing the ticks also needs
 * a finite window whose ends hold whole seconds exactly in a double.
 */
#include "timeline/RulerTicks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace knt {

RulerTicks rulerTicks(double windowStart, double visibleDuration, double axisWidth)
{
    RulerTicks out;
    const double vd = std::max(visibleDuration, 0.001);
    const double pps = axisWidth / vd;
    static constexpr std::array<double, 9> steps{1, 2, 5, 10, 15, 30, 60, 120, 300};
    out.step = 600;
    for (double s : steps) {
        // Example: 400 points over 20 s is 20 points per second. A 1 s step gives 20 points and a
        // 2 s step gives 40 ≥ 36, so the step is 2.
        if (pps * s >= 36) {
            out.step = s;
            break;
        }
    }
    const double end = windowStart + visibleDuration;
    constexpr double exact = 9007199254740992.0; // 2^53: every whole second is exact below it
    if (!std::isfinite(windowStart) || !std::isfinite(end) || std::abs(windowStart) > exact || std::abs(end) > exact)
        return out;
    const double last = std::floor(end);
    const double points = std::max(axisWidth, 1.0);
    // Recomputed on each call, because the first tick moves whenever the step grows.
    auto first = [&] { return std::ceil(windowStart / out.step) * out.step; };
    // Only steps of 600 s and more grow, which keeps the loop below from pushing more ticks than
    // the axis has points.
    while (out.step >= 600 && (last - first()) / out.step + 1 > points && out.step < exact)
        out.step *= 10;
    for (double t = first(); t <= last; t += out.step)
        out.seconds.push_back(static_cast<std::int64_t>(t));
    return out;
}

double rulerLabelBaseline(double ascent, double rulerHeight)
{
    return std::min(4 + ascent, rulerHeight - 1.5);
}

} // namespace knt
