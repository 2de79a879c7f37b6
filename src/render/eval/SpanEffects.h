#pragma once

// Intro and outro effects of visibility spans, and the text caret of blink ranges.

#include "model/Layer.h"
#include "model/TimedItems.h"

namespace knt {

// Raw progress of one effect of `span` at t: elapsed / max(duration, 0.001) within 0…1, where
// elapsed counts from the span's start for intro kinds and towards its end for the others.
// A negative or undefined ratio gives 0.
double spanEffectProgress(const SpanEffect& effect, const TimeSpan& span, double t);

// Quadratic ease-out 1 − (1 − p)².
double easeOutQuad(double p);
// Back ease-out of pop effects (1 at p ≥ 1, overshooting before).
double popFactor(double p);
// Bounce ease-out of bounce effects.
double bounceFactor(double p);

// The first span of `original` containing t (ends included), or nullptr.
const TimeSpan* activeSpan(const Layer& original, double t);

// `layer` (the stored layer `original` resolved at t) with the effects of the active span applied:
// opacity, scale, slide offsets, type-on count, draw-on progress and the text caret. Unchanged when
// no span contains t.
Layer applySpanEffects(Layer layer, const Layer& original, double t);
// The same on `layer` where it stands (no copy or move of the layer).
void applySpanEffectsInPlace(Layer& layer, const Layer& original, double t);

} // namespace knt
