#include "model/LayerLookup.h"

#include "model/Scene.h"

#include <cstdint>
#include <utility>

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

// findIn, counting the layers it looks at.
template <class LayerT, class Vec>
LayerT* findCounting(Vec& layers, const Uuid& id, std::size_t& visited)
{
    for (auto& layer : layers) {
        ++visited;
        if (layer.id == id)
            return &layer;
        if (!layer.children.empty()) {
            if (LayerT* found = findCounting<LayerT>(layer.children, id, visited))
                return found;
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

// Views and commands look layers up by id in loops over the selection or over their rows: with
// thousands of layers a scan per lookup makes those loops grow with the square of the layers. A
// large tree that is searched again and again gets an index of where each id sits (the child
// indices from the top). It is never trusted blindly: a hit is checked against the tree as it is
// now (bounds and id), and a tree that changed shape is scanned until the scans have visited about
// as many layers as indexing it would (twice its top-level layers), so the answer is always the
// scan's. Lookups of layers near the front (the first layer clicked in a million) never pay for
// an index of the whole tree.
constexpr std::size_t kIndexFrom = 256;         // top-level layers; smaller trees are always scanned
constexpr std::size_t kScanWorkBeforeIndex = 2; // times the top-level layers scanned before indexing

struct IdIndex {
    const void* root = nullptr; // the list the index was built from, its storage and length then
    const void* data = nullptr;
    std::size_t size = 0;
    bool valid = false;
    std::size_t scanned = 0; // layers visited by scans since the index was last built
    // Where each id sits: its path's offset and length in `paths`. An open-addressed table (linear
    // probing, at most half full, a length of 0 marks a free slot): a million ids are indexed in a
    // flat block instead of a million separate allocations.
    struct Slot {
        Uuid id;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> paths;

    const Slot* find(const Uuid& id) const
    {
        if (slots.empty())
            return nullptr;
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = std::hash<Uuid>{}(id)&mask;; i = (i + 1) & mask) {
            const Slot& slot = slots[i];
            if (slot.length == 0)
                return nullptr;
            if (slot.id == id)
                return &slot;
        }
    }
    // The first in pre-order wins, as in a scan: an id already there is kept.
    void insert(const Uuid& id, std::uint32_t offset, std::uint32_t length)
    {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = std::hash<Uuid>{}(id)&mask;; i = (i + 1) & mask) {
            Slot& slot = slots[i];
            if (slot.length == 0) {
                slot = Slot{id, offset, length};
                return;
            }
            if (slot.id == id)
                return;
        }
    }
};

thread_local IdIndex t_index;

std::size_t countLayers(const std::vector<Layer>& layers)
{
    std::size_t n = layers.size();
    for (const Layer& layer : layers)
        if (!layer.children.empty())
            n += countLayers(layer.children);
    return n;
}

void indexInto(IdIndex& ix, const std::vector<Layer>& layers, std::vector<std::uint32_t>& path)
{
    for (std::size_t i = 0; i < layers.size(); ++i) {
        path.push_back(static_cast<std::uint32_t>(i));
        const auto offset = static_cast<std::uint32_t>(ix.paths.size());
        ix.paths.insert(ix.paths.end(), path.begin(), path.end());
        ix.insert(layers[i].id, offset, static_cast<std::uint32_t>(path.size()));
        if (!layers[i].children.empty())
            indexInto(ix, layers[i].children, path);
        path.pop_back();
    }
}

void rebuildIndex(IdIndex& ix, const std::vector<Layer>& layers)
{
    const std::size_t count = countLayers(layers);
    std::size_t capacity = 16;
    while (capacity < 2 * count)
        capacity *= 2;
    ix.slots.assign(capacity, IdIndex::Slot{});
    ix.paths.clear();
    ix.paths.reserve(count);
    std::vector<std::uint32_t> path;
    indexInto(ix, layers, path);
    ix.root = &layers;
    ix.data = layers.data();
    ix.size = layers.size();
    ix.valid = true;
    ix.scanned = 0;
}

template <class LayerT, class Vec>
LayerT* follow(Vec& layers, const IdIndex& ix, std::pair<std::uint32_t, std::uint32_t> at)
{
    Vec* level = &layers;
    LayerT* layer = nullptr;
    for (std::uint32_t k = 0; k < at.second; ++k) {
        const std::uint32_t i = ix.paths[at.first + k];
        if (i >= level->size())
            return nullptr;
        layer = &(*level)[i];
        level = &layer->children;
    }
    return layer;
}

template <class LayerT, class Vec>
LayerT* findIndexed(Vec& layers, const Uuid& id)
{
    if (layers.size() < kIndexFrom)
        return findIn<LayerT>(layers, id);
    IdIndex& ix = t_index;
    const bool sameList = ix.root == &layers && ix.data == layers.data() && ix.size == layers.size();
    if (!sameList)
        ix.valid = false;
    if (!ix.valid && ix.scanned >= kScanWorkBeforeIndex * layers.size())
        rebuildIndex(ix, layers);
    if (ix.valid) {
        if (const IdIndex::Slot* slot = ix.find(id)) {
            if (LayerT* layer = follow<LayerT>(layers, ix, {slot->offset, slot->length}); layer && layer->id == id)
                return layer;
            ix.valid = false; // moved since: the tree changed in place
        }
    }
    std::size_t visited = 0;
    LayerT* found = findCounting<LayerT>(layers, id, visited);
    ix.scanned += visited;
    if (found && ix.valid)
        ix.valid = false; // an id the index does not know: added in place since
    return found;
}

} // namespace

const Layer* findLayerPtr(const std::vector<Layer>& layers, const Uuid& id)
{
    return findIndexed<const Layer>(layers, id);
}

Layer* findLayerPtr(std::vector<Layer>& layers, const Uuid& id)
{
    return findIndexed<Layer>(layers, id);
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
