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

void nudgeRecursive(std::vector<Layer>& layers, const IdSet& ids, double dx, double dy, double playhead)
{
    for (Layer& layer : layers) {
        if (ids.count(layer.id))
            nudgeLayer(layer, dx, dy, playhead);
        else if (!layer.children.empty())
            nudgeRecursive(layer.children, ids, dx, dy, playhead);
    }
}

void nudgeSelected(EditContext& ctx, double dx, double dy)
{
    if (ctx.selectedLayerIDs().empty())
        return;
    const IdSet ids = idSet(ctx.selectedLayerIDs());
    const double t = ctx.playhead();
    ctx.mutateScene("Nudge", [&](TweenScene& scene) { nudgeRecursive(scene.layers, ids, dx, dy, t); });
}

} // namespace knt
