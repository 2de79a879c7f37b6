#pragma once

// How evaluation resolves a layer's keyframes at a time. Everything in this folder resolves through
// a LayerResolver, so the canvas can hand in its cached resolver (main thread) while the exports
// use the pure, uncached one (any thread).

#include "model/Layer.h"
#include "model/Uuid.h"

#include <functional>

namespace knt {

using LayerResolver = std::function<Layer(const Layer& layer, double t)>;

// Interpolation::resolve: pure, uncached, thread-safe.
const LayerResolver& pureResolver();

// The transform and size of `layer` at t, the same as Interpolation::resolve(layer, t) gives them,
// sampled from the layer's keyframes without copying the layer: for boxes of many layers at once
// (the canvas's pills, selection box and snap lines), where a copy per layer would cost the most.
struct LayerFrame {
    Transform transform;
    Size size;
};
LayerFrame resolveFrame(const Layer& layer, double t);
// A group's gap at t, the same as Interpolation::resolve(group, t).groupGap, without the copy (which
// would copy every child).
double resolveGroupGap(const Layer& group, double t);

// Interpolation::resolveCached for the layers of the scene `sceneId`: for the canvas on the main
// thread (elsewhere it computes afresh, like the pure one).
LayerResolver cachedResolver(const Uuid& sceneId);

} // namespace knt
