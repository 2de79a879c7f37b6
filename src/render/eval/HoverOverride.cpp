#include "render/eval/HoverOverride.h"

#include "model/LayerQueries.h"
#include "render/eval/GroupLayout.h"
#include "render/eval/RectMath.h"

#include <algorithm>

namespace knt {

namespace {

void walk(const std::vector<Layer>& layers, Point origin, const Rect& cursorFrame, double t,
          const LayerResolver& resolve, std::optional<CursorVariant>& found)
{
    for (const Layer& layer : layers) {
        const bool shown = !layer.isHidden && isVisible(layer, t);
        const bool isGroup = layer.kind == LayerKind::group;
        const bool target =
            shown && layer.cursorHoverOverride && layer.kind != LayerKind::cursor && layer.kind != LayerKind::zoom;
        if (!target && !(isGroup && shown))
            continue; // nothing to test and nothing to search: skip the resolution

        const Layer r = resolve(layer, t);
        const Point position{origin.x + r.transform.x, origin.y + r.transform.y};
        if (target) {
            Rect rect{position.x, position.y, r.size.width, r.size.height};
            if (isGroup) {
                const NullableRect bounds = groupVisualAABB(layer, t, resolve);
                rect = bounds ? offsetBy(*bounds, origin.x, origin.y) : Rect{position.x, position.y, 0, 0};
            }
            if (intersects(rect, cursorFrame))
                found = layer.cursorHoverOverride;
        }
        if (isGroup && shown)
            walk(layer.children, position, cursorFrame, t, resolve, found);
    }
}

} // namespace

std::optional<CursorVariant> hoverVariantAt(const Rect& cursorFrame, const TweenScene& scene, double t,
                                            const LayerResolver& resolve)
{
    std::optional<CursorVariant> found;
    walk(scene.layers, {0, 0}, cursorFrame, t, resolve, found);
    return found;
}

Layer applyHoverOverride(Layer layer, Point absoluteOrigin, const TweenScene& scene, double t,
                         const LayerResolver& resolve)
{
    if (layer.kind != LayerKind::cursor)
        return layer;
    const bool keyframed = std::any_of(layer.keyframes.begin(), layer.keyframes.end(), [t](const Keyframe& k) {
        return k.property == AnimatableProperty::cursorVariant && k.time <= t;
    });
    if (keyframed)
        return layer;
    const Rect frame{absoluteOrigin.x + layer.transform.x, absoluteOrigin.y + layer.transform.y, layer.size.width,
                     layer.size.height};
    if (auto variant = hoverVariantAt(frame, scene, t, resolve))
        layer.cursorVariant = *variant;
    return layer;
}

} // namespace knt
