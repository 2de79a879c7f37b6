/*
 * Places a group's children for the row and column layouts and measures the axis-aligned boxes
 * that groups and layer lists cover at time t. layoutChildren starts at the first child's resolved
 * position, lays the children end to end with the gap along the main axis and aligns them across
 * it. The bound helpers run that same layout recursively through nested groups, adding each
 * parent's position as an offset. applyGroupTransformInPlace moves a child the way a group's
 * scale, rotation and offset move the child's anchor point.
 */
#include "render/eval/GroupLayout.h"

#include "model/LayerQueries.h"

#include <algorithm>
#include <cmath>

namespace knt {

double alignmentFactor(GroupAlignment alignment)
{
    switch (alignment) {
    case GroupAlignment::start:
        return 0;
    case GroupAlignment::center:
        return 0.5;
    case GroupAlignment::end:
        return 1;
    }
    // Reached only by a value outside the three enumerators.
    return 0;
}

std::vector<Layer> layoutChildren(const std::vector<Layer>& children, GroupLayout layout, double gap,
                                  GroupAlignment alignment, double t, const LayerResolver& /*resolve*/)
{
    // Freeform layout or an empty list returns a copy of the children unchanged.
    if (layout == GroupLayout::freeform || children.empty())
        return children;

    const bool row = layout == GroupLayout::horizontal;
    std::vector<Size> sizes;
    sizes.reserve(children.size());
    Point origin;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const LayerFrame r = resolveFrame(children[i], t);
        sizes.push_back(r.size);
        if (i == 0)
            origin = {r.transform.x, r.transform.y};
    }

    // The largest cross-axis extent; a value that is not a number never wins.
    std::optional<double> cross;
    for (const Size& s : sizes) {
        const double v = row ? s.height : s.width;
        if (!std::isnan(v) && (!cross || v > *cross))
            cross = v;
    }
    const double crossSize = cross.value_or(0);
    const double f = alignmentFactor(alignment);

    std::vector<Layer> out;
    out.reserve(children.size());
    // Example for a row with centre alignment and gap 10: sizes 40 × 20 and 60 × 30, with the
    // first child at (100, 50), give a cross size of 30. The first child lands at (100, 55), the
    // cursor moves to 150, and the second lands at (150, 50).
    double cursor = row ? origin.x : origin.y;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Layer copy = children[i];
        const Size& s = sizes[i];
        if (row) {
            copy.transform.x = cursor;
            copy.transform.y = origin.y + f * (crossSize - s.height);
            cursor += gap + s.width;
        } else {
            copy.transform.x = origin.x + f * (crossSize - s.width);
            copy.transform.y = cursor;
            cursor += gap + s.height;
        }
        // Animated x and y would override the laid-out position when the copy is resolved, so
        // those keyframes are dropped.
        std::erase_if(copy.keyframes, [](const Keyframe& k) {
            return k.property == AnimatableProperty::x || k.property == AnimatableProperty::y;
        });
        out.push_back(std::move(copy));
    }
    return out;
}

namespace {

void addDescendants(const std::vector<Layer>& layers, Point offset, double t, const LayerResolver& resolve,
                    NullableRect& box)
{
    for (const Layer& layer : layers) {
        // Frames only (a group's copy would copy its children too); the layout is not animated.
        if (layer.kind == LayerKind::group) {
            const LayerFrame r = resolveFrame(layer, t);
            // Nested content is offset by this group's resolved position; the group's own frame is
            // never added and its isHidden flag is not checked.
            const Point inner{offset.x + r.transform.x, offset.y + r.transform.y};
            if (layer.groupLayout == GroupLayout::freeform)
                addDescendants(layer.children, inner, t, resolve, box);
            else
                addDescendants(layoutChildren(layer.children, layer.groupLayout, resolveGroupGap(layer, t),
                                              layer.groupAlignment, t, resolve),
                               inner, t, resolve, box);
            continue;
        }
        if (layer.isHidden || !isVisible(layer, t))
            continue;
        const LayerFrame r = resolveFrame(layer, t);
        box = unite(box, Rect{offset.x + r.transform.x, offset.y + r.transform.y, r.size.width, r.size.height});
    }
}

} // namespace

