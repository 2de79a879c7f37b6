#pragma once

// The one time ↔ x mapping of the timeline. The ruler, the scrubber, the playhead line, every
// row and the ripple pills place times through a TimeAxis; only the minimap maps the whole scene
// on its own.

#include <optional>

namespace knt {

// The visible time window while the timeline is zoomed in; absent means the whole scene.
struct TimelineViewport {
    double start = 0;
    double visibleDuration = 0;

    double end() const { return start + visibleDuration; }
    friend bool operator==(const TimelineViewport&, const TimelineViewport&) = default;
};

struct TimeAxis {
    double left = 0;            // x of the axis's left end, in the caller's coordinates
    double width = 0;           // axis width in points
    double windowStart = 0;     // seconds at the left end
    double visibleDuration = 0; // seconds across the width

    // Window start = viewport start or 0; visible duration = viewport length or the scene duration.
    static TimeAxis make(const std::optional<TimelineViewport>& viewport, double sceneDuration, double left,
                         double width);

    // A visible duration of 0 or less, or anything not finite, maps nothing.
    bool maps() const;
    // x of time t; outside the window it lies outside left…left + width (callers clip). When the
    // axis maps nothing, the left end.
    double x(double t) const;
    // Time under x (unclamped); the window start when the axis maps nothing.
    double time(double x) const;
    // Seconds per point of horizontal movement; 0 when the axis maps nothing.
    double secondsPerPoint() const;
    // The same axis seen from a coordinate system whose origin lies `dx` to the right.
    TimeAxis shifted(double dx) const
    {
        TimeAxis a = *this;
        a.left -= dx;
        return a;
    }
    double right() const { return left + width; }
};

// A painter's x: non-finite positions are dropped (nullopt), others clamped to ±1e6 so QPainter's
// fixed-point maths never overflows.
std::optional<double> paintableX(double x);

} // namespace knt
