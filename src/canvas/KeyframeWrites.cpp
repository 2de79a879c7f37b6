/*
 * Canvas drags write keyframes in one of two ways: a move or resize replaces the key of each
 * property at the playhead, or, in whole-path mode, every x and y key is shifted from its value at
 * the press. Playhead keys go through upsertKeyframePreservingWait, which carries over the wait
 * and easing of the key it replaces. writeMoveKeyframes also seeds a time-0 key for an axis that
 * had none, and for a zoom layer it keys width and height as well.
 */
#include "canvas/KeyframeWrites.h"

#include <algorithm>
#include <cmath>

namespace knt::canvas {

// True when any key of the layer animates `property`; an empty key list gives false.
bool hasKeyframes(const Layer& layer, AnimatableProperty property)
{
    return std::any_of(layer.keyframes.begin(), layer.keyframes.end(),
                       [&](const Keyframe& k) { return k.property == property; });
}

void upsertKeyframePreservingWait(std::vector<Keyframe>& keyframes, AnimatableProperty property, double time,
                                  double value)
{
    // A key matches when it has this property and lies within kKeyTimeTolerance of `time`: 0.0004
    // s away counts, 0.002 s does not.
    auto atTime = [&](const Keyframe& k) {
        return k.property == property && std::abs(k.time - time) < kKeyTimeTolerance;
    };
    // Only the first matching key gives its wait and easing; every match is then erased, so
    // duplicate keys at one time collapse into one.
    std::optional<Keyframe> replaced;
    if (auto it = std::find_if(keyframes.begin(), keyframes.end(), atTime); it != keyframes.end())
        replaced = *it;
    keyframes.erase(std::remove_if(keyframes.begin(), keyframes.end(), atTime), keyframes.end());
    // The new key is appended at the end, so the vector is not kept in time order.
    Keyframe key(property, time, KeyValue::number(value));
    if (replaced) {
        key.wait = replaced->wait;
        key.easing = replaced->easing;
    }
    keyframes.push_back(std::move(key));
}

void upsertResizeKeyframes(Layer& layer, double playhead, double newX, double newY, double newW, double newH)
{
    const std::pair<AnimatableProperty, double> writes[] = {{AnimatableProperty::x, newX},
                                                            {AnimatableProperty::y, newY},
                                                            {AnimatableProperty::width, newW},
                                                            {AnimatableProperty::height, newH}};
    // The first pass records which of the four properties are animated before any write adds keys
    // and changes the answer.
    bool anyAnimated = false;
    bool animated[4];
    for (int i = 0; i < 4; ++i) {
        animated[i] = hasKeyframes(layer, writes[i].first);
        anyAnimated = anyAnimated || animated[i];
    }
    // With none of x, y, width or height animated, nothing is written, so a static layer gains no
    // keys.
    if (!anyAnimated)
        return;
    // A zoom layer gets all four keys once any one of them is animated; other layers update only
    // the properties that already have keys.
    const bool zoom = layer.kind == LayerKind::zoom;
    for (int i = 0; i < 4; ++i)
        if (zoom || animated[i])
            upsertKeyframePreservingWait(layer.keyframes, writes[i].first, playhead, writes[i].second);
}

void writeMoveKeyframes(Layer& layer, bool keyframeAtPlayhead, double playhead, const Transform& start, double nx,
                        double ny, double deltaX, double deltaY, const std::map<Uuid, double>* startKeyValues,
                        const LayerResolver& resolve)
{
    const bool hasX = hasKeyframes(layer, AnimatableProperty::x);
    const bool hasY = hasKeyframes(layer, AnimatableProperty::y);
    // Whole-path mode: each key whose id was recorded at the press is set to its press value plus
    // the delta, so repeated moves in one drag never add up; keys missing from the map are
    // skipped.
    if (!keyframeAtPlayhead) {
        // With no recorded start values, nothing is written.
        if (!startKeyValues)
            return;
        for (Keyframe& k : layer.keyframes) {
            auto it = startKeyValues->find(k.id);
            if (it == startKeyValues->end())
                continue;
            if (k.property == AnimatableProperty::x)
                k.value = KeyValue::number(it->second + deltaX);
            else if (k.property == AnimatableProperty::y)
                k.value = KeyValue::number(it->second + deltaY);
        }
        return;
    }
    // A layer with neither x nor y keys stays keyless.
    if (!hasX && !hasY)
        return;
    // Seeds are written only when the playhead is off time 0, where they would fall on the
    // playhead key itself. E.g. at playhead 2 s with only x keys, a y key at 0 holding start.y is
    // added, then y at 2 s becomes ny, so y runs from its press value.
    const bool seed = std::abs(playhead) > kKeyTimeTolerance;
    if (seed && !hasX)
        layer.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(start.x));
    if (seed && !hasY)
        layer.keyframes.emplace_back(AnimatableProperty::y, 0.0, KeyValue::number(start.y));
    upsertKeyframePreservingWait(layer.keyframes, AnimatableProperty::x, playhead, nx);
    upsertKeyframePreservingWait(layer.keyframes, AnimatableProperty::y, playhead, ny);
    // A non-zoom layer is done here; a zoom layer also keys its size.
    if (layer.kind != LayerKind::zoom)
        return;
    // The size is resolved at the playhead after the x and y writes. The playhead width and height
    // keys take that size, and any seeds at 0 take the size resolved at time 0.
    const Layer now = resolve(layer, playhead);
    const bool hasW = hasKeyframes(layer, AnimatableProperty::width);
    const bool hasH = hasKeyframes(layer, AnimatableProperty::height);
    if (seed && !hasW)
        layer.keyframes.emplace_back(AnimatableProperty::width, 0.0, KeyValue::number(resolve(layer, 0).size.width));
    if (seed && !hasH)
        layer.keyframes.emplace_back(AnimatableProperty::height, 0.0, KeyValue::number(resolve(layer, 0).size.height));
    upsertKeyframePreservingWait(layer.keyframes, AnimatableProperty::width, playhead, now.size.width);
    upsertKeyframePreservingWait(layer.keyframes, AnimatableProperty::height, playhead, now.size.height);
}

} // namespace knt::canvas
