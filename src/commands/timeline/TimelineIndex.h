#pragma once

// Finding timed items by id. Timeline commands reach layers and items through their ids; a command
// that touches many items builds one TimelineIndex over the scene it changes, so each lookup is a
// hash probe instead of a walk from the root. Every lookup gives the first match in pre-order
// (a layer, its own items, then its children, then its next sibling), as a walk would.
//
// The index holds pointers into the layer tree: it stays valid while the edit changes times only,
// and must be rebuilt after any change that adds, removes or reorders layers or items.

#include "model/Layer.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace knt {

// A span found by its id: the layer that holds it, and a copy of the span.
struct FoundSpan {
    Uuid layerID;
    TimeSpan span;
};

// The first span with `spanID` in pre-order (a layer's own spans before its children's).
std::optional<FoundSpan> findSpan(const std::vector<Layer>& layers, const Uuid& spanID);

// Changes the span `spanID` of the first layer with `layerID` in pre-order, then keeps that
// layer's span effects within their spans. When that layer lacks the span nothing changes (a later
// layer sharing the id is not tried). True when the span was changed.
bool mutateSpan(std::vector<Layer>& layers, const Uuid& layerID, const Uuid& spanID,
                const std::function<void(TimeSpan&)>& work);

// The first layer in pre-order whose own keyframes hold `keyframeID`, or nullptr.
const Layer* keyframeOwnerLayer(const std::vector<Layer>& layers, const Uuid& keyframeID);

class TimelineIndex {
public:
    explicit TimelineIndex(std::vector<Layer>& layers);
    // An index for lookups only: the caller must not write through the pointers it gives.
    static TimelineIndex forReading(const std::vector<Layer>& layers)
    {
        return TimelineIndex(const_cast<std::vector<Layer>&>(layers));
    }

    Layer* layer(const Uuid& layerID) const;
    // The holder of the first span with this id, and the span.
    struct SpanHit {
        Layer* layer = nullptr;
        TimeSpan* span = nullptr;
    };
    SpanHit span(const Uuid& spanID) const;
    // The first layer whose own keyframes hold this id.
    Layer* keyframeOwner(const Uuid& keyframeID) const;

    // mutateSpan through the index: the first layer with `layerID`, its first span `spanID`;
    // effects normalised. True when changed.
    bool mutateSpan(const Uuid& layerID, const Uuid& spanID, const std::function<void(TimeSpan&)>& work) const;

private:
    std::unordered_map<Uuid, Layer*> m_layers;
    std::unordered_map<Uuid, SpanHit> m_spans;
    std::unordered_map<Uuid, Layer*> m_keyframeOwners;
};

// The first item of `items` with this id, or nullptr.
template <class Item>
Item* firstWithId(std::vector<Item>& items, const Uuid& id)
{
    for (Item& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}
template <class Item>
const Item* firstWithId(const std::vector<Item>& items, const Uuid& id)
{
    for (const Item& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace knt
