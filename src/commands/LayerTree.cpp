/*
 * Searches and edits the layer tree, in which each layer holds its children as a nested sibling
 * list. Helpers find a layer anywhere by id, collect or remove selected layers at any depth,
 * locate the one sibling list that holds the whole selection, swap a layer with a neighbour, and
 * give a copy fresh ids. On top of these sit the checks the menus use: whether the selection can
 * be grouped or ungrouped, and which stacking moves the primary layer allows in the active scene.
 */
#include "commands/LayerTree.h"

#include "commands/EditContext.h"
#include "model/LayerLookup.h"

#include <algorithm>

namespace knt {

IdSet idSet(const OrderedSet<Uuid>& ids)
{
    return IdSet(ids.begin(), ids.end());
}

// Searches depth first, each parent before its children, and stops at the first match; with
// duplicate ids only the first one found is edited.
bool mutateAnyLayer(std::vector<Layer>& layers, const Uuid& id, const std::function<void(Layer&)>& edit)
{
    for (Layer& layer : layers) {
        if (layer.id == id) {
            edit(layer);
            return true;
        }
        if (!layer.children.empty() && mutateAnyLayer(layer.children, id, edit))
            return true;
    }
    return false;
}

// Appends copies in depth-first order. A selected group is pushed and its children are searched
// too, so a selected child of a selected group appears twice: inside the group's copy and on its
// own.
void collectSelectedAnywhere(const std::vector<Layer>& layers, const IdSet& ids, std::vector<Layer>& out)
{
    if (ids.empty())
        return;
    for (const Layer& layer : layers) {
        if (ids.count(layer.id))
            out.push_back(layer);
        if (!layer.children.empty())
            collectSelectedAnywhere(layer.children, ids, out);
    }
}

namespace {

std::size_t countMembers(const std::vector<Layer>& layers, const IdSet& ids)
{
    std::size_t m = 0;
    for (const Layer& layer : layers)
        m += ids.count(layer.id);
    return m;
}

template <class Layers, class Found>
bool searchSiblings(const IdSet& ids, Layers& layers, Found&& found)
{
    // Counts only the ids met in this list; if all of them are here, this list is the answer.
    const std::size_t m = countMembers(layers, ids);
    // With an empty set, m == 0 == ids.size(), so the top list matches; canGroupSelection rules
    // this out first.
    if (m == ids.size()) {
        found(layers);
        return true;
    }
    // Some ids are here but not all, so the selection spans levels and the search fails instead of
    // looking deeper. Example: {A, B} with A top-level and B inside a group gives m = 1 and no
    // list.
    if (m > 0)
        return false;
    for (auto& layer : layers) {
        if (!layer.children.empty() && searchSiblings(ids, layer.children, found))
            return true;
    }
    return false;
}

} // namespace

const std::vector<Layer>* siblingsArray(const IdSet& ids, const std::vector<Layer>& layers)
{
    const std::vector<Layer>* result = nullptr;
    searchSiblings(ids, layers, [&](const std::vector<Layer>& list) { result = &list; });
    return result;
}

bool withSiblingsArray(const IdSet& ids, std::vector<Layer>& layers,
                       const std::function<void(std::vector<Layer>&)>& apply)
{
    return searchSiblings(ids, layers, [&](std::vector<Layer>& list) { apply(list); });
}

void removeFromTree(std::vector<Layer>& layers, const IdSet& ids)
{
    if (ids.empty())
        return;
    // Erasing a layer drops its subtree with it; the remaining layers are then searched for
    // selected layers deeper down.
    std::erase_if(layers, [&](const Layer& layer) { return ids.count(layer.id) > 0; });
    for (Layer& layer : layers) {
        if (!layer.children.empty())
            removeFromTree(layer.children, ids);
    }
}

bool swapInTree(std::vector<Layer>& layers, const Uuid& id, int delta)
{
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i].id != id)
            continue;
        // Example: i = 0 and delta = -1 give j = -1, so nothing moves, but true is still returned
        // because the layer was found.
        const long long j = static_cast<long long>(i) + delta;
        if (j >= 0 && j < static_cast<long long>(layers.size()))
            std::swap(layers[i], layers[static_cast<std::size_t>(j)]);
        return true;
    }
    for (Layer& layer : layers) {
        if (!layer.children.empty() && swapInTree(layer.children, id, delta))
            return true;
    }
    return false;
}

// Replaces the ids of the layer, its keyframes, spans and their effects, pulses and video clip,
// then does the same for every child, so the copy shares no id with its source.
void regenerateIDsInPlace(Layer& layer)
{
    layer.id = Uuid::random();
    for (Keyframe& k : layer.keyframes)
        k.id = Uuid::random();
    for (TimeSpan& span : layer.spans) {
        span.id = Uuid::random();
        for (SpanEffect& effect : span.effects)
            effect.id = Uuid::random();
    }
    for (Pulse& pulse : layer.pulses)
        pulse.id = Uuid::random();
    layer.videoClip.id = Uuid::random();
    for (Layer& child : layer.children)
        regenerateIDsInPlace(child);
}

Layer regenerateIDs(const Layer& source)
{
    Layer copy = source;
    regenerateIDsInPlace(copy);
    return copy;
}

namespace {

bool hasSelectedGroup(const std::vector<Layer>& layers, const IdSet& ids)
{
    for (const Layer& layer : layers) {
        if (layer.kind == LayerKind::group && ids.count(layer.id))
            return true;
        if (!layer.children.empty() && hasSelectedGroup(layer.children, ids))
            return true;
    }
    return false;
}

} // namespace

const TweenScene& activeScene(const EditContext& ctx)
{
    const TweenDocument& doc = ctx.document();
    if (doc.scenes.empty()) {
        // With no scenes, a static empty scene is returned, so callers always get a reference, one
        // with no layers.
        static const TweenScene empty;
        return empty;
    }
    return doc.scenes[doc.clampedActiveIndex()];
}

bool canGroupSelection(const EditContext& ctx)
{
    if (ctx.selectedLayerIDs().empty())
        return false;
    // Grouping needs every selected layer to sit in one sibling list.
    return siblingsArray(idSet(ctx.selectedLayerIDs()), activeScene(ctx).layers) != nullptr;
}

bool canUngroupSelection(const EditContext& ctx)
{
    if (ctx.selectedLayerIDs().empty())
        return false;
    return hasSelectedGroup(activeScene(ctx).layers, idSet(ctx.selectedLayerIDs()));
}

ZOrderAvailability zOrderAvailability(const std::optional<Uuid>& primaryID, const std::vector<Layer>& layers)
{
    ZOrderAvailability a;
    if (!primaryID)
        return a;
    const auto n = layers.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (layers[i].id == *primaryID) {
            // At top level the front and back moves go together with the one-step moves. Example:
            // n = 3 and i = 2 allow only sendBackward and sendToBack.
            a.bringForward = a.bringToFront = i + 1 < n;
            a.sendBackward = a.sendToBack = i > 0;
            return a;
        }
    }
    // Inside a group: find its sibling list.
    const IdSet one{*primaryID};
    // Inside a group only the one-step moves can be enabled; bringToFront and sendToBack stay
    // false. An id found nowhere leaves everything false.
    if (const std::vector<Layer>* list = siblingsArray(one, layers)) {
        for (std::size_t i = 0; i < list->size(); ++i) {
            if ((*list)[i].id == *primaryID) {
                a.bringForward = i + 1 < list->size();
                a.sendBackward = i > 0;
                break;
            }
        }
    }
    return a;
}

} // namespace knt
