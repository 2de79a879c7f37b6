#pragma once

#include "model/Keyframe.h"
#include "model/Layer.h"
#include "model/Scene.h"

#include <string>
#include <utility>
#include <vector>

namespace knt::evaltest {

inline Layer box(double x, double y, double w, double h, LayerKind kind = LayerKind::rectangle)
{
    Layer l;
    l.kind = kind;
    l.transform.x = x;
    l.transform.y = y;
    l.size = {w, h};
    return l;
}

inline Layer group(double x, double y, std::vector<Layer> children)
{
    Layer g = box(x, y, 0, 0, LayerKind::group);
    g.children = std::move(children);
    return g;
}

inline Keyframe numberKey(AnimatableProperty p, double time, double value)
{
    return Keyframe(p, time, KeyValue::number(value), Easing::linear());
}

inline TimeSpan span(double start, double end, std::vector<SpanEffect> effects = {})
{
    TimeSpan s(start, end);
    s.effects = std::move(effects);
    return s;
}

inline TweenScene sceneWith(std::vector<Layer> layers)
{
    TweenScene s;
    s.width = 800;
    s.height = 600;
    s.layers = std::move(layers);
    return s;
}

} // namespace knt::evaltest
