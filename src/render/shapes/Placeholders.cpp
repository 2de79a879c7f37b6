#include "render/shapes/Placeholders.h"

#include "render/lines/LineGeometry.h"
#include "render/lines/LinePainter.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace knt {

QPainterPath diagonalHatchPath(const QRectF& rect)
{
    // The shared pattern flips a rectangle of negative size; here such a rectangle gets no hatch.
    if (!(rect.width() >= 0) || !(rect.height() >= 0))
        return {};
    const Rect area{rect.x(), rect.y(), rect.width(), rect.height()};
    return lines::toQPainterPath(lines::DiagonalHatchPattern().path(area));
}

namespace {

// A video camera with a slash through it, centred at `c`, `size` across.
void drawCameraSlash(QPainter& p, const QPointF& c, double size, const QColor& color)
{
    const double u = size / 24.0;
    QPainterPath body;
    body.addRoundedRect(QRectF(c.x() - 11 * u, c.y() - 7 * u, 15 * u, 14 * u), 3 * u, 3 * u);
    QPainterPath lens;
    lens.moveTo(c.x() + 5 * u, c.y() - 2 * u);
    lens.lineTo(c.x() + 11 * u, c.y() - 6 * u);
    lens.lineTo(c.x() + 11 * u, c.y() + 6 * u);
    lens.lineTo(c.x() + 5 * u, c.y() + 2 * u);
    lens.closeSubpath();
    QPainterPath shape = body.united(lens);
    // Cut a gap along the slash, then draw the slash itself.
    QPainterPath gap;
    const QLineF slash(c.x() - 11 * u, c.y() - 11 * u, c.x() + 11 * u, c.y() + 11 * u);
    QPainterPathStroker stroker;
    stroker.setWidth(5 * u);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath line;
    line.moveTo(slash.p1());
    line.lineTo(slash.p2());
    shape = shape.subtracted(stroker.createStroke(line));
    p.fillPath(shape, color);
    QPen pen(color, 2 * u, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(slash);
}

} // namespace

void paintVideoMissingPlaceholder(QPainter& p, const QRectF& rect, double viewScale)
{
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return;
    const double s = viewScale > 0 && std::isfinite(viewScale) ? viewScale : 1;
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.translate(rect.topLeft());
    p.scale(1 / s, 1 / s);
    const QRectF area(0, 0, rect.width() * s, rect.height() * s);
    const double m = std::min(area.width(), area.height());

    p.fillRect(area, QColor::fromRgbF(0.85f, 0.85f, 0.85f, 1.0f));
    p.strokePath(diagonalHatchPath(area), shapePen(canvas_colors::accent(0.55), 1));
    strokeDashedRect(p, area, dashedPen(canvas_colors::accent(), 2, 8, 5));

    const double symbol = std::max(m * 0.32, 20.0);
    const double spacing = std::max(m * 0.04, 4.0);
    const bool withText = m > 70;
    const double textSize = std::max(m * 0.07, 11.0);
    const double total = symbol + (withText ? spacing + textSize * 1.2 : 0);
    const QPointF centre = area.center();
    const double top = centre.y() - total / 2;
    drawCameraSlash(p, QPointF(centre.x(), top + symbol / 2), symbol, canvas_colors::accent());
    if (withText) {
        QFont font;
        font.setPixelSize(std::max(1, pixelRound(textSize)));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(canvas_colors::primary(0.85));
        const QRectF textRect(area.left(), top + symbol + spacing, area.width(), textSize * 1.2);
        p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Video missing"));
    }
    p.restore();
}

int throbberLeadIndex(double seconds, int count, double revolution)
{
    if (count < 1 || !(revolution > 0) || !std::isfinite(seconds))
        return 0;
    const double phase = std::fmod(seconds, revolution) / revolution;
    long long lead = static_cast<long long>(phase * count);
    lead %= count;
    if (lead < 0)
        lead += count;
    return int(lead);
}

void drawThrobber(QPainter& p, const QSizeF& size, int leadIdx, int count, const QColor& color)
{
    if (count < 1)
        return;
    const double m = std::min(size.width(), size.height());
    if (!(m > 0))
        return;
    const double L = 0.3 * m;
    const double D = 0.34 * L;
    const double step = 360.0 / count;
    QPainterPath spoke = continuousRoundedRect(QRectF(-D / 2, -0.32 * m - L / 2, D, L), D / 2);
    p.save();
    p.setPen(Qt::NoPen);
    const QTransform base = p.worldTransform();
    for (int i = 0; i < count; ++i) {
        const int behind = ((leadIdx % count + count) % count + count - i) % count;
        const double alpha = 1 - 0.85 * behind / double(std::max(count, 2) - 1);
        QColor c = color;
        c.setAlphaF(float(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
        QTransform t;
        t.translate(size.width() / 2, size.height() / 2);
        t.rotate(i * step);
        p.setWorldTransform(t * base);
        p.fillPath(spoke, c);
    }
    p.restore();
}

void paintTVSnow(QPainter& p, const QSizeF& size)
{
    const double w = size.width(), h = size.height();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w + h))
        return;
    // Only the squares the painter can show are drawn (a layer may be far larger than any view);
    // each square's grey depends on its place alone, so a part drawn looks as in the whole.
    QRectF shown(0, 0, w, h);
    bool invertible = false;
    const QTransform toLocal = p.deviceTransform().inverted(&invertible);
    if (invertible && p.device()) {
        const double dpr = p.device()->devicePixelRatio();
        shown &= toLocal.mapRect(QRectF(-1, -1, p.device()->width() * dpr + 2, p.device()->height() * dpr + 2));
    }
    if (p.hasClipping())
        shown &= p.clipBoundingRect();
    if (shown.isEmpty())
        return;
    const double columns = std::ceil(w / 3), rows = std::ceil(h / 3);
    const double c0 = std::max(std::floor(shown.left() / 3), 0.0), c1 = std::min(std::ceil(shown.right() / 3), columns);
    const double r0 = std::max(std::floor(shown.top() / 3), 0.0), r1 = std::min(std::ceil(shown.bottom() / 3), rows);
    if (!((c1 - c0) * (r1 - r0) <= 16.0 * 1024 * 1024))
        return; // a view of more squares than any screen has pixels: drawn at a scale no one sees
    for (double r = r0; r < r1; ++r) {
        for (double c = c0; c < c1; ++c) {
            std::uint64_t x = (std::uint64_t(r) << 32 ^ std::uint64_t(c)) + 0x9E3779B97F4A7C15ull;
            x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
            x ^= x >> 31;
            const int grey = int(x & 0xFF);
            p.fillRect(QRectF(3.0 * c, 3.0 * r, 3, 3), QColor(grey, grey, grey));
        }
    }
    if (h > 40) {
        const double y0 = std::max(std::floor(shown.top() / 4), 0.0) * 4;
        const double y1 = std::min(shown.bottom() + 4, h);
        if ((y1 - y0) / 4 <= 16.0 * 1024 * 1024)
            for (double y = y0; y < y1; y += 4)
                p.fillRect(QRectF(0, y, w, 1.5), QColor::fromRgbF(0, 0, 0, 0.18f));
    }
}

} // namespace knt
