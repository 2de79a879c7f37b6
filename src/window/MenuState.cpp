#include "window/MenuState.h"

#include "model/LayerLookup.h"
#include "panels/LayerTree.h"

#include <algorithm>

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

// What the menus need to know of the selected layers.
struct SelectedFacts {
    bool canGroup = false;
    bool canUngroup = false;
    bool canResetName = false;
    const Layer* primary = nullptr;
    ZOrderAvailability zOrder;
};

// Up to this many selected layers are found one by one (where they were found last); more are
// matched in walks of the tree.
constexpr std::size_t kLocateUpTo = 16;

SelectedFacts factsByLocating(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers, MenuStateMemo& memo)
{
    if (memo.ids != ids.items()) {
        memo.ids = ids.items();
        memo.paths.clear();
    }
    const std::vector<const Layer*> found = layerlist::locateLayers(layers, memo.ids, memo.paths);
    SelectedFacts f;
    // One array holds them all: every one found, each path the same but for its last index.
    f.canGroup = true;
    const std::vector<std::uint32_t>& first = memo.paths.front();
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::vector<std::uint32_t>& path = memo.paths[i];
        if (!found[i] || path.size() != first.size() || !std::equal(path.begin(), path.end() - 1, first.begin())) {
            f.canGroup = false;
        }
        if (found[i]) {
            f.canUngroup = f.canUngroup || found[i]->kind == LayerKind::group;
            f.canResetName = f.canResetName || nameResettable(found[i]->kind);
        }
    }
    f.primary = found.front();
    if (f.primary)
        f.zOrder = layerlist::zOrderAvailabilityAt(layers, first);
    return f;
}

// One walk for all three answers: each array's selected layers are counted (one array holding the
// whole selection can be grouped) and their kinds noted; the walk ends once every id is found.
bool walkSelected(const std::vector<Layer>& layers, const OrderedSet<Uuid>& ids, SelectedFacts& f, std::size_t& found)
{
    std::size_t members = 0;
    for (const Layer& layer : layers) {
        if (!ids.contains(layer.id))
            continue;
        ++members;
        f.canUngroup = f.canUngroup || layer.kind == LayerKind::group;
        f.canResetName = f.canResetName || nameResettable(layer.kind);
    }
    if (members == ids.size())
        f.canGroup = true;
    found += members;
    if (found >= ids.size())
        return true;
    for (const Layer& layer : layers)
        if (!layer.children.empty() && walkSelected(layer.children, ids, f, found))
            return true;
    return false;
}

// A selection that lies in the top level in its own order or the reverse (a select all, a pasted
// run, a range of rows) is matched in one pass comparing ids in step, without a lookup per layer.
bool factsInStep(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers, SelectedFacts& f)
{
    const std::vector<Uuid>& items = ids.items();
    const std::size_t k = items.size();
    if (k == 0 || k > layers.size())
        return false;
    std::size_t forward = 0, backward = 0;
    bool groupF = false, resetF = false, groupB = false, resetB = false;
    for (const Layer& layer : layers) {
        const bool f1 = forward < k && layer.id == items[forward];
        const bool b1 = backward < k && layer.id == items[k - 1 - backward];
        if (!f1 && !b1)
            continue;
        const bool group = layer.kind == LayerKind::group, reset = nameResettable(layer.kind);
        if (f1) {
            ++forward;
            groupF = groupF || group;
            resetF = resetF || reset;
        }
        if (b1) {
            ++backward;
            groupB = groupB || group;
            resetB = resetB || reset;
        }
    }
    if (forward != k && backward != k)
        return false;
    // One array, the top level, holds them all.
    f.canGroup = true;
    f.canUngroup = forward == k ? groupF : groupB;
    f.canResetName = forward == k ? resetF : resetB;
    return true;
}

SelectedFacts factsByWalking(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers, MenuStateMemo& memo)
{
    SelectedFacts f;
    if (!factsInStep(ids, layers, f)) {
        std::size_t found = 0;
        walkSelected(layers, ids, f, found);
    }
    memo.ids.assign(1, ids.first());
    memo.paths.resize(std::min<std::size_t>(memo.paths.size(), 1));
    f.primary = layerlist::locateLayers(layers, memo.ids, memo.paths).front();
    if (f.primary)
        f.zOrder = layerlist::zOrderAvailabilityAt(layers, memo.paths.front());
    return f;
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
    ContextActionAvailability c;
    c.selectedCount = int(ids.size());
    c.hasPropertiesClipboard = in.hasPropertiesClipboard;
    SelectedFacts f;
    if (!ids.empty()) {
        MenuStateMemo ownMemo;
        MenuStateMemo& memo = in.memo ? *in.memo : ownMemo;
        f = ids.size() <= kLocateUpTo ? factsByLocating(ids, scene.layers, memo)
                                      : factsByWalking(ids, scene.layers, memo);
    }
    s.canGroupSelection = f.canGroup;
    s.canUngroupSelection = f.canUngroup;
    s.zOrderAvailability = f.zOrder;
    c.canResetName = f.canResetName;
    if (f.primary) {
        c.primaryKind = f.primary->kind;
        c.firstIsHidden = f.primary->isHidden;
        c.firstIsLocked = f.primary->isLocked;
    }
    s.contextActionAvailability = c;
    return s;
}

} // namespace knt
