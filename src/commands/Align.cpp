/*
 * Measures the visual frames of layers at a time and uses them to align and distribute the
 * selected layers. A frame is a resolved box, a manually cropped part of one, or a dynamic group's
 * laid-out visible content. alignSelected picks a reference rectangle, then runs applyAlign on
 * each selected layer by id inside one mutateScene call. applyAlign either shifts the stored
 * position or keys the moved axis. distributeSelected sorts the centres and shifts the stored
 * positions of the inner layers to even steps. Both functions read copies of the selection first
 * and carry only ids into the mutation.
 */
#include "commands/Align.h"

#include "commands/KeyframeAtPlayhead.h"
#include "commands/LayerTree.h"
#include "model/Interpolation.h"
#include "model/LayerQueries.h"
#include "render/eval/GroupLayout.h"
#include "render/eval/RectMath.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

double clampUnit(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Groups are descended into before the hidden check, so only non-group layers are tested for
// visibility. A nested group offsets its content by its position only; its scale is not applied
// here.
void gatherContent(const std::vector<Layer>& laidOut, Point offset, double t, NullableRect& u)
{
    for (const Layer& child : laidOut) {
        if (child.kind == LayerKind::group) {
            const Layer r = Interpolation::resolve(child, t);
            const std::vector<Layer> inner = layoutChildren(r.children, r.groupLayout, r.groupGap, r.groupAlignment, t);
            gatherContent(inner, Point{offset.x + r.transform.x, offset.y + r.transform.y}, t, u);
            continue;
        }
        if (child.isHidden || !isVisible(child, t))
            continue;
        const Layer r = Interpolation::resolve(child, t);
        u = unite(u, Rect{offset.x + r.transform.x, offset.y + r.transform.y, r.size.width, r.size.height});
    }
}

} // namespace

Rect groupVisualFrame(const Layer& group, double t)
{
    const Layer r = Interpolation::resolve(group, t);
    // A fixed group's frame is its own box, whatever its content.
    if (r.groupSizeMode == GroupSizeMode::fixed)
        return {r.transform.x, r.transform.y, r.size.width, r.size.height};
    const std::vector<Layer> laidOut = layoutChildren(r.children, r.groupLayout, r.groupGap, r.groupAlignment, t);
    NullableRect u;
    gatherContent(laidOut, Point{0, 0}, t, u);
    // No visible content: a zero-size frame at the group's position.
    if (!u)
        return {r.transform.x, r.transform.y, 0, 0};
    const double w = r.transform.scaleX * u->width;
    const double h = r.transform.scaleY * u->height;
    // Scales the content about its own centre. Example: content (10, 20, 100, 50) at scale 2 gives
    // 200×100, with x = transform.x + 60 − 100.
    return {r.transform.x + midX(*u) - w / 2, r.transform.y + midY(*u) - h / 2, w, h};
}

Rect layerVisualFrame(const Layer& layer, double t)
{
    if (layer.kind == LayerKind::group)
        return groupVisualFrame(layer, t);
    const Layer r = Interpolation::resolve(layer, t);
    const Rect box{r.transform.x, r.transform.y, r.size.width, r.size.height};
    // cropRect holds fractions of the box, each clamped to [0, 1]. Example: a 200×100 box at the
    // origin with crop (0.25, 0, 0.5, 1) shows (50, 0, 100, 100).
    if ((r.kind == LayerKind::image || r.kind == LayerKind::video) && r.cropMode == CropMode::manual) {
        const double cx = clampUnit(r.cropRect.x), cy = clampUnit(r.cropRect.y);
        const double cw = clampUnit(r.cropRect.width), ch = clampUnit(r.cropRect.height);
        return {box.x + cx * box.width, box.y + cy * box.height, cw * box.width, ch * box.height};
    }
    return box;
}

// Starts empty and grows by union; only an empty list leaves it null.
std::optional<Rect> unionFrame(const std::vector<Layer>& layers, double t)
{
    NullableRect u;
    for (const Layer& layer : layers)
        u = unite(u, layerVisualFrame(layer, t));
    return u;
}

