#include "commands/Nudge.h"

#include "commands/KeyframeAtPlayhead.h"
#include "model/Interpolation.h"

namespace knt {

void nudgeLayer(Layer& layer, double dx, double dy, double playhead)
{
    const bool keyX = dx != 0 && hasKeyframes(layer, AnimatableProperty::x);
    const bool keyY = dy != 0 && hasKeyframes(layer, AnimatableProperty::y);
    if (keyX || keyY) {
        const Layer shown = Interpolation::resolve(layer, playhead);
        if (keyX)
            writeKeyframeAt(layer, AnimatableProperty::x, playhead, shown.transform.x + dx);
        if (keyY)
            writeKeyframeAt(layer, AnimatableProperty::y, playhead, shown.transform.y + dy);
    }
    layer.transform.x += dx;
    layer.transform.y += dy;
}

namespace {

// Nudges the layers `ids` holds (not visiting a nudged layer's children again); `left` counts the
// ids not met yet, and the walk stops when it reaches 0 (ids are unique within a scene).
template <class Ids>
bool nudgeWalk(std::vector<Layer>& layers, const Ids& ids, std::size_t& left, double dx, double dy, double playhead)
{
    for (Layer& layer : layers) {
        if (ids.contains(layer.id)) {
            nudgeLayer(layer, dx, dy, playhead);
            if (--left == 0)
                return true;
        } else if (!layer.children.empty() && nudgeWalk(layer.children, ids, left, dx, dy, playhead)) {
            return true;
        }
    }
    return false;
}

} // namespace

void nudgeRecursive(std::vector<Layer>& layers, const IdSet& ids, double dx, double dy, double playhead)
{
    std::size_t left = ids.size();
    if (left > 0)
        nudgeWalk(layers, ids, left, dx, dy, playhead);
}

void nudgeSelected(EditContext& ctx, double dx, double dy)
{
    if (ctx.selectedLayerIDs().empty())
        return;
    // The selection itself: a few ids are compared in place, many through its own index.
    const OrderedSet<Uuid> ids = ctx.selectedLayerIDs();
    const double t = ctx.playhead();
    ctx.mutateScene("Nudge", [&](TweenScene& scene) {
        std::size_t left = ids.size();
        nudgeWalk(scene.layers, ids, left, dx, dy, t);
    });
}

} // namespace knt
