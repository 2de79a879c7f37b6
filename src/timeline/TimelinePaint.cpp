/*
 * Draws timeline chrome from the application palette and the system fixed-pitch font: the timecode
 * capsule and the circled info icon. timecodeBubbleSize() measures with the same 9-point font and
 * insets that timecodeBubble() paints with, so callers can place the capsule before painting it.
 * Each painting helper saves and restores the painter, so the caller's pen, font and hints
 * survive.
 */
#include "timeline/TimelinePaint.h"

#include "timeline/PlayheadMaths.h"
#include "widgets/SchemeColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace knt {

QPalette timelinePalette()
{
    return QGuiApplication::palette();
}

QFont timelineCaptionFont(double pointSize)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(pointSize);
    return f;
}

QSizeF timecodeBubbleSize(double time, std::int64_t fps)
{
    const QFontMetricsF fm(timelineCaptionFont(9));
    // Must match the rectangle timecodeBubble() builds: text advance plus 6 each side, font height
    // plus 2 above and below.
    return QSizeF(fm.horizontalAdvance(timecodeText(time, fps)) + 12, fm.height() + 4);
}

QRectF timecodeBubble(QPainter& p, const QPointF& topLeft, double time, std::int64_t fps)
{
    const QString text = timecodeText(time, fps);
    const QFont font = timelineCaptionFont(9);
    const QFontMetricsF fm(font);
    const QRectF r(topLeft, QSizeF(fm.horizontalAdvance(text) + 12, fm.height() + 4));
    const QPalette pal = timelinePalette();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    // The shape moved down one point in black at about 15 % alpha is the shadow; painted first,
    // the body covers all but its lower edge.
    p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, 38));
    QColor material = pal.color(QPalette::Base);
    material.setAlphaF(0.94);
    p.fillPath(shape, material);
    QColor outline = pal.color(QPalette::WindowText);
    outline.setAlphaF(0.15);
    p.setPen(QPen(outline, 0.5));
    p.drawPath(shape);
    p.setFont(font);
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(r.adjusted(6, 2, -6, -2), Qt::AlignCenter, text);
    p.restore();
    return r;
}

void paintInfoIcon(QPainter& p, const QRectF& rect, const QPalette& palette)
{
    QColor c = isDarkPalette(palette) ? QColor(255, 255, 255) : palette.color(QPalette::PlaceholderText);
    c.setAlphaF(isDarkPalette(palette) ? 0.7 : 0.85);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 11-point circle is centred in `rect` whatever its size; stem and dot are placed from its
    // centre.
    const QRectF circle = QRectF(rect.center() - QPointF(5.5, 5.5), QSizeF(11, 11));
    p.setPen(QPen(c, 1.1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle);
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap));
    const QPointF ctr = circle.center();
    // The stem runs from just above the centre to 2.8 below it; the dot sits 2.8 above the centre.
    p.drawLine(ctr + QPointF(0, -0.5), ctr + QPointF(0, 2.8));
    p.drawPoint(ctr + QPointF(0, -2.8));
    p.restore();
}

} // namespace knt
