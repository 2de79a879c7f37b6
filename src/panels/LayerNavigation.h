#pragma once

// Selection by keys and clicks in the layer list, free of Qt. Mouse and keys share the range
// fields, so each continues the other's range.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Uuid.h"

#include <optional>
#include <vector>

namespace knt::layerlist {

// The list state the keys and clicks read and write. The selection and expansion belong to the
// editor; the range fields and the rename state to the panel.
struct NavigationState {
    const std::vector<Layer>* layers = nullptr;
    OrderedSet<Uuid> selection;
    OrderedSet<Uuid> expanded;
    std::optional<Uuid> rangeAnchor;
    std::optional<Uuid> rangeCursor;
    bool renaming = false;
};

enum class NavKey { up, down, left, right, tab, returnKey };

// Runs the key's handler; true when handled. Shift matters for Up, Down and Tab only.
// Every key is ignored while a row is being renamed.
bool navigate(NavigationState& state, NavKey key, bool shift);

bool handleArrow(NavigationState& state, int direction, bool shift);
bool handleTab(NavigationState& state, bool forward);
bool handleHorizontal(NavigationState& state, bool open);
bool handleReturn(NavigationState& state);

// A click on a layer row: Shift with a visible anchor selects the range of listed rows; Ctrl
// toggles; else a single selection. Shift wins over Ctrl.
void applyRowClick(NavigationState& state, const Uuid& rowID, bool shift, bool toggle);
// The scene row: no layer selected, no range.
void applySceneRowClick(NavigationState& state);
// The selection changed outside the list's clicks and keys (an added or pasted layer, the canvas,
// a command, the row menu): the layer selected last becomes the fixed end of the next range and
// the keys' current row, as if its row had been clicked. `before` is the selection the list knew;
// `state.selection` is the new one. A selection that only lost layers keeps an anchor still in it;
// an empty one leaves no range.
void followOutsideSelection(NavigationState& state, const OrderedSet<Uuid>& before);

} // namespace knt::layerlist
