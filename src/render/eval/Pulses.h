#pragma once

// Pulse envelopes (scale and glow) and the colour a pulsing layer glows in.

#include "model/Color.h"
#include "model/Layer.h"
#include "model/TimedItems.h"

#include <optional>
#include <vector>

namespace knt {

// The opaque blue a layer without a colour of its own glows in.
inline constexpr ColorRGBA kDefaultGlowColor{0, 0.48, 1, 1};

// How long a pulse lasts, seconds from its time (both ends included).
inline constexpr double kPulseDuration = 1.0;

struct PulseEnvelope {
    double scale = 1; // multiplies scaleX and scaleY; 1 = no change
    double glow = 0;  // halo strength, 0 = none, at most 1.4
};

// The pulse of `pulses` that plays `effect` at t and started last (ties: the earlier in the list),
// or nullptr when none is live (time ≤ t ≤ time + 1 s).
const Pulse* livePulse(const std::vector<Pulse>& pulses, PulseEffect effect, double t);

// Scale at v seconds after a scale pulse's time: squash to 0.78 over 0.2 s, then a damped spring.
double pulseScaleAt(double v);
// Glow at v seconds after a glow pulse's time: 1.4·sin(π·v), at most 1.4.
double pulseGlowAt(double v);

PulseEnvelope pulseEnvelope(double t, const std::vector<Pulse>& pulses);

// The layer with scaleX and scaleY multiplied by `scale`; unchanged when scale is exactly 1.
Layer applyPulseScale(Layer layer, double scale);
void applyPulseScaleInPlace(Layer& layer, double scale);

// The colour `layer` glows in, from its own colours by kind (a group: its first coloured visible
// descendant as stored), else `fallback`. A colour counts when its alpha is at least 0.05.
ColorRGBA pulseGlowColorRGBA(const Layer& layer, const ColorRGBA& fallback = kDefaultGlowColor);

} // namespace knt
