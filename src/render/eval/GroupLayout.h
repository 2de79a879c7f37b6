#pragma once

// Group layout (freeform, row, column), the rectangles derived from it, and the group context that
// places a group's descendants in scene coordinates.

#include "model/Enums.h"
#include "model/Geometry.h"
#include "model/Layer.h"
#include "render/eval/RectMath.h"
#include "render/eval/Resolver.h"

#include <vector>

namespace knt {

// The accumulated scale, rotation (degrees), pivot and offset of the enclosing groups.
struct GroupContext {
    Size scale{1, 1};
    double rotation = 0;
    Point anchor; // pivot of scale and rotation, in the coordinates of the layer's own transform
    Point offset; // added to the layer's own position

    static GroupContext identity() { return {}; }
    friend bool operator==(const GroupContext&, const GroupContext&) = default;
};

// Cross-axis factor of an alignment: 0, 0.5, 1.
double alignmentFactor(GroupAlignment alignment);

// The children of a group placed by its layout at t. Freeform (or no children): unchanged. A row or
// column starts at the first child's resolved position; each returned child is a copy of the stored
// one with x and y set and its x and y keyframes removed. The children's frames are sampled on their
// own (resolveFrame: the values any resolver gives), so `resolve` is not called.
std::vector<Layer> layoutChildren(const std::vector<Layer>& children, GroupLayout layout, double gap,
                                  GroupAlignment alignment, double t, const LayerResolver& resolve = pureResolver());

// Union of the frames of all visible descendants of laid-out children, in their parent's
// coordinates; null when nothing counts. (Frames are sampled with resolveFrame.)
NullableRect laidOutDescendantsAABBFree(const std::vector<Layer>& layers, double t,
                                        const LayerResolver& resolve = pureResolver());

// The rectangle a group (as stored) occupies at t in its parent's coordinates: a fixed group's own
// rectangle; a dynamic group's laid-out content scaled about its centre and moved by the group's
// position (rotation not applied); null for a dynamic group without visible content.
NullableRect groupVisualAABB(const Layer& group, double t, const LayerResolver& resolve = pureResolver());

// Plain union of the resolved frames of the layers; null for an empty list.
NullableRect aabb(const std::vector<Layer>& layers, double t, const LayerResolver& resolve = pureResolver());

// Bakes a parent group's scale and rotation (about `anchor`) and `offset` into the layer.
Layer applyGroupTransform(Layer layer, Size scale, double rotationDegrees, Point anchor, Point offset);
// The same on `layer` where it stands (no copy or move of the layer).
void applyGroupTransformInPlace(Layer& layer, Size scale, double rotationDegrees, Point anchor, Point offset);
inline void applyGroupTransformInPlace(Layer& layer, const GroupContext& context)
{
    applyGroupTransformInPlace(layer, context.scale, context.rotation, context.anchor, context.offset);
}
inline Layer applyGroupTransform(Layer layer, const GroupContext& context)
{
    return applyGroupTransform(std::move(layer), context.scale, context.rotation, context.anchor, context.offset);
}

} // namespace knt
