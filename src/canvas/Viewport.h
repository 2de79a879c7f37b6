#pragma once

// The canvas viewport: zoom and pan, the fit they give for a view and scene size, zooming about an
// anchor, fitting a rectangle into the area the floating panels leave free, and the scene point
// under the centre of the view. Pure functions, no widgets.

#include "model/Geometry.h"
#include "render/paint/SceneFit.h"

#include <optional>

namespace knt {

// How far the floating panels reach over the canvas from each edge, view points.
struct PanelInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
};

struct Viewport {
    static constexpr double kMinZoom = 0.1;
    static constexpr double kMaxZoom = 10;
    static constexpr double kStep = 1.25;        // zoom in and out, one Ctrl+wheel notch
    static constexpr double kFitFraction = 0.81; // a fitted rectangle spans this much of the free area

    double zoom = 0.5; // multiple of the base scale (1: the scene fills the view along its tighter side)
    Point pan;         // view points the scene is moved from the centred position

    // min(W / w, H / h), the vertical ratio only when strictly smaller.
    static double baseScale(Size view, Size scene);
    static double clampZoom(double level);

    // The fit for a view of `view` showing a scene of `scene`.
    SceneFit fit(Size view, Size scene) const;

    // Sets the clamped zoom and, when view and scene have positive sides, the pan that keeps the
    // scene point under `anchor` (the view centre when none) where it was under `baselineZoom` and
    // `baselinePan`. Otherwise the pan stays as it is.
    void zoomTo(double level, std::optional<Point> anchor, Point baselinePan, double baselineZoom, Size view,
                Size scene);

    // A pinch: `magnification` is relative to the pinch's start, whose zoom and pan are taken at
    // the first change and are the baseline of every later one, until endPinch().
    void pinch(double magnification, std::optional<Point> anchor, Size view, Size scene);
    void endPinch() { pinchStart.reset(); }
    struct PinchStart {
        double zoom = 1;
        Point pan;
    };
    std::optional<PinchStart> pinchStart;

    // Zoom and pan that show `target` (scene coordinates; the sides taken as magnitudes) over 0.81
    // of the free area, centred in it. False (nothing changed) when a view or scene side is not
    // positive.
    bool fitRect(const Rect& target, Size view, Size scene, const PanelInsets& insets);

    // The scene point under the centre of the view; none while a view or scene side is zero, so
    // readers never get a division by zero.
    std::optional<Point> sceneCenter(Size view, Size scene) const;
};

// The readout's text: the integer part of zoom × 100 followed by "%" (1.25 → "125%").
int zoomPercent(double zoom);

} // namespace knt
