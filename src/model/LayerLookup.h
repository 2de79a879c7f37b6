#pragma once

// Finding layers by id in a layer tree. Every walk is depth-first, pre-order: a layer, then its
// children, then its next sibling.

#include "model/Layer.h"
#include "model/Uuid.h"

#include <functional>
#include <optional>
#include <vector>

namespace knt {

struct TweenScene;

// The first layer in pre-order whose id equals `id`, or nullptr.
const Layer* findLayerPtr(const std::vector<Layer>& layers, const Uuid& id);
Layer* findLayerPtr(std::vector<Layer>& layers, const Uuid& id);

// A copy of that layer (with its children), or nullopt.
std::optional<Layer> findLayer(const Uuid& id, const std::vector<Layer>& layers);
// The same over a scene's top-level layers.
std::optional<Layer> findLayerInTree(const TweenScene& scene, const Uuid& id);

// The find-and-mutate walk: calls `change` on the first layer in pre-order whose id matches and
// reports whether one was found.
bool mutateLayer(std::vector<Layer>& layers, const Uuid& id, const std::function<void(Layer&)>& change);

// The chain of layers from a top-level layer down to the layer with `id` (inclusive), empty when
// not found. Useful for accumulating group transforms.
std::vector<const Layer*> layerPath(const std::vector<Layer>& layers, const Uuid& id);

// Calls `visit` for every layer of the tree in pre-order, with its depth (0 for top level).
void forEachLayer(const std::vector<Layer>& layers, const std::function<void(const Layer&, int depth)>& visit);

} // namespace knt
