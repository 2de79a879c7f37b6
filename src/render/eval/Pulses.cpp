#include "render/eval/Pulses.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

constexpr double kSquashDuration = 0.2;
constexpr double kSquashDepth = 0.22;
constexpr double kAsin04 = 0.4115168460674879;
constexpr double kMaxGlow = 1.4;
constexpr double kPresentAlpha = 0.05;

bool present(const ColorRGBA& c)
{
    return c.a >= kPresentAlpha;
}

std::optional<ColorRGBA> ownGlowColor(const Layer& layer)
{
    switch (layer.kind) {
    case LayerKind::text:
        if (present(layer.textColor))
            return layer.textColor;
        [[fallthrough]];
    default:
        if (present(layer.fill))
            return layer.fill;
        if (present(layer.stroke))
            return layer.stroke;
        return std::nullopt;
    case LayerKind::line:
        if (present(layer.stroke))
            return layer.stroke;
        return std::nullopt;
    case LayerKind::gradientField: {
        const ColorRGBA mean{(layer.fill.r + layer.stroke.r) / 2, (layer.fill.g + layer.stroke.g) / 2,
                             (layer.fill.b + layer.stroke.b) / 2, std::max(layer.fill.a, layer.stroke.a)};
        if (present(mean))
            return mean;
        return std::nullopt;
    }
    case LayerKind::group:
        return std::nullopt; // handled by the group walk
    }
}

std::optional<ColorRGBA> groupWalk(const std::vector<Layer>& children, const ColorRGBA& fallback)
{
    for (const Layer& child : children) {
        if (child.isHidden)
            continue;
        if (child.kind == LayerKind::group) {
            if (auto found = groupWalk(child.children, fallback))
                return found;
            continue;
        }
        const ColorRGBA c = ownGlowColor(child).value_or(fallback);
        if (!(c == fallback))
            return c;
    }
    return std::nullopt;
}

} // namespace

const Pulse* livePulse(const std::vector<Pulse>& pulses, PulseEffect effect, double t)
{
    const Pulse* best = nullptr;
    for (const Pulse& p : pulses) {
        if (!(p.time <= t && t - p.time <= kPulseDuration) || !p.plays(effect))
            continue;
        if (!best || p.time > best->time)
            best = &p;
    }
    return best;
}

double pulseScaleAt(double v)
{
    if (v <= kSquashDuration) {
        const double q = 1 - v / kSquashDuration;
        return 1 - kSquashDepth * (1 - q * q);
    }
    const double w = (v - kSquashDuration) / (kPulseDuration - kSquashDuration);
    return 1 + 0.55 * std::exp2(-4 * w) * std::sin(10 * w - kAsin04);
}

double pulseGlowAt(double v)
{
    return std::min(kMaxGlow * std::sin(3.141592653589793 * v), kMaxGlow);
}

PulseEnvelope pulseEnvelope(double t, const std::vector<Pulse>& pulses)
{
    PulseEnvelope env;
    if (const Pulse* p = livePulse(pulses, PulseEffect::scale, t))
        env.scale = pulseScaleAt(t - p->time);
    if (const Pulse* p = livePulse(pulses, PulseEffect::glow, t))
        env.glow = pulseGlowAt(t - p->time);
    return env;
}

Layer applyPulseScale(Layer layer, double scale)
{
    applyPulseScaleInPlace(layer, scale);
    return layer;
}

void applyPulseScaleInPlace(Layer& layer, double scale)
{
    if (scale == 1)
        return;
    layer.transform.scaleX *= scale;
    layer.transform.scaleY *= scale;
}

ColorRGBA pulseGlowColorRGBA(const Layer& layer, const ColorRGBA& fallback)
{
    if (layer.kind == LayerKind::group)
        return groupWalk(layer.children, fallback).value_or(fallback);
    return ownGlowColor(layer).value_or(fallback);
}

} // namespace knt
