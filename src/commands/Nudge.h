#pragma once

// Nudge: moves the selected layers by a small step from the keyboard, one undo step per press.

#include "commands/EditContext.h"
#include "commands/LayerTree.h"
#include "model/Layer.h"

namespace knt {

// Moves one layer's stored position by (dx, dy). An axis that is animated and moved by a non-zero
// step is keyed at the playhead with the value shown there plus the step, so the layer moves on
// screen by exactly the step.
void nudgeLayer(Layer& layer, double dx, double dy, double playhead);
// Nudges each layer whose id is in `ids`; a nudged layer's children are not visited again.
void nudgeRecursive(std::vector<Layer>& layers, const IdSet& ids, double dx, double dy, double playhead);
// Every selected layer, as one step "Nudge". Nothing selected: nothing happens.
void nudgeSelected(EditContext& ctx, double dx, double dy);

// The arrow-key step: 1 point, 10 with Shift.
inline double nudgeStep(bool shift)
{
    return shift ? 10 : 1;
}

} // namespace knt
