#pragma once

// The camera framing of a full-screen zoom layer in a movie frame: which zoom layer frames the
// picture at a time, how far it has zoomed in, and how much the layers have faded in or out.

#include "model/Layer.h"
#include "model/Scene.h"
#include "model/TimedItems.h"

#include <QTransform>

#include <optional>
#include <utility>

namespace knt::cpu {

// Longest zoom or fade ramp at each end of a full-screen zoom span, seconds.
inline constexpr double kZoomRampDuration = 0.5;
// Shortest ramp (a span shorter than twice this ramps over this).
inline constexpr double kZoomRampMinimum = 0.0001;

// Quadratic ease-in-out of p in 0…1: 2p² below one half, else 1 − (2 − 2p)² / 2.
double zoomRampEase(double p);
// How far the framing has zoomed at ramp progress p: eased for `zoom`, 1 (at once) otherwise.
double transformProgress(ZoomTransition kind, double p);
// How opaque the layers are at ramp progress p: eased for `fade`, 1 otherwise.
double alphaFactor(ZoomTransition kind, double p);

// The full-screen zoom layer (as stored) that frames the scene at t, with the first of its spans
// containing t: top-level layers only, searched front to back; the layer must be a zoom layer of
// type fullScreen, not hidden and visible at t. None when no such layer has a span containing t.
std::optional<std::pair<Layer, TimeSpan>> activeZoomSpan(const TweenScene& scene, double t);

struct ZoomFraming {
    bool active = false;
    // Maps scene points to framed scene points; applied before the scene's fit into the frame.
    QTransform transform;
    // Zoom amount z (0: the whole scene, 1: the zoom rectangle fills the frame).
    double amount = 0;
    // Opacity of everything the layers draw (the background and letterbox never fade).
    double fade = 1;
};

// The framing at t: with the zoom rectangle R (the zoom layer resolved at t: position and size;
// extents below 1 count as 1) and z, the framed extent is R·z + scene·(1 − z); the picture is
// scaled by k = min(scene.width / extent.width, scene.height / extent.height) after moving R's
// top-left corner by −z towards the origin. Identity and full opacity without an active span.
ZoomFraming fullScreenZoomFraming(const TweenScene& scene, double t);

} // namespace knt::cpu
