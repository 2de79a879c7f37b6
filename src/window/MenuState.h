#pragma once

// The key editor's state as the menus see it (the stacking-order record is the layer commands'): ten values, all absent while no document window is
// active (the welcome or preferences window, or none). Qt-free.

#include "commands/LayerTree.h"
#include "model/Enums.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace knt {

struct ContextActionAvailability {
    int selectedCount = 0;
    bool hasPropertiesClipboard = false;
    std::optional<LayerKind> primaryKind;
    bool canResetName = false;
    std::optional<bool> firstIsHidden;
    std::optional<bool> firstIsLocked;

    bool hasSelection() const { return selectedCount > 0; }
    bool hasSingleSelection() const { return selectedCount == 1; }
    friend bool operator==(const ContextActionAvailability&, const ContextActionAvailability&) = default;
};

struct MenuState {
    std::function<void()> exportAction; // empty: absent
    std::optional<int> selectedSpanCount;
    std::optional<int> timelineSelectionCount;
    std::optional<int> selectedLayerCount;
    std::optional<bool> canGroupSelection;
    std::optional<bool> canUngroupSelection;
    std::optional<ZOrderAvailability> zOrderAvailability;
    std::optional<ContextActionAvailability> contextActionAvailability;
    std::function<void()> quickRenderAction;
    std::function<void()> quickRenderFromPlayheadAction;
};

// Where the menu state found the selected layers last (a window keeps one across updates): after
// an edit that left a small selection in place, the next update finds it without a walk of the tree.
struct MenuStateMemo {
    std::vector<Uuid> ids;
    std::vector<std::vector<std::uint32_t>> paths;
};

// What the editor knows; the actions are filled in by the window.
struct MenuStateInput {
    MenuStateMemo* memo = nullptr; // optional
    const TweenScene* scene = nullptr;
    const OrderedSet<Uuid>* selectedLayerIDs = nullptr;
    int timelineSelectionCount = 0;
    int selectedSpanCount = 0;
    bool hasPropertiesClipboard = false;
};

MenuState computeMenuState(const MenuStateInput& in);

// The selection is not empty and lies in one sibling list (the layer commands' search).
bool canGroupLayers(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers);
// The selection is not empty and names a group anywhere in the tree (an empty group counts).
bool canUngroupLayers(const OrderedSet<Uuid>& ids, const std::vector<Layer>& layers);
ContextActionAvailability contextActionAvailability(const OrderedSet<Uuid>& ids, const TweenScene& scene,
                                                    bool hasPropertiesClipboard);

} // namespace knt
