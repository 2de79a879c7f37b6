#pragma once

// Colour shades and the visible rectangle of cropped media.

#include "model/Color.h"
#include "model/Geometry.h"
#include "model/Layer.h"

namespace knt {

// a + fraction·(b − a) per component (alpha included), in sRGB-encoded values; the fraction is not
// clamped. A colour with a component that is not a finite number counts as opaque black.
ColorRGBA blend(const ColorRGBA& a, const ColorRGBA& b, double fraction);

// A darker, slightly more saturated colour of the same hue (hue, saturation, brightness model):
// brightness 0.35·V (at least 0.15), saturation a fifth of the way to full; always opaque.
ColorRGBA harmoniousDarkerShade(const ColorRGBA& color);

// The part of an image or video layer left visible by a manual crop, relative to the layer's
// top-left corner, at `scale` units per scene unit; the whole box for other crop modes.
Rect mediaVisibleViewRect(const Layer& layer, double scale);

} // namespace knt
