#pragma once

// The documents of many layers that the scaling benchmark measures and knt_make_large_document
// writes: one 1920×1080 scene of `count` top-level layers written with every key: rectangles,
// ellipses and texts (half of the texts fitted to their text), each with x and opacity keyframes,
// a visibility span with an intro effect and a pulse; every hundredth layer a group of three.

#include "model/Document.h"

#include <string>

namespace knt {

inline Layer fullLayer(int i)
{
    Layer layer;
    layer.name = "Layer " + std::to_string(i + 1);
    layer.nameFollowsShape = false;
    layer.transform.x = (i * 37) % 1800;
    layer.transform.y = (i * 53) % 1000;
    layer.size = {80, 60};
    layer.fill = ColorRGBA{(i % 7) / 7.0, (i % 11) / 11.0, (i % 13) / 13.0, 1};
    layer.cornerRadius = i % 9;
    switch (i % 10) {
    case 3:
    case 6:
        layer.kind = LayerKind::ellipse;
        break;
    case 9:
        layer.kind = LayerKind::text;
        layer.text = "Label " + std::to_string(i + 1);
        // Half of the texts fit their size to the text (measured after every edit).
        layer.textAutoFit = i % 20 == 9;
        layer.textUserResized = !layer.textAutoFit;
        layer.size = {160, 40};
        break;
    default:
        break;
    }
    layer.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(layer.transform.x));
    layer.keyframes.emplace_back(AnimatableProperty::x, 2.0, KeyValue::number(layer.transform.x + 100));
    layer.keyframes.emplace_back(AnimatableProperty::opacity, 1.0, KeyValue::number(0.5));
    TimeSpan span(0.5 + (i % 5) * 0.1, 4.0);
    span.effects.push_back(SpanEffect{});
    layer.spans.push_back(span);
    layer.pulses.emplace_back(1.5 + (i % 3) * 0.25);
    if (i % 100 == 50) {
        layer.kind = LayerKind::group;
        for (int c = 0; c < 3; ++c) {
            Layer child;
            child.name = "Child " + std::to_string(c + 1);
            child.transform.x = c * 90;
            child.size = {80, 60};
            layer.children.push_back(std::move(child));
        }
    }
    return layer;
}

inline TweenDocument makeLargeDocument(int count)
{
    TweenDocument doc;
    TweenScene& scene = doc.scenes.front();
    scene.name = "Large";
    scene.duration = 10;
    scene.layers.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        scene.layers.push_back(fullLayer(i));
    return doc;
}

} // namespace knt
