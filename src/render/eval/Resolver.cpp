#include "render/eval/Resolver.h"

#include "model/Interpolation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace knt {

const LayerResolver& pureResolver()
{
    static const LayerResolver resolver = [](const Layer& layer, double t) { return Interpolation::resolve(layer, t); };
    return resolver;
}

namespace {

// The properties a frame holds, in no particular order.
constexpr std::array<AnimatableProperty, 7> kFrameProperties{
    AnimatableProperty::x,      AnimatableProperty::y,     AnimatableProperty::rotation, AnimatableProperty::scaleX,
    AnimatableProperty::scaleY, AnimatableProperty::width, AnimatableProperty::height};

double* frameField(LayerFrame& frame, AnimatableProperty property)
{
    switch (property) {
    case AnimatableProperty::x:
        return &frame.transform.x;
    case AnimatableProperty::y:
        return &frame.transform.y;
    case AnimatableProperty::rotation:
        return &frame.transform.rotation;
    case AnimatableProperty::scaleX:
        return &frame.transform.scaleX;
    case AnimatableProperty::scaleY:
        return &frame.transform.scaleY;
    case AnimatableProperty::width:
        return &frame.size.width;
    case AnimatableProperty::height:
        return &frame.size.height;
    default:
        return nullptr;
    }
}

// Keyframe order of resolution: by time, a time that is not a number after every other, equal
// times in stored order (the sort is stable).
bool earlier(const Keyframe* l, const Keyframe* r)
{
    const bool ln = std::isnan(l->time);
    const bool rn = std::isnan(r->time);
    if (ln || rn)
        return !ln && rn;
    return l->time < r->time;
}

// Orders keys as std::stable_sort with `earlier` would; small groups (the usual case) by insertion,
// which is stable too and allocates nothing.
void sortKeys(std::vector<const Keyframe*>& keys)
{
    if (keys.size() > 16) {
        std::stable_sort(keys.begin(), keys.end(), earlier);
        return;
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
        for (std::size_t j = i; j > 0 && earlier(keys[j], keys[j - 1]); --j)
            std::swap(keys[j], keys[j - 1]);
}

// Samples one numeric property of the layer's keyframes into `value` (left alone without keys of
// it, or with a value of another case, as resolution leaves it).
void sampleNumber(const Layer& layer, AnimatableProperty property, double t, double& value)
{
    // Reused by every call on this thread: sampling many layers allocates nothing.
    thread_local std::vector<const Keyframe*> group;
    group.clear();
    for (const Keyframe& k : layer.keyframes)
        if (k.property == property)
            group.push_back(&k);
    if (group.empty())
        return;
    sortKeys(group);
    const KeyValue sampled = Interpolation::sampledValue(group, t);
    if (const double* n = sampled.asNumber())
        value = *n;
}

} // namespace

LayerFrame resolveFrame(const Layer& layer, double t)
{
    LayerFrame frame{layer.transform, layer.size};
    if (layer.keyframes.empty())
        return frame;
    // Only the frame's properties that have keys are sampled.
    std::array<bool, kFrameProperties.size()> keyed{};
    for (const Keyframe& k : layer.keyframes)
        for (std::size_t i = 0; i < kFrameProperties.size(); ++i)
            if (k.property == kFrameProperties[i])
                keyed[i] = true;
    for (std::size_t i = 0; i < kFrameProperties.size(); ++i)
        if (keyed[i])
            sampleNumber(layer, kFrameProperties[i], t, *frameField(frame, kFrameProperties[i]));
    return frame;
}

double resolveGroupGap(const Layer& group, double t)
{
    double gap = group.groupGap;
    sampleNumber(group, AnimatableProperty::groupGap, t, gap);
    return gap;
}

LayerResolver cachedResolver(const Uuid& sceneId)
{
    return [sceneId](const Layer& layer, double t) { return Interpolation::resolveCached(sceneId, layer, t); };
}

} // namespace knt
