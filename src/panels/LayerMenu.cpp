/*
 * Builds the layer list's row context menu as plain data. menuTargets picks the layers the actions
 * apply to. buildLayerMenu reads those targets, the row's layer and the clipboard state to choose
 * which items appear, their titles and which are enabled, in display order. LayerMenuModel::item
 * then finds an item by its action, or returns null when this menu left it out.
 */
#include "panels/LayerMenu.h"

#include "commands/LayerTree.h"
#include "model/LayerLookup.h"
#include "panels/LayerTree.h"

#include <algorithm>

namespace knt::layerlist {

std::vector<Uuid> menuTargets(const Uuid& rowID, const OrderedSet<Uuid>& selection)
{
    // A row inside the selection acts for the whole selection; a row outside it acts alone.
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
    // Counts appear only for two or more targets: 3 targets give "Hide 3 Layers", while one target
    // gives plain "Hide".
    const std::string suffix = n >= 2 ? " " + std::to_string(n) + " Layers" : "";
    const Layer* found = findLayerPtr(layers, rowID);
    // Prefers the row's entry in layers, and falls back to rowLayer when rowID isn't found there.
    const Layer& current = found ? *found : rowLayer;
    m.resetNameTargets = resettableIDs(m.targets, layers);
    m.hide = !current.isHidden;
    // Hide and lock follow the clicked row alone, so a mixed selection gets the title that toggles
    // that row.
    m.lock = !current.isLocked;
    // The Arrange menu's rule for the row's layer: front and back reach top-level layers only.
    const knt::ZOrderAvailability z = knt::zOrderAvailability(rowID, layers);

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
    // Ungroup and Replace come from rowLayer's kind, not from the looked-up layer.
    if (rowLayer.kind == LayerKind::group)
        add(MenuAction::ungroup, "Ungroup");
    add(MenuAction::bringToFront, "Bring to Front", z.bringToFront, true);
    add(MenuAction::bringForward, "Bring Forward", z.bringForward);
    add(MenuAction::sendBackward, "Send Backward", z.sendBackward);
    add(MenuAction::sendToBack, "Send to Back", z.sendToBack);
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
