#include "model/LayerLookup.h"

#include "model/Scene.h"

namespace knt {

namespace {

template <class LayerT, class Vec>
LayerT* findIn(Vec& layers, const Uuid& id)
{
    for (auto& layer : layers) {
        if (layer.id == id) {
            return &layer;
        }
        if (!layer.children.empty()) {
            if (LayerT* found = findIn<LayerT>(layer.children, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool pathTo(const std::vector<Layer>& layers, const Uuid& id, std::vector<const Layer*>& chain)
{
    for (const Layer& layer : layers) {
        chain.push_back(&layer);
        if (layer.id == id || pathTo(layer.children, id, chain)) {
            return true;
        }
        chain.pop_back();
    }
    return false;
}

void walk(const std::vector<Layer>& layers, int depth, const std::function<void(const Layer&, int)>& visit)
{
    for (const Layer& layer : layers) {
        visit(layer, depth);
        walk(layer.children, depth + 1, visit);
    }
}

} // namespace

const Layer* findLayerPtr(const std::vector<Layer>& layers, const Uuid& id)
{
    return findIn<const Layer>(layers, id);
}

Layer* findLayerPtr(std::vector<Layer>& layers, const Uuid& id)
{
    return findIn<Layer>(layers, id);
}

std::optional<Layer> findLayer(const Uuid& id, const std::vector<Layer>& layers)
{
    if (const Layer* found = findLayerPtr(layers, id)) {
        return *found;
    }
    return std::nullopt;
}

std::optional<Layer> findLayerInTree(const TweenScene& scene, const Uuid& id)
{
    return findLayer(id, scene.layers);
}

bool mutateLayer(std::vector<Layer>& layers, const Uuid& id, const std::function<void(Layer&)>& change)
{
    if (Layer* found = findLayerPtr(layers, id)) {
        change(*found);
        return true;
    }
    return false;
}

std::vector<const Layer*> layerPath(const std::vector<Layer>& layers, const Uuid& id)
{
    std::vector<const Layer*> chain;
    if (!pathTo(layers, id, chain)) {
        chain.clear();
    }
    return chain;
}

void forEachLayer(const std::vector<Layer>& layers, const std::function<void(const Layer&, int depth)>& visit)
{
    walk(layers, 0, visit);
}

} // namespace knt
