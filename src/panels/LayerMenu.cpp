#include "panels/LayerMenu.h"

#include "model/LayerLookup.h"
#include "panels/LayerTree.h"

#include <algorithm>

namespace knt::layerlist {

namespace {

const std::vector<Layer>* siblingArray(const Uuid& id, const std::vector<Layer>& layers)
{
    for (const Layer& layer : layers)
        if (layer.id == id)
            return &layers;
    for (const Layer& layer : layers)
        if (const auto* found = siblingArray(id, layer.children))
            return found;
    return nullptr;
}

} // namespace

ZOrderAvailability zOrderAvailability(const Uuid& id, const std::vector<Layer>& layers)
{
    ZOrderAvailability z;
    const std::vector<Layer>* siblings = siblingArray(id, layers);
    if (!siblings)
        return z;
    const bool front = siblings->back().id == id;
    const bool back = siblings->front().id == id;
    z.canBringForward = z.canBringToFront = !front;
    z.canSendBackward = z.canSendToBack = !back;
    return z;
}

std::vector<Uuid> menuTargets(const Uuid& rowID, const OrderedSet<Uuid>& selection)
{
    if (selection.contains(rowID))
        return selection.items();
    return {rowID};
}

const MenuItem* LayerMenuModel::item(MenuAction action) const
{
    auto it = std::find_if(items.begin(), items.end(), [&](const MenuItem& i) { return i.action == action; });
    return it == items.end() ? nullptr : &*it;
}

LayerMenuModel buildLayerMenu(const Uuid& rowID, const Layer& rowLayer, const std::vector<Layer>& layers,
                              const OrderedSet<Uuid>& selection, bool clipboardHasSnapshot)
{
    LayerMenuModel m;
    m.rowID = rowID;
    m.targets = menuTargets(rowID, selection);
    const std::size_t n = m.targets.size();
    const std::string suffix = n >= 2 ? " " + std::to_string(n) + " Layers" : "";
    const Layer* found = findLayerPtr(layers, rowID);
    const Layer& current = found ? *found : rowLayer;
    m.resetNameTargets = resettableIDs(m.targets, layers);
    m.hide = !current.isHidden;
    m.lock = !current.isLocked;
    const ZOrderAvailability z = zOrderAvailability(rowID, layers);

    auto add = [&](MenuAction a, std::string title, bool enabled = true, bool sep = false) {
        m.items.push_back({a, std::move(title), enabled, sep});
    };
    add(MenuAction::rename, "Rename", n == 1);
    if (!m.resetNameTargets.empty())
        add(MenuAction::resetName, "Reset Name");
    add(MenuAction::cut, "Cut", true, true);
    add(MenuAction::copy, "Copy");
    add(MenuAction::paste, "Paste");
    add(MenuAction::duplicate, "Duplicate", true, true);
    add(MenuAction::remove, "Delete");
    add(MenuAction::group, "Group", allSiblings(OrderedSet<Uuid>(m.targets.begin(), m.targets.end()), layers), true);
    if (rowLayer.kind == LayerKind::group)
        add(MenuAction::ungroup, "Ungroup");
    add(MenuAction::bringToFront, "Bring to Front", z.canBringToFront, true);
    add(MenuAction::bringForward, "Bring Forward", z.canBringForward);
    add(MenuAction::sendBackward, "Send Backward", z.canSendBackward);
    add(MenuAction::sendToBack, "Send to Back", z.canSendToBack);
    add(MenuAction::hideOrShow, (m.hide ? "Hide" : "Show") + suffix, true, true);
    add(MenuAction::lockOrUnlock, (m.lock ? "Lock" : "Unlock") + suffix);
    add(MenuAction::resetTimeline, n >= 2 ? "Reset Timeline for " + std::to_string(n) + " Layers" : "Reset Timeline",
        true, true);
    add(MenuAction::copyProperties, "Copy Properties", n == 1, true);
    add(MenuAction::pasteProperties, "Paste Properties", clipboardHasSnapshot);
    add(MenuAction::pastePropertiesWithFrame, "Paste Properties + Position & Size", clipboardHasSnapshot);
    if (rowLayer.kind == LayerKind::image)
        add(MenuAction::replaceMedia, "Replace Image\u2026", true, true);
    else if (rowLayer.kind == LayerKind::video)
        add(MenuAction::replaceMedia, "Replace Video\u2026", true, true);
    return m;
}

} // namespace knt::layerlist
