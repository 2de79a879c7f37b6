/*
 * Maps cursor variants to badge symbols, gives the badges' help texts and paints a badge.
 * paintBadge draws an accent disc and a half-transparent white rim, then scales the 12-unit glyph
 * path from glyph() to fit inside the disc and fills it white. The glyph is rebuilt on every call,
 * and nothing is kept between calls.
 */
#include "render/paint/Badges.h"

#include "render/shapes/PaintUtil.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace knt {

BadgeSymbol badgeSymbol(CursorVariant variant)
{
    // No cursor variant maps to hourglass. That symbol is only drawn when a caller passes it to
    // paintBadge directly.
    switch (variant) {
    case CursorVariant::arrow:
        return BadgeSymbol::cursorArrow;
    case CursorVariant::pointer:
        return BadgeSymbol::pointer;
    case CursorVariant::grab:
        return BadgeSymbol::grab;
    case CursorVariant::grabbing:
        return BadgeSymbol::grabbing;
    case CursorVariant::ibeam:
        return BadgeSymbol::ibeam;
    case CursorVariant::duplicate:
        return BadgeSymbol::duplicate;
    case CursorVariant::wait:
        return BadgeSymbol::wait;
    }
    // Reached only for a value outside the listed enumerators, such as a cast integer. It falls
    // back to the arrow.
    return BadgeSymbol::cursorArrow;
}

std::string hoverBadgeHelp(CursorVariant variant)
{
    return "Hover sets cursor to " + std::string(label(variant));
}

const char* waitBadgeHelp()
{
    return "Waiting at this keyframe";
}

namespace {

// Glyphs on a 12 × 12 grid centred on (0, 0).
QPainterPath glyph(BadgeSymbol symbol)
{
    QPainterPath p;
    switch (symbol) {
    case BadgeSymbol::cursorArrow:
        p.moveTo(-3.5, -5.5);
        p.lineTo(3.5, 1.5);
        p.lineTo(0.3, 1.7);
        p.lineTo(2.3, 5.5);
        p.lineTo(0.8, 6);
        p.lineTo(-1.1, 2.3);
        p.lineTo(-3.5, 4.5);
        p.closeSubpath();
        break;
    case BadgeSymbol::pointer:
        p.addRoundedRect(QRectF(-3.2, -6, 2.4, 8), 1.2, 1.2);
        p.addRoundedRect(QRectF(-3.8, -0.5, 8, 6.5), 2, 2);
        p.addRoundedRect(QRectF(-0.6, -2.5, 2, 4), 1, 1);
        p.addRoundedRect(QRectF(1.6, -2, 2, 4), 1, 1);
        // Winding fill makes the overlapping finger and palm rectangles merge. With odd-even fill,
        // their overlaps would come out as holes.
        p.setFillRule(Qt::WindingFill);
        break;
    case BadgeSymbol::grab:
    case BadgeSymbol::grabbing: {
        // The palm top is at -0.5. Raised grab fingers start at -6; grabbing fingers start at
        // -2.5, mostly behind the palm, so they look curled.
        const double top = symbol == BadgeSymbol::grab ? -6 : -2.5;
        for (int i = 0; i < 4; ++i)
            p.addRoundedRect(QRectF(-4.4 + i * 2.3, top + (i == 0 || i == 3 ? 1 : 0), 1.9, 6), 0.95, 0.95);
        p.addRoundedRect(QRectF(-4.6, -0.5, 9, 6.5), 2.2, 2.2);
        p.setFillRule(Qt::WindingFill);
        break;
    }
    case BadgeSymbol::ibeam:
        p.addRect(QRectF(-0.7, -4.5, 1.4, 9));
        p.addRect(QRectF(-2.8, -5.5, 5.6, 1.3));
        p.addRect(QRectF(-2.8, 4.2, 5.6, 1.3));
        p.setFillRule(Qt::WindingFill);
        break;
    case BadgeSymbol::duplicate: {
        QPainterPath back, front;
        back.addRoundedRect(QRectF(-5.5, -5.5, 7.5, 7.5), 1.5, 1.5);
        front.addRoundedRect(QRectF(-2, -2, 7.5, 7.5), 1.5, 1.5);
        QPainterPath hole;
        hole.addRoundedRect(QRectF(-0.8, -0.8, 5.1, 5.1), 0.8, 0.8);
        // Back minus front leaves the back square's visible L. Front minus hole is a frame. Their
        // union gives two outlines, and the plus is added inside the hole.
        p = back.subtracted(front).united(front.subtracted(hole));
        p.addRect(QRectF(1.15, 0.3, 1.1, 3.9));
        p.addRect(QRectF(-0.25, 1.7, 3.9, 1.1));
        p.setFillRule(Qt::WindingFill);
        break;
    }
    case BadgeSymbol::wait:
        for (int i = 0; i < 8; ++i) {
            // Eight dots 45° apart on radius 4.5. The first is at (0, -4.5), the top, and the rest
            // follow clockwise with y pointing down.
            const double a = i * 3.141592653589793 / 4;
            p.addEllipse(QPointF(4.5 * std::sin(a), -4.5 * std::cos(a)), 1, 1);
        }
        p.setFillRule(Qt::WindingFill);
        break;
    case BadgeSymbol::hourglass: {
        p.addRect(QRectF(-4, -6, 8, 1.2));
        p.addRect(QRectF(-4, 4.8, 8, 1.2));
        QPainterPath glass;
        glass.moveTo(-3.2, -4.8);
        glass.lineTo(3.2, -4.8);
        glass.lineTo(0.6, 0);
        glass.lineTo(3.2, 4.8);
        glass.lineTo(-3.2, 4.8);
        glass.lineTo(-0.6, 0);
        glass.closeSubpath();
        p.addPath(glass);
        p.setFillRule(Qt::WindingFill);
        break;
    }
    }
    return p;
}

} // namespace

void paintBadge(QPainter& painter, const QPointF& centre, BadgeSymbol symbol, double diameter)
{
    // This also rejects NaN, because every comparison with NaN is false.
    if (!(diameter > 0))
        return;
    painter.save();
    painter.translate(centre);
    const double r = diameter / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(canvas_colors::accent(0.9));
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 0.5));
    painter.drawEllipse(QPointF(0, 0), r - 0.25, r - 0.25);
    // Maps the 12-unit glyph onto diameter - 6, leaving a 3-unit margin on each side. For the
    // default 18, k = 1 and the glyph keeps its native size.
    const double k = (diameter - 6) / 12.0;
    painter.scale(k, k);
    painter.fillPath(glyph(symbol), Qt::white);
    painter.restore();
}

} // namespace knt
