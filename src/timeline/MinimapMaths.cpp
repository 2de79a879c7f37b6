/*
 * Gathers the minimap's bars and ticks from the layer tree, and converts between whole-scene time
 * and minimap x when the zoomed window is pressed or dragged. collectMinimapMarks fills a single
 * MinimapMarks through a recursive walk. MinimapGeometry holds the width, the duration and the
 * clamped visible length. Its press and drag methods both end in clampStart, so the window start
 * stays within 0…D − V.
 */
#include "timeline/MinimapMaths.h"

#include <algorithm>
#include <cmath>

namespace knt {

// Appends into the one shared `out`, so marks from every depth land in flat lists in visit order.
static void walkMarks(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, MinimapMarks& out)
{
    for (const Layer& layer : layers) {
        if (selected.empty() || selected.contains(layer.id)) {
            for (const TimeSpan& s : layer.spans)
                out.spans.push_back({s.start, s.end});
            if (layer.kind == LayerKind::video)
                out.clips.push_back({layer.videoClip.sceneStart, layer.videoClip.sceneEnd});
            for (const Keyframe& k : layer.keyframes)
                out.keyframes.push_back(k.time);
            for (const Pulse& p : layer.pulses)
                out.pulses.push_back(p.time);
        }
        walkMarks(layer.children, selected, out);
    }
}

MinimapMarks collectMinimapMarks(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected)
{
    MinimapMarks out;
    walkMarks(layers, selected, out);
    return out;
}

// Visible is capped at the duration and floored at 0.001. For example, D = 10 with visibleDuration
// = 25 gives V = 10, so clampStart's upper bound D − V becomes 0.
MinimapGeometry::MinimapGeometry(double w, double d, double visibleDuration)
    : width(w), duration(d), visible(std::max(std::min(visibleDuration, d), 0.001))
{ }

double MinimapGeometry::x(double t) const
{
    return width * t / std::max(duration, 0.001);
}

double MinimapGeometry::windowWidth() const
{
    return std::max(width * visible / std::max(duration, 0.001), 2.0);
}

double MinimapGeometry::clampStart(double start) const
{
    const double s = std::max(0.0, std::min(start, duration - visible));
    return std::isnan(s) ? 0.0 : s;
}

double MinimapGeometry::startAfterPress(double pressX, double viewportStart) const
{
    // A width under 1 point takes pressX itself as the fraction instead of dividing by the tiny
    // width.
    double f = width < 1 ? pressX : pressX / width;
    f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    const double t = duration * f;
    // Example: W = 200, D = 10, V = 2, window at 1. A press at x 100 is t = 5, which lies outside
    // 1…3, so the start becomes 5 − 1 = 4. A press at t = 2 keeps 1.
    if (t < viewportStart || t > viewportStart + visible)
        return clampStart(t - visible / 2);
    return viewportStart;
}

double MinimapGeometry::startAfterDrag(double originStart, double translationX) const
{
    // Example: D = 10, W = 200. A 40-point drag moves the start by 2 s. The width is floored at 1
    // before dividing.
    const double delta = duration * (translationX / std::max(width, 1.0));
    return clampStart(originStart + delta);
}

} // namespace knt
