#pragma once

// Drawing of line layers with QPainter, from the shared line geometry.

#include "model/Color.h"
#include "model/Layer.h"
#include "render/BodyContext.h"
#include "render/lines/PlainPath.h"

#include <QColor>
#include <QPainterPath>

class QPainter;

namespace knt::lines {

QPainterPath toQPainterPath(const PlainPath& path);

// An sRGB colour of the model as a QColor (components clamped to 0…1).
QColor toQColor(const ColorRGBA& c);

} // namespace knt::lines

namespace knt {

// Draws a line layer (free polyline or preset) in its box (0, 0)-(w, h), scene units: the visible
// part of its outline in the stroke colour with round caps and joins, then its arrowheads, each
// filled and outlined. The caller has set the transform and opacity.
void paintLineBody(QPainter& painter, const Layer& layer, const BodyContext& context);

} // namespace knt
