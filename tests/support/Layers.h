#pragma once

#include "model/Layer.h"

namespace knt::test {

// A rectangle layer with the given box and fill; every other field as a new layer has it.
inline Layer rectangleLayer(double x, double y, double w, double h, ColorRGBA fill)
{
    Layer layer;
    layer.kind = LayerKind::rectangle;
    layer.transform.x = x;
    layer.transform.y = y;
    layer.size = {w, h};
    layer.fill = fill;
    return layer;
}

} // namespace knt::test
