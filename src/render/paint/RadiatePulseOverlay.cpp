#include "render/paint/RadiatePulseOverlay.h"

#include "render/eval/DrawList.h"
#include "render/eval/GroupLayout.h"
#include "render/eval/Pulses.h"
#include "render/eval/Radiate.h"
#include "render/paint/ScenePainter.h"

#include <QPainter>

#include <utility>

namespace knt {

RadiatePulseOverlay::RadiatePulseOverlay(const std::vector<Layer>& layers, double playhead, SceneFit fit,
                                         LayerResolver resolve)
    : m_layers(layers), m_playhead(playhead), m_fit(fit), m_resolve(std::move(resolve))
{ }

std::vector<RadiatePulseOverlay::Hit> RadiatePulseOverlay::flattened() const
{
    std::vector<Hit> hits;
    walk(m_layers, hits);
    return hits;
}

void RadiatePulseOverlay::walk(const std::vector<Layer>& layers, std::vector<Hit>& out) const
{
    for (const Layer& layer : layers) {
        if (const std::optional<double> progress = activeRadiateProgress(layer.pulses, m_playhead)) {
            const Layer r = m_resolve(layer, m_playhead);
            const Point f = radiateCenterFactors(r.kind);
            Rect rect{r.transform.x, r.transform.y, r.size.width, r.size.height};
            if (layer.kind == LayerKind::group)
                if (const NullableRect b = groupVisualAABB(layer, m_playhead, m_resolve))
                    rect = *b;
            Hit hit;
            hit.id = Uuid::random();
            hit.layerID = layer.id;
            hit.center = m_fit.map(Point{rect.x + f.x * rect.width, rect.y + f.y * rect.height});
            hit.progress = *progress;
            hit.color = pulseGlowColorRGBA(r, kDefaultGlowColor);
            out.push_back(hit);
        }
        if (layer.kind == LayerKind::group)
            walk(layer.children, out);
    }
}

void RadiatePulseOverlay::paint(QPainter& painter, const QSizeF& viewSize) const
{
    if (!(m_fit.scale > 0))
        return;
    const PaintOptions options = PaintOptions::canvas(m_fit, viewSize, m_playhead, false);
    for (const Hit& hit : flattened()) {
        // The painter's rings take a centre in scene coordinates.
        RadiateRingsDraw rings;
        rings.center = {(hit.center.x - m_fit.originX) / m_fit.scale, (hit.center.y - m_fit.originY) / m_fit.scale};
        rings.progress = hit.progress;
        rings.color = hit.color;
        paintRadiateRings(painter, rings, m_fit.transform(), options);
    }
}

} // namespace knt
