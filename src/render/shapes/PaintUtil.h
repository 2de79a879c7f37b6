#pragma once

// Small drawing helpers shared by the scene painter and the layer bodies: colours, the
// continuous-corner rounded rectangle, rings and path conversion.

#include "model/Color.h"
#include "model/Geometry.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <vector>

class QPainter;

namespace knt {

// An sRGB colour of the model as a QColor (components clamped to 0…1; not-a-number counts as 0).
QColor qColor(const ColorRGBA& c);
// The colour with its alpha multiplied by `opacity`.
QColor qColor(const ColorRGBA& c, double opacity);

// Fixed colours of the editing canvas.
namespace canvas_colors {
QColor accent(double opacity = 1);  // the accent blue
QColor yellow(double opacity = 1);  // hotspots
QColor purple(double opacity = 1);  // fixed-size group frames
QColor primary(double opacity = 1); // primary label colour (black on the light canvas)
} // namespace canvas_colors

// A rectangle with continuous-curvature ("squircle-like") corners of `radius`, clamped to
// 0…half the shorter side. Each corner blends into its edges over about 1.53 × radius; where the
// sides are too short for that, the corner falls back to a circular arc of the same radius.
// An empty rectangle gives an empty path.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
// How far along each edge from a corner the corner curve of continuousRoundedRect(rect, radius)
// reaches: inside the rectangle inset by it, the shape covers every point.
double continuousCornerReach(const QRectF& rect, double radius);

// The region between `outer` and `inner` (inner lying inside outer), as one path filled with the
// odd-even rule. An empty inner path gives the whole outer shape.
QPainterPath ringPath(const QPainterPath& outer, const QPainterPath& inner);

// The outline of a path layer. A line or curve without a current point starts a new subpath at its
// end point (nothing is drawn for it).
QPainterPath pathFromCommands(const std::vector<PathCommand>& commands);

// Stroke pen of the drawing conventions: butt caps, miter joins, miter limit 10, solid.
QPen shapePen(const QColor& color, double width);
// The same with a dash pattern given in absolute lengths (not multiples of the width).
QPen dashedPen(const QColor& color, double width, double dash, double gap);
// Strokes the outline of `rect` with `pen` (a dashed pen). The dashes are laid out along the whole
// outline, however much of it the painter's device holds: a picture painted in parts shows the dashes
// of the whole (an outline over four megapixels of device across is stroked in place).
void strokeDashedRect(QPainter& painter, const QRectF& rect, const QPen& pen);

// Converts between model and Qt values.
inline QRectF qRect(const Rect& r)
{
    return {r.x, r.y, r.width, r.height};
}
inline QPointF qPoint(const Point& p)
{
    return {p.x, p.y};
}

// The model's affine matrix as a QTransform.
QTransform qTransform(const Affine& m);
// Maps a layer's box to its parent's space (the Transform's affine mapping).
QTransform layerTransform(const Transform& t, Size size);

} // namespace knt
