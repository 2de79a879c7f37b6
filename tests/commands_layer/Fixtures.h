/*
 * Builders for test documents: named layers with a position and size, groups wrapping given
 * children under a chosen kind, a default document whose first scene holds given layers, numeric
 * keyframes, and the names of a layer list in order. The command tests combine them to lay out
 * scenes whose expected positions can be worked out by hand.
 */
#pragma once

#include "model/Document.h"
#include "model/Layer.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace knt::test {

// The size defaults to 100 × 100, so layers made without one are still hit-tested and framed.
inline Layer named(const std::string& name, double x = 0, double y = 0, double w = 100, double h = 100)
{
    Layer layer;
    layer.name = name;
    layer.transform.x = x;
    layer.transform.y = y;
    layer.size = {w, h};
    return layer;
}

inline Layer groupOf(const std::string& name, std::vector<Layer> children, LayerKind kind = LayerKind::group)
{
    // The group is built by named, so it starts at the origin with a 100 × 100 size of its own.
    Layer group = named(name);
    group.kind = kind;
    group.children = std::move(children);
    return group;
}

// A document with one 1920 × 1080 scene holding `layers`.
inline TweenDocument documentWith(std::vector<Layer> layers)
{
    TweenDocument doc;
    doc.scenes.front().layers = std::move(layers);
    return doc;
}

inline std::vector<std::string> names(const std::vector<Layer>& layers)
{
    std::vector<std::string> out;
    for (const Layer& l : layers)
        out.push_back(l.name);
    return out;
}

inline Keyframe numberKey(AnimatableProperty p, double t, double v)
{
    return Keyframe(p, t, KeyValue::number(v));
}

} // namespace knt::test
