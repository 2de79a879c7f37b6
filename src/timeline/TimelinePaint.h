#pragma once

// Painter helpers shared by the timeline and its rows: palette and fonts, the timecode bubble
// shown while something is dragged, and the info icon of row headers.

#include <QFont>
#include <QPalette>
#include <QRectF>
#include <QSizeF>

#include <cstdint>

class QPainter;

namespace knt {

// The application's palette (the widgets' palette when none is given).
QPalette timelinePalette();
// Small monospaced caption font of readouts and ruler labels.
QFont timelineCaptionFont(double pointSize = 10);

// The "1.25s · f38" capsule: 6 pt side insets, 2 pt top and bottom, rounded 4, thin outline and a
// soft shadow. Painted with its top-left at `topLeft`; returns the rectangle it covers.
QSizeF timecodeBubbleSize(double time, std::int64_t fps);
QRectF timecodeBubble(QPainter& p, const QPointF& topLeft, double time, std::int64_t fps);

// The info icon (a circled "i") in a 14 × 14 rectangle: white at 70 % on dark, secondary at 85 %
// otherwise.
void paintInfoIcon(QPainter& p, const QRectF& rect, const QPalette& palette);

} // namespace knt
