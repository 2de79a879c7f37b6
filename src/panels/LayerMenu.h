#pragma once

// The row context menu of the layer list as a plain description: which layers it acts on, its
// items with titles and states. The widget turns it into a QMenu; the actions live in the panel.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Uuid.h"

#include <string>
#include <vector>

namespace knt::layerlist {

enum class MenuAction {
    rename,
    resetName,
    cut,
    copy,
    paste,
    duplicate,
    remove,
    group,
    ungroup,
    bringToFront,
    bringForward,
    sendBackward,
    sendToBack,
    hideOrShow,
    lockOrUnlock,
    resetTimeline,
    copyProperties,
    pasteProperties,
    pastePropertiesWithFrame,
    replaceMedia,
};

struct MenuItem {
    MenuAction action;
    std::string title;
    bool enabled = true;
    bool separatorBefore = false;
};

// The layers a menu item acts on: the whole selection when it holds the row, else the row alone.
std::vector<Uuid> menuTargets(const Uuid& rowID, const OrderedSet<Uuid>& selection);

struct LayerMenuModel {
    Uuid rowID;
    std::vector<Uuid> targets;
    std::vector<Uuid> resetNameTargets; // targets with a content name
    bool hide = true;                   // item 14 hides (else shows)
    bool lock = true;                   // item 15 locks (else unlocks)
    std::vector<MenuItem> items;        // only the shown items, top to bottom

    const MenuItem* item(MenuAction action) const;
};

// Builds the menu for the row of `rowID`; `clipboardHasSnapshot` enables the pastes.
LayerMenuModel buildLayerMenu(const Uuid& rowID, const Layer& rowLayer, const std::vector<Layer>& layers,
                              const OrderedSet<Uuid>& selection, bool clipboardHasSnapshot);

} // namespace knt::layerlist
