#include "window/menus/MenuState.h"

#include "model/LayerLookup.h"

namespace knt {

namespace {

bool anySelectedGroup(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers)
{
    for (const Layer& layer : layers) {
        if (layer.kind == LayerKind::group && ids.contains(layer.id))
            return true;
        if (anySelectedGroup(ids, layer.children))
            return true;
    }
    return false;
}

bool nameResettable(LayerKind k)
{
    return k == LayerKind::rectangle || k == LayerKind::ellipse || k == LayerKind::text || k == LayerKind::cursor ||
        k == LayerKind::line;
}

// A few selected ids are looked up; many are matched in one walk of the tree, as a lookup per id
// would scan the tree for every id it no longer holds (a selection kept across an undo).
bool anySelectedNameResettable(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers)
{
    constexpr std::size_t kLookupsUpTo = 16;
    if (ids.size() <= kLookupsUpTo) {
        for (const Uuid& id : ids) {
            const Layer* layer = findLayerPtr(layers, id);
            if (layer && nameResettable(layer->kind))
                return true;
        }
        return false;
    }
    for (const Layer& layer : layers) {
        if (nameResettable(layer.kind) && ids.contains(layer.id))
            return true;
        if (!layer.children.empty() && anySelectedNameResettable(ids, layer.children))
            return true;
    }
    return false;
}

// Whether one array of the tree holds every id: the array holding any of them must hold them all.
// The selection is asked directly (no copy of it per menu update).
bool allInOneArray(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers)
{
    std::size_t members = 0;
    for (const Layer& layer : layers)
        if (ids.contains(layer.id) && ++members == ids.size())
            return true;
    if (members > 0)
        return false;
    for (const Layer& layer : layers)
        if (!layer.children.empty() && allInOneArray(ids, layer.children))
            return true;
    return false;
}

} // namespace

bool canGroupLayers(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers)
{
    return !ids.empty() && allInOneArray(ids, layers);
}

bool canUngroupLayers(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers)
{
    return !ids.empty() && anySelectedGroup(ids, layers);
}

ContextActionAvailability contextActionAvailability(const OrderedSet<Uuid>& ids, const TweenScene& scene,
                                                    bool hasPropertiesClipboard)
{
    ContextActionAvailability c;
    c.selectedCount = int(ids.size());
    c.hasPropertiesClipboard = hasPropertiesClipboard;
    c.canResetName = anySelectedNameResettable(ids, scene.layers);
    if (!ids.empty()) {
        if (const Layer* primary = findLayerPtr(scene.layers, ids.first())) {
            c.primaryKind = primary->kind;
            c.firstIsHidden = primary->isHidden;
            c.firstIsLocked = primary->isLocked;
        }
    }
    return c;
}

MenuState computeMenuState(const MenuStateInput& in)
{
    static const OrderedSet<Uuid> none;
    static const TweenScene emptyScene;
    const OrderedSet<Uuid>& ids = in.selectedLayerIDs ? *in.selectedLayerIDs : none;
    const TweenScene& scene = in.scene ? *in.scene : emptyScene;
    MenuState s;
    s.selectedSpanCount = in.selectedSpanCount;
    s.timelineSelectionCount = in.timelineSelectionCount;
    s.selectedLayerCount = int(ids.size());
    s.canGroupSelection = canGroupLayers(ids, scene.layers);
    s.canUngroupSelection = canUngroupLayers(ids, scene.layers);
    s.zOrderAvailability =
        zOrderAvailability(ids.empty() ? std::nullopt : std::optional<Uuid>(ids.first()), scene.layers);
    s.contextActionAvailability = contextActionAvailability(ids, scene, in.hasPropertiesClipboard);
    return s;
}

} // namespace knt
