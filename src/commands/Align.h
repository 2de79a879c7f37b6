#pragma once

// Align and distribute the selected layers by their visual frames at the playhead. A frame lies in
// the coordinates of the layer's parent; frames of layers in different groups are compared as they
// are.

#include "commands/EditContext.h"
#include "model/Geometry.h"
#include "model/Layer.h"

#include <optional>
#include <vector>

namespace knt {

enum class AlignEdge { left, hCenter, right, top, vCenter, bottom };

// left, hCenter and right move layers along x; the others along y.
inline bool isHorizontal(AlignEdge edge)
{
    return edge == AlignEdge::left || edge == AlignEdge::hCenter || edge == AlignEdge::right;
}

// The layer's frame at time t: its resolved box (rotation and scale not applied); an image or
// video with a manual crop, its visible part; a group, groupVisualFrame.
Rect layerVisualFrame(const Layer& layer, double t);
// A fixed group's own box; a dynamic group's visible content (nested groups laid out and offset)
// scaled about its centre and moved by the group's position; (x, y, 0, 0) without visible content.
Rect groupVisualFrame(const Layer& group, double t);
// The union of the layers' visual frames; nullopt for an empty list.
std::optional<Rect> unionFrame(const std::vector<Layer>& layers, double t);

// Moves one layer so its visual frame meets `reference` at `edge`. The axis is y when
// |dy| ≥ |dx|, else x. Without keyframes of that axis the stored position moves; with them the
// axis is keyed at the playhead with its shown value plus the displacement (and a keyframe at 0 s
// holding the value shown there is added first when none is there). A layer already in place
// (zero displacement) is left alone.
void applyAlign(Layer& layer, AlignEdge edge, const Rect& reference, double playhead);

// Aligns the selected layers (anywhere in the tree, in tree order) to the scene when one is
// selected, else to the union of their frames. "Align".
void alignSelected(EditContext& ctx, AlignEdge edge);
// Spreads the centres of three or more selected layers evenly between the outermost two, moving
// stored positions only. "Distribute Horizontally" / "Distribute Vertically".
void distributeSelected(EditContext& ctx, bool horizontal);

} // namespace knt
