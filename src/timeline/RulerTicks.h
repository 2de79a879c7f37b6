#pragma once

// Tick step and tick list of the time ruler: whole seconds, at least 36 points apart.

#include <cstdint>
#include <vector>

namespace knt {

struct RulerTicks {
    double step = 1;                   // seconds between ticks
    std::vector<std::int64_t> seconds; // ascending multiples of the step inside the window
};

// Steps 1, 2, 5, 10, 15, 30, 60, 120, 300 s, the first giving ≥ 36 points, else 600 s. Bounded: a
// window that is not finite or does not fit whole seconds gives no ticks; past 600 s the step grows
// ×10 while there would be more ticks than axis points.
RulerTicks rulerTicks(double windowStart, double visibleDuration, double axisWidth);

// Baseline of the second labels: their line starts 4 points down the ruler, but the figures always
// end 1.5 points above its bottom, so a font with a tall ascent is lifted instead of cut off.
double rulerLabelBaseline(double ascent, double rulerHeight);

} // namespace knt
