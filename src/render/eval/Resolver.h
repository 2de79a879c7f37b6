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

// Interpolation::resolveCached for the layers of the scene `sceneId`: for the canvas on the main
// thread (elsewhere it computes afresh, like the pure one).
LayerResolver cachedResolver(const Uuid& sceneId);

} // namespace knt
