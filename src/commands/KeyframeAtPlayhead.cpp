/*
 * Implements the header's rule in one erase_if pass, which both removes the matching keyframes and
 * captures the first match's easing and wait; the replacement is then appended at the end of the
 * list.
 */
#include "commands/KeyframeAtPlayhead.h"

#include <cmath>
#include <optional>

namespace knt {

bool hasKeyframes(const Layer& layer, AnimatableProperty property)
{
    for (const Keyframe& k : layer.keyframes) {
        if (k.property == property)
            return true;
    }
    return false;
}

void writeKeyframeAt(Layer& layer, AnimatableProperty property, double time, double value)
{
    std::optional<Keyframe> remembered;
    std::erase_if(layer.keyframes, [&](const Keyframe& k) {
        // The negated comparison means a keyframe with a NaN time never matches, so it is kept.
        if (k.property != property || !(std::abs(k.time - time) < kKeyframeTimeTolerance))
            return false;
        if (!remembered)
            remembered = k;
        return true;
    });
    layer.keyframes.emplace_back(property, time, KeyValue::number(value),
                                 remembered ? remembered->easing : Easing::easeInOut(),
                                 remembered ? remembered->wait : 0.0);
}

} // namespace knt
