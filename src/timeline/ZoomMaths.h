#pragma once

// The timeline's one zoom level (a quarter of the scene) and wheel panning of the zoomed window.

#include "timeline/TimeAxis.h"

#include <optional>

namespace knt {

inline constexpr double kZoomFraction = 0.25;

// Clamps a requested start to 0 … duration − visible (latest start first, then 0).
double clampedViewportStart(double start, double duration);

// The window shown: absent when not zoomed; else a quarter of the scene from the clamped start.
std::optional<TimelineViewport> activeViewport(bool zoomedIn, double viewportStart, double duration);

// Start of a new zoomed window: centred on the playhead as far as the scene allows.
double zoomInStart(double playhead, double duration);

// One wheel delta in points: the precise pixel delta when the device gives one, else the angle
// delta ÷ 8 (one mouse notch, 120, gives 15).
double wheelPoints(double pixelDelta, double angleDelta);

struct WheelPan {
    bool consumed = false; // false: the event goes on to the views under the pointer
    double start = 0;      // the new viewport start when consumed
};

// Horizontal delta, or with Shift the vertical one when the horizontal is below 0.01. Positive
// (up, left) moves earlier: one point moves the window by 1/1500 of the scene.
WheelPan wheelPan(bool zoomedIn, bool hovering, double viewportStart, double duration, double dx, double dy,
                  bool shift);

} // namespace knt
