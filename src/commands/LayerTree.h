#pragma once

// Walks over a layer tree that the layer commands share. Commands reach layers by id at the
// moment of each write and never hold references into the tree between walks.
// A layer array is ordered back to front: index 0 is drawn first.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <functional>
#include <unordered_set>
#include <vector>

namespace knt {

class EditContext;

using IdSet = std::unordered_set<Uuid>;

// The members of a selection, for fast membership tests.
IdSet idSet(const OrderedSet<Uuid>& ids);

// Find-and-mutate: calls `edit` on the first layer with `id` in pre-order (a layer, then its
// children, then its next sibling; children of every kind are searched). True when one was found.
bool mutateAnyLayer(std::vector<Layer>& layers, const Uuid& id, const std::function<void(Layer&)>& edit);
// The same walk under the name the hide, lock, reset and paste-properties commands use.
inline bool mutateLayerInScene(std::vector<Layer>& layers, const Uuid& id, const std::function<void(Layer&)>& edit)
{
    return mutateAnyLayer(layers, id, edit);
}

// Appends copies (with their subtrees) of every layer whose id is in `ids`, in pre-order; the
// children of every layer are searched, selected or not.
void collectSelectedAnywhere(const std::vector<Layer>& layers, const IdSet& ids, std::vector<Layer>& out);

// The one sibling list that holds every id of `ids`: this list when it holds all of them; nothing
// when it holds some but not all; else the first list found below, searching each layer's
// children in order. An empty set gives the top-level list.
const std::vector<Layer>* siblingsArray(const IdSet& ids, const std::vector<Layer>& layers);
// The same search in place; runs `apply` on the list found. True when it ran.
bool withSiblingsArray(const IdSet& ids, std::vector<Layer>& layers,
                       const std::function<void(std::vector<Layer>&)>& apply);

// Removes every layer whose id is in `ids`, with its subtree, from this list and from the children
// of every remaining layer that has children, whatever its kind (a picture-in-picture zoom layer
// holds children too).
void removeFromTree(std::vector<Layer>& layers, const IdSet& ids);

// Swaps the layer with `id` with its neighbour at index + delta in its own sibling list (when that
// index exists). Looks at a whole list before entering any subtree. True when the id was found.
bool swapInTree(std::vector<Layer>& layers, const Uuid& id, int delta);

// A copy of `layer` in which the layer, its keyframes, spans, span effects, pulses, video clip and
// every descendant carry new identifiers. Cursor blink ranges keep theirs.
Layer regenerateIDs(const Layer& layer);
// The same, on the layer itself.
void regenerateIDsInPlace(Layer& layer);

// The active scene of the context's document (a default scene when the document has none).
const TweenScene& activeScene(const EditContext& ctx);

// ---- availability for the menus ----

// The selection is not empty and lies in one sibling list of the active scene.
bool canGroupSelection(const EditContext& ctx);
// The selection is not empty and names a group layer of the active scene.
bool canUngroupSelection(const EditContext& ctx);

struct ZOrderAvailability {
    bool bringForward = false;
    bool sendBackward = false;
    bool bringToFront = false;
    bool sendToBack = false;
    friend bool operator==(const ZOrderAvailability&, const ZOrderAvailability&) = default;
};
// For the layer `primaryID` (the first selected): a top-level layer at index i of n enables
// forward/front when i < n − 1 and backward/back when i > 0; a layer inside a group only forward
// and backward; an unknown id nothing.
ZOrderAvailability zOrderAvailability(const std::optional<Uuid>& primaryID, const std::vector<Layer>& layers);

} // namespace knt
