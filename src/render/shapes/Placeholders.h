#pragma once

// Stand-ins for content that cannot be drawn normally: the missing-video panel, the wait spinner
// of cursor layers, and the static noise pattern.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace knt {

// Hatch lines at 45°, down and to the right, 12 units apart horizontally, for `rect`: one segment
// from (minX + x, minY) to (minX + x + H, maxY) for x = −H, −H + 12, … while x < W + H. The
// segments are not cut at the rectangle's edges. The geometry is lines::DiagonalHatchPattern's; a
// rectangle of negative size, or one so large it would take over a million lines, gets none.
QPainterPath diagonalHatchPath(const QRectF& rect);

// The missing-video panel filling `rect` (box units): light grey, accent hatching, a dashed accent
// border, a crossed-out camera and, when there is room, "Video missing". `viewScale` is the number
// of view points per box unit: line widths, dashes, hatch spacing and type sizes are view points.
// Clipped to `rect`.
void paintVideoMissingPlaceholder(QPainter& painter, const QRectF& rect, double viewScale = 1);

// The lead spoke of the wait spinner at time `seconds`: the integer part of
// (fmod(t, revolution) / revolution) × count, modulo count. count < 1 or revolution ≤ 0 give 0.
int throbberLeadIndex(double seconds, int count = 8, double revolution = 1);

// The wait spinner in a canvas of `size` (box units, from (0, 0)): `count` capsule spokes around
// the centre, spoke 0 pointing up, the lead spoke opaque and the others fading behind it down to
// 0.15. Nothing for count < 1.
void drawThrobber(QPainter& painter, const QSizeF& size, int leadIdx, int count, const QColor& color);

// Static grey noise in 3 × 3 squares with dark scanlines when taller than 40 units; the same noise
// on every call for a given size.
void paintTVSnow(QPainter& painter, const QSizeF& size);

} // namespace knt
