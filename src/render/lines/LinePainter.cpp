#include "render/lines/LinePainter.h"

#include "render/lines/LineBody.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace knt::lines {

QPainterPath toQPainterPath(const PlainPath& path)
{
    QPainterPath out;
    for (const PathSegment& s : path.segments) {
        switch (s.kind) {
        case PathSegment::Kind::move:
            out.moveTo(s.to.x, s.to.y);
            break;
        case PathSegment::Kind::line:
            out.lineTo(s.to.x, s.to.y);
            break;
        case PathSegment::Kind::cubic:
            out.cubicTo(s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.to.x, s.to.y);
            break;
        case PathSegment::Kind::close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

QColor toQColor(const ColorRGBA& c)
{
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(c.r)), static_cast<float>(unit(c.g)), static_cast<float>(unit(c.b)),
                            static_cast<float>(unit(c.a)));
}

} // namespace knt::lines

namespace knt {

void paintLineBody(QPainter& painter, const Layer& layer, const BodyContext& context)
{
    const lines::LineBodyPlan plan = lines::planLineBody(layer, context.viewScale);
    if (plan.empty())
        return;
    const QColor color = lines::toQColor(plan.color);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(color, plan.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    if (!plan.stroke.empty()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen);
        painter.drawPath(lines::toQPainterPath(plan.stroke));
    }
    pen.setWidthF(plan.arrowOutlineWidth);
    for (const auto* head : {&plan.startHead, &plan.endHead}) {
        if (!*head)
            continue;
        QPainterPath path = lines::toQPainterPath(**head);
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path, color);
        painter.strokePath(path, pen);
    }
    painter.restore();
}

} // namespace knt
