#include "render/eval/Radiate.h"

#include "render/eval/GroupLayout.h"
#include "render/eval/Pulses.h"

#include <algorithm>

namespace knt {

std::optional<double> activeRadiateProgress(const std::vector<Pulse>& pulses, double t)
{
    if (const Pulse* p = livePulse(pulses, PulseEffect::radiate, t))
        return t - p->time;
    return std::nullopt;
}

Point radiateCenterFactors(LayerKind kind)
{
    return kind == LayerKind::cursor ? Point{0.22, 0.06} : Point{0.5, 0.5};
}

Point radiateCenter(const Layer& stored, const Layer& placed, Point groupOffset, double t, const LayerResolver& resolve)
{
    const Point f = radiateCenterFactors(stored.kind);
    if (stored.kind == LayerKind::group) {
        if (const NullableRect b = groupVisualAABB(stored, t, resolve))
            return {b->x + groupOffset.x + f.x * b->width, b->y + groupOffset.y + f.y * b->height};
    }
    return {placed.transform.x + f.x * placed.size.width, placed.transform.y + f.y * placed.size.height};
}

std::optional<RadiateRing> radiateRing(double progress, int index, double scale)
{
    const double p = progress - kRadiateRingDelay * index;
    if (!(p > 0))
        return std::nullopt;
    const double q = std::min(p, 1.0);
    RadiateRing ring;
    ring.radius = kRadiateFullRadius * scale * q;
    ring.lineWidth = std::max(kRadiateLineWidth * scale * (1 - 0.6 * q), kRadiateMinLineWidth);
    ring.opacity = kRadiateStartOpacity * std::max(1 - q, 0.0);
    return ring;
}

} // namespace knt