NullableRect laidOutDescendantsAABBFree(const std::vector<Layer>& layers, double t, const LayerResolver& resolve)
{
    NullableRect box;
    addDescendants(layers, {0, 0}, t, resolve, box);
    return box;
}

NullableRect groupVisualAABB(const Layer& group, double t, const LayerResolver& resolve)
{
    const LayerFrame r = resolveFrame(group, t);
    const Transform& tf = r.transform;
    if (group.groupSizeMode == GroupSizeMode::fixed)
        return standardized(Rect{tf.x, tf.y, r.size.width, r.size.height});

    const NullableRect box = group.groupLayout == GroupLayout::freeform
        ? laidOutDescendantsAABBFree(group.children, t, resolve)
        : laidOutDescendantsAABBFree(layoutChildren(group.children, group.groupLayout, resolveGroupGap(group, t),
                                                    group.groupAlignment, t, resolve),
                                     t, resolve);
    // A group with no visible leaves has no box.
    if (!box)
        return std::nullopt;
    // The content box is scaled about its centre, then moved by the group's position: box (10, 20,
    // 100, 50) with scale 2 × 1 at position (0, 0) gives (−40, 20, 200, 50). A negative scale
    // gives a negative size, which is then passed to standardized.
    const double w = tf.scaleX * box->width;
    const double h = tf.scaleY * box->height;
    return standardized(Rect{tf.x + midX(*box) - w / 2, tf.y + midY(*box) - h / 2, w, h});
}

NullableRect aabb(const std::vector<Layer>& layers, double t, const LayerResolver& resolve)
{
    NullableRect box;
    for (const Layer& layer : layers) {
        // Unlike the helpers above, this uses the resolver and unites every layer's unrotated box,
        // hidden or not.
        const Layer r = resolve(layer, t);
        box = unite(box, Rect{r.transform.x, r.transform.y, r.size.width, r.size.height});
    }
    return box;
}

Layer applyGroupTransform(Layer layer, Size scale, double rotationDegrees, Point anchor, Point offset)
{
    applyGroupTransformInPlace(layer, scale, rotationDegrees, anchor, offset);
    return layer;
}

void applyGroupTransformInPlace(Layer& layer, Size scale, double rotationDegrees, Point anchor, Point offset)
{
    if (scale.width == 1 && scale.height == 1 && rotationDegrees == 0 && offset.x == 0 && offset.y == 0)
        return;

    Transform& tf = layer.transform;
    const double ax = tf.anchorX * layer.size.width;
    const double ay = tf.anchorY * layer.size.height;
    const Point p{tf.x + ax, tf.y + ay};
    // The layer's anchor point, not its corner, is scaled and then rotated about the group's
    // anchor. Example: a 20 × 20 layer at (10, 0) with anchor 0.5 has point (20, 10); scale 2
    // about (0, 0) gives (40, 20); rotating 90° gives about (−20, 40), so x and y become −30 and
    // 30.
    Point q{anchor.x + scale.width * (p.x - anchor.x), anchor.y + scale.height * (p.y - anchor.y)};
    if (rotationDegrees != 0) {
        const double theta = rotationDegrees * kPi / 180;
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        const double dx = q.x - anchor.x;
        const double dy = q.y - anchor.y;
        q = {anchor.x + dx * c - dy * s, anchor.y + dx * s + dy * c};
    }
    tf.x = q.x + offset.x - ax;
    tf.y = q.y + offset.y - ay;
    // The size stays as it is; the group's scale and rotation accumulate in the layer's transform
    // instead.
    tf.scaleX *= scale.width;
    tf.scaleY *= scale.height;
    tf.rotation += rotationDegrees;
}

} // namespace knt
