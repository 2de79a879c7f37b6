#pragma once

// Keyframe sampling: what a layer looks like at a scene time once its keyframes are applied.

#include "model/Keyframe.h"
#include "model/Layer.h"
#include "model/Uuid.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace knt {

namespace Interpolation {

// The layer with every keyframed property sampled at scene time t. Pure and thread-safe: reads
// nothing but its arguments. Children are returned unchanged (callers resolve them), keyframes in
// their stored order. A keyframe whose value case does not suit its property is ignored.
Layer resolve(const Layer& layer, double t);

// The same, answered from a cache on the main thread for layers of many keyframes (see
// cachedFromKeyframes(); fewer are resolved afresh, which is faster). Entries are keyed by the
// scene's id AND the layer's id (a duplicated scene keeps its layers' ids). A hit needs the same time, no
// invalidate() since, and the same transform, size and keyframe count as the recorded input;
// any other change to a layer must be followed by invalidate(). Called from any other thread it
// neither reads nor writes the cache and equals resolve(layer, t).
Layer resolveCached(const Uuid& sceneId, const Layer& layer, double t);

// Makes every cache entry stale (main thread). Call after any change to a scene. Cheap for any
// size of cache: the cache holds a bounded number of entries, and a large one overwrites its stale
// entries in place rather than dropping them all at once.
void invalidate();

// The value of one property's keyframes at t. `sorted` is not empty and ordered by time (equal
// times in stored order).
KeyValue sampledValue(const std::vector<const Keyframe*>& sorted, double t);

// Diagnostics for tests: the invalidation counter and the number of cache entries (stale ones
// included; never more than the cache's bound).
std::uint64_t generation();
std::size_t cacheEntryCount();
// The fewest keyframes a layer has for the cache to keep it.
std::size_t cachedFromKeyframes();
// The most entries the cache holds, and the most invalidate() empties at once.
std::size_t cacheCapacity();
std::size_t cacheClearedAtOnceUpTo();

} // namespace Interpolation

} // namespace knt
