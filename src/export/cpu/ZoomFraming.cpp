#include "export/cpu/ZoomFraming.h"

#include "model/Interpolation.h"
#include "model/LayerQueries.h"

#include <algorithm>
#include <cmath>

namespace knt::cpu {

namespace {

double clamp01(double v)
{
    return v > 0 ? (v < 1 ? v : 1) : 0; // not-a-number counts as 0
}

} // namespace

double zoomRampEase(double p)
{
    return p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2;
}

double transformProgress(ZoomTransition kind, double p)
{
    return kind == ZoomTransition::zoom ? zoomRampEase(p) : 1.0;
}

double alphaFactor(ZoomTransition kind, double p)
{
    return kind == ZoomTransition::fade ? zoomRampEase(p) : 1.0;
}

std::optional<std::pair<Layer, TimeSpan>> activeZoomSpan(const TweenScene& scene, double t)
{
    for (auto it = scene.layers.rbegin(); it != scene.layers.rend(); ++it) {
        const Layer& layer = *it;
        if (layer.kind != LayerKind::zoom || layer.zoomType != ZoomType::fullScreen || layer.isHidden ||
            !isVisible(layer, t))
            continue;
        for (const TimeSpan& span : layer.spans)
            if (span.contains(t))
                return std::pair{layer, span};
    }
    return std::nullopt;
}

ZoomFraming fullScreenZoomFraming(const TweenScene& scene, double t)
{
    ZoomFraming framing;
    const auto found = activeZoomSpan(scene, t);
    if (!found)
        return framing;
    const auto& [zoom, span] = *found;
    const Layer r = Interpolation::resolve(zoom, t);

    double ramp = (span.end - span.start) / 2;
    ramp = std::isfinite(ramp) ? std::clamp(ramp, kZoomRampMinimum, kZoomRampDuration) : kZoomRampDuration;
    const double pIn = clamp01((t - span.start) / ramp);
    const double pOut = clamp01((span.end - t) / ramp);
    const double z = std::min(transformProgress(span.zoomStart, pIn), transformProgress(span.zoomEnd, pOut));

    const double zw = std::max(r.size.width, 1.0);
    const double zh = std::max(r.size.height, 1.0);
    const double ew = zw * z + scene.width * (1 - z);
    const double eh = zh * z + scene.height * (1 - z);
    const double k = std::min(scene.width / std::max(ew, 1.0), scene.height / std::max(eh, 1.0));

    framing.active = true;
    framing.amount = z;
    framing.transform = QTransform::fromTranslate(-r.transform.x * z, -r.transform.y * z) * QTransform::fromScale(k, k);
    framing.fade = std::min(alphaFactor(span.zoomStart, pIn), alphaFactor(span.zoomEnd, pOut));
    if (!framing.transform.isInvertible() || !std::isfinite(k))
        framing.transform = QTransform(); // a degenerate zoom rectangle leaves the picture unframed
    return framing;
}

} // namespace knt::cpu
