/*
 * Computes the fit for a view and scene, and sets zoom and pan for zooming about an anchor,
 * pinching and fitting a rectangle. Every scale is zoom times baseScale, and every origin centres
 * the scaled scene in the view and then adds pan. zoomTo, fitRect and sceneCenter each solve or
 * invert the formula that fit applies. pinch keeps its first zoom and pan in pinchStart, so each
 * later magnification starts from that baseline instead of compounding.
 */
#include "canvas/Viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace knt {

double Viewport::baseScale(Size view, Size scene)
{
    // Example: a view of 800×600 and a scene of 1600×900 give 0.5 across and about 0.667 down, so
    // the result is 0.5 and the scene's width fills the view.
    const double horizontal = view.width / scene.width;
    const double vertical = view.height / scene.height;
    return vertical < horizontal ? vertical : horizontal;
}

double Viewport::clampZoom(double level)
{
    // Example: 12 becomes 10 and 0.05 becomes 0.1.
    return std::max(std::min(level, kMaxZoom), kMinZoom);
}

SceneFit Viewport::fit(Size view, Size scene) const
{
    SceneFit f;
    f.scale = zoom * baseScale(view, scene);
    // Example: a view 800 wide and a scene 1600 wide at scale 0.25 draw the scene 400 wide, so
    // originX is 200 plus pan.x.
    f.originX = pan.x + (view.width - scene.width * f.scale) / 2;
    f.originY = pan.y + (view.height - scene.height * f.scale) / 2;
    return f;
}

void Viewport::zoomTo(double level, std::optional<Point> anchor, Point baselinePan, double baselineZoom, Size view,
                      Size scene)
{
    // The zoom is clamped and stored even when the size check below fails and the pan is left as
    // it is.
    const double newZoom = clampZoom(level);
    if (view.width > 0 && view.height > 0 && scene.width > 0 && scene.height > 0) {
        const double base = baseScale(view, scene);
        const double oldScale = baselineZoom * base;
        const double newScale = newZoom * base;
        const Point a = anchor.value_or(Point{view.width / 2, view.height / 2});
        const Point oldOrigin{baselinePan.x + (view.width - scene.width * oldScale) / 2,
                              baselinePan.y + (view.height - scene.height * oldScale) / 2};
        // p is the scene point under the anchor at the baseline; the new pan puts p back under the
        // anchor at newScale. Example: view 800, scene 1600, base 0.5, baseline zoom 1 and pan 0,
        // anchor x 200: p.x is 400; at zoom 2, pan.x = 200 − 400 + 400 = 200, and 400 then maps
        // back to 200.
        const Point p{(a.x - oldOrigin.x) / oldScale, (a.y - oldOrigin.y) / oldScale};
        pan = {a.x - p.x * newScale - (view.width - scene.width * newScale) / 2,
               a.y - p.y * newScale - (view.height - scene.height * newScale) / 2};
    }
    zoom = newZoom;
}

void Viewport::pinch(double magnification, std::optional<Point> anchor, Size view, Size scene)
{
    // Only the first change of a pinch records the baseline; endPinch clears it.
    if (!pinchStart)
        pinchStart = PinchStart{zoom, pan};
    // The magnification multiplies the start zoom, not the current one, so cumulative gesture
    // values do not compound.
    zoomTo(magnification * pinchStart->zoom, anchor, pinchStart->pan, pinchStart->zoom, view, scene);
}

bool Viewport::fitRect(const Rect& target, Size view, Size scene, const PanelInsets& insets)
{
    if (!(view.width > 0 && view.height > 0 && scene.width > 0 && scene.height > 0))
        return false;
    // Insets that cover the view still leave one point, so the ratios stay positive.
    const double availW = std::max(view.width - insets.leading - insets.trailing, 1.0);
    const double availH = std::max(view.height - insets.top - insets.bottom, 1.0);
    const double base = baseScale(view, scene);
    const double inf = std::numeric_limits<double>::infinity();
    const double w = std::abs(target.width);
    const double h = std::abs(target.height);
    // A zero side gives infinity so that the other side decides. A zero-size target leaves both
    // infinite, and zoom goes to kMaxZoom.
    const double ratioW = w > 0 ? availW / w : inf;
    const double ratioH = h > 0 ? availH / h : inf;
    const double ratio = std::min(ratioH, ratioW);
    // Example: free area 800×600, target 400×100, base 0.5: the ratios are 2 and 6, so zoom is 2 ×
    // 0.81 / 0.5 = 3.24.
    zoom = clampZoom(std::isfinite(ratio) ? ratio * kFitFraction / base : kMaxZoom);
    const double scale = base * zoom;
    const double midX = target.x + target.width / 2;
    const double midY = target.y + target.height / 2;
    // Moves the target's middle to the view centre, then by half the inset difference to the
    // centre of the free area. A negative width or height still gives the true middle.
    pan = {(insets.leading - insets.trailing) / 2 + (scene.width / 2 - midX) * scale,
           (insets.top - insets.bottom) / 2 + (scene.height / 2 - midY) * scale};
    return true;
}

std::optional<Point> Viewport::sceneCenter(Size view, Size scene) const
{
    if (!(view.width > 0 && view.height > 0 && scene.width > 0 && scene.height > 0))
        return std::nullopt;
    const SceneFit f = fit(view, scene);
    // A scale that is zero, negative, NaN or infinite returns none instead of being divided by.
    if (!(f.scale > 0) || !std::isfinite(f.scale))
        return std::nullopt;
    // Inverts fit's mapping for the view-centre point.
    return Point{(view.width / 2 - f.originX) / f.scale, (view.height / 2 - f.originY) / f.scale};
}

int zoomPercent(double zoom)
{
    // A hair of slack so that a computed 0.8099999… still reads 81%.
    const double v = std::trunc(zoom * 100 + 1e-9);
    // A non-finite product reads 0, so the cast to int stays defined.
    return std::isfinite(v) ? static_cast<int>(v) : 0;
}

} // namespace knt
