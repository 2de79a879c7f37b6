#include "render/shapes/PaintUtil.h"

#include "render/shapes/DevicePixels.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace knt {

namespace {

double unit(double v)
{
    if (!(v > 0))
        return 0;
    return v > 1 ? 1 : v;
}

} // namespace

QColor qColor(const ColorRGBA& c)
{
    return QColor::fromRgbF(float(unit(c.r)), float(unit(c.g)), float(unit(c.b)), float(unit(c.a)));
}

QColor qColor(const ColorRGBA& c, double opacity)
{
    return QColor::fromRgbF(float(unit(c.r)), float(unit(c.g)), float(unit(c.b)), float(unit(c.a * opacity)));
}

namespace canvas_colors {
QColor accent(double opacity)
{
    return QColor::fromRgbF(0.0f, 0.478f, 1.0f, float(unit(opacity)));
}
QColor yellow(double opacity)
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f, float(unit(opacity)));
}
QColor purple(double opacity)
{
    return QColor::fromRgbF(0.686f, 0.322f, 0.871f, float(unit(opacity)));
}
QColor primary(double opacity)
{
    return QColor::fromRgbF(0.0f, 0.0f, 0.0f, float(unit(opacity)));
}
} // namespace canvas_colors

namespace {

// One corner of a continuous rounded rectangle, as offsets from the corner in multiples of the
// radius: `a` back along the incoming edge, `b` forward along the outgoing edge. The corner starts
// 1.52866 r before the corner on the incoming edge and ends as far along the outgoing one.
struct CornerStep {
    bool curve;
    std::array<double, 2> c1, c2, to;
};

constexpr double kExtent = 1.52866483;

constexpr std::array<CornerStep, 5> kCorner{{
    {true, {1.08849323, 0.0}, {0.86840689, 0.0}, {0.66993427, 0.06549600}},
    {false, {}, {}, {0.63149399, 0.07491100}},
    {true, {0.37282392, 0.16905899}, {0.16905899, 0.37282392}, {0.07491100, 0.63149399}},
    {false, {}, {}, {0.06549600, 0.66993427}},
    {true, {0.0, 0.86840689}, {0.0, 1.08849323}, {0.0, kExtent}},
}};

} // namespace

double continuousCornerReach(const QRectF& rect, double radius)
{
    const QRectF r = rect.normalized();
    const double half = std::min(r.width(), r.height()) * 0.5;
    if (!(half > 0))
        return 0;
    const double rad = std::isfinite(radius) ? std::clamp(radius, 0.0, half) : 0.0;
    return std::min(rad * kExtent, half);
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    const QRectF r = rect.normalized();
    const double w = r.width(), h = r.height();
    if (!(w > 0) || !(h > 0))
        return path;
    const double half = std::min(w, h) * 0.5;
    const double rad = std::isfinite(radius) ? std::clamp(radius, 0.0, half) : 0.0;
    if (rad <= 0) {
        path.addRect(r);
        return path;
    }
    if (rad * kExtent > half) {
        path.addRoundedRect(r, rad, rad);
        return path;
    }
    // Corners clockwise from the top-right; each given by its point, the incoming edge's direction
    // and the outgoing edge's direction.
    struct Corner {
        QPointF at;
        QPointF in;
        QPointF out;
    };
    const std::array<Corner, 4> corners{{
        {r.topRight(), {1, 0}, {0, 1}},
        {r.bottomRight(), {0, 1}, {-1, 0}},
        {r.bottomLeft(), {-1, 0}, {0, -1}},
        {r.topLeft(), {0, -1}, {1, 0}},
    }};
    auto pt = [&](const Corner& c, const std::array<double, 2>& ab) {
        return c.at - c.in * (ab[0] * rad) + c.out * (ab[1] * rad);
    };
    path.moveTo(r.left() + kExtent * rad, r.top());
    for (const Corner& c : corners) {
        path.lineTo(pt(c, {kExtent, 0.0}));
        for (const CornerStep& s : kCorner) {
            if (s.curve)
                path.cubicTo(pt(c, s.c1), pt(c, s.c2), pt(c, s.to));
            else
                path.lineTo(pt(c, s.to));
        }
    }
    path.closeSubpath();
    return path;
}

QPainterPath ringPath(const QPainterPath& outer, const QPainterPath& inner)
{
    QPainterPath path = outer;
    if (!inner.isEmpty())
        path.addPath(inner);
    path.setFillRule(Qt::OddEvenFill);
    return path;
}

QPainterPath pathFromCommands(const std::vector<PathCommand>& commands)
{
    QPainterPath path;
    bool hasPoint = false;
    for (const PathCommand& c : commands) {
        const QPointF to(c.point.x, c.point.y);
        switch (c.kind) {
        case PathCommand::Kind::moveTo:
            path.moveTo(to);
            hasPoint = true;
            break;
        case PathCommand::Kind::lineTo:
            if (hasPoint)
                path.lineTo(to);
            else
                path.moveTo(to);
            hasPoint = true;
            break;
        case PathCommand::Kind::curveTo:
            if (hasPoint)
                path.cubicTo(QPointF(c.c1.x, c.c1.y), QPointF(c.c2.x, c.c2.y), to);
            else
                path.moveTo(to);
            hasPoint = true;
            break;
        case PathCommand::Kind::close:
            if (hasPoint)
                path.closeSubpath();
            break;
        }
    }
    return path;
}

QPen shapePen(const QColor& color, double width)
{
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QPen dashedPen(const QColor& color, double width, double dash, double gap)
{
    QPen pen = shapePen(color, width);
    if (width > 0)
        pen.setDashPattern({dash / width, gap / width});
    return pen;
}

void strokeDashedRect(QPainter& painter, const QRectF& rect, const QPen& pen)
{
    constexpr double kMaxOutlinePixels = 4.0 * 1024 * 1024;
    // QPainter skips the dashes of segments outside its device and resumes the pattern at a phase
    // computed another way, so the outline is stroked into an image that holds all of it (whole
    // device pixels, the same coordinates shifted by whole pixels) and that is drawn in place.
    const QTransform toDevice = painter.deviceTransform();
    const double reach = std::max(pen.widthF(), 1.0) * std::sqrt(std::abs(toDevice.determinant())) + 2;
    const QRect pixels = alignedPixels(toDevice.mapRect(rect).adjusted(-reach, -reach, reach, reach));
    QImage outline;
    if (!pixels.isEmpty() && double(pixels.width()) * pixels.height() <= kMaxOutlinePixels)
        outline = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    if (outline.isNull()) {
        // Very large (a guide seen at a high zoom): stroked in place.
        painter.save();
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        painter.restore();
        return;
    }
    outline.fill(Qt::transparent);
    {
        QPainter q(&outline);
        q.setRenderHints(painter.renderHints());
        q.setTransform(toDevice * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
        q.setPen(pen);
        q.setBrush(Qt::NoBrush);
        q.drawRect(rect);
    }
    const QPaintDevice* device = painter.device();
    const double dpr = device ? device->devicePixelRatio() : 1.0;
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.drawImage(QPointF(pixels.topLeft()), outline);
    painter.restore();
}

QTransform qTransform(const Affine& m)
{
    return QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty);
}

QTransform layerTransform(const Transform& t, Size size)
{
    return qTransform(t.affine(size));
}

} // namespace knt