void applyAlign(Layer& layer, AlignEdge edge, const Rect& ref, double playhead)
{
    const Rect f = layerVisualFrame(layer, playhead);
    double dx = 0, dy = 0;
    switch (edge) {
    case AlignEdge::left:
        dx = minX(ref) - minX(f);
        break;
    case AlignEdge::hCenter:
        dx = midX(ref) - midX(f);
        break;
    case AlignEdge::right:
        dx = maxX(ref) - maxX(f);
        break;
    case AlignEdge::top:
        dy = minY(ref) - minY(f);
        break;
    case AlignEdge::vCenter:
        dy = midY(ref) - midY(f);
        break;
    case AlignEdge::bottom:
        dy = maxY(ref) - maxY(f);
        break;
    }
    // Already in place: nothing to write (keying an animated axis here would only pin it).
    if (dx == 0 && dy == 0)
        return;
    // Each edge sets only one of dx and dy, and both zero returned above, so this picks the axis
    // that actually moves: a horizontal edge leaves dy at 0 and gives x.
    const AnimatableProperty axis = std::abs(dy) >= std::abs(dx) ? AnimatableProperty::y : AnimatableProperty::x;
    if (!hasKeyframes(layer, axis)) {
        // Only one of the two deltas is non-zero, so just that axis moves.
        layer.transform.x += dx;
        layer.transform.y += dy;
        return;
    }
    const auto axisValue = [&](const Layer& resolved) {
        return axis == AnimatableProperty::x ? resolved.transform.x : resolved.transform.y;
    };
    // Takes the value shown at the playhead, before any keyframe is added, so the new key is the
    // shown position plus the displacement.
    const double v = axisValue(Interpolation::resolve(layer, playhead));
    const double d = axis == AnimatableProperty::x ? dx : dy;
    // Away from 0 s, the value shown at 0 s is first kept as a keyframe when that axis has none
    // there. It is resolved before the playhead key is written, so it holds the old value.
    if (std::abs(playhead) > kKeyframeTimeTolerance) {
        const bool keyAtZero = std::any_of(layer.keyframes.begin(), layer.keyframes.end(), [&](const Keyframe& k) {
            return k.property == axis && std::abs(k.time) < kKeyframeTimeTolerance;
        });
        if (!keyAtZero) {
            const double v0 = axisValue(Interpolation::resolve(layer, 0));
            layer.keyframes.emplace_back(axis, 0.0, KeyValue::number(v0));
        }
    }
    writeKeyframeAt(layer, axis, playhead, v + d);
}

void alignSelected(EditContext& ctx, AlignEdge edge)
{
    const TweenScene& scene = activeScene(ctx);
    std::vector<Layer> selected;
    collectSelectedAnywhere(scene.layers, idSet(ctx.selectedLayerIDs()), selected);
    if (selected.empty())
        return;
    const double t = ctx.playhead();
    Rect reference{0, 0, scene.width, scene.height};
    // Two or more layers always give a non-null union. A single layer aligns to the scene
    // rectangle, which has its origin at 0, 0.
    if (selected.size() > 1)
        reference = *unionFrame(selected, t);
    std::vector<Uuid> order;
    order.reserve(selected.size());
    for (const Layer& layer : selected)
        order.push_back(layer.id);
    // Only the ids and the reference rectangle go into the mutation; the copied layers are
    // released before it.
    selected.clear();
    // Every layer moves inside this one mutateScene call, looked up by id anywhere in the tree, in
    // the collected order.
    ctx.mutateScene("Align", [&](TweenScene& s) {
        for (const Uuid& id : order)
            mutateAnyLayer(s.layers, id, [&](Layer& layer) { applyAlign(layer, edge, reference, t); });
    });
}

void distributeSelected(EditContext& ctx, bool horizontal)
{
    std::vector<Layer> selected;
    collectSelectedAnywhere(activeScene(ctx).layers, idSet(ctx.selectedLayerIDs()), selected);
    // With fewer than three layers there is no inner layer to move.
    if (selected.size() < 3)
        return;
    const double t = ctx.playhead();
    struct Item {
        Uuid id;
        double centre;
    };
    std::vector<Item> items;
    items.reserve(selected.size());
    for (const Layer& layer : selected) {
        const Rect f = layerVisualFrame(layer, t);
        items.push_back({layer.id, horizontal ? midX(f) : midY(f)});
    }
    selected.clear();
    // A stable sort keeps tree order among equal centres.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.centre < b.centre; });
    const std::size_t n = items.size();
    const double c0 = items.front().centre;
    // Example: centres 0, 30 and 100 give a step of 50, so the middle layer moves by 20. The
    // outermost two stay where they are.
    const double step = (items.back().centre - c0) / static_cast<double>(n - 1);
    ctx.mutateScene(horizontal ? "Distribute Horizontally" : "Distribute Vertically", [&](TweenScene& s) {
        for (std::size_t i = 1; i + 1 < n; ++i) {
            const double delta = c0 + static_cast<double>(i) * step - items[i].centre;
            mutateAnyLayer(s.layers, items[i].id,
                           [&](Layer& layer) { (horizontal ? layer.transform.x : layer.transform.y) += delta; });
        }
    });
}

} // namespace knt
