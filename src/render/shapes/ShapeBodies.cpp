#include "render/shapes/ShapeBodies.h"

#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

constexpr double kVisibleAlpha = 0.001;

double nonNegative(double v)
{
    return v > 0 ? v : 0;
}

QRectF boxOf(const Layer& layer)
{
    return {0, 0, nonNegative(layer.size.width), nonNegative(layer.size.height)};
}

QRectF insetRect(const QRectF& r, double d)
{
    return r.adjusted(d, d, -d, -d);
}

// The part of a box the painter can draw. Qt's rasterizer draws nothing of a shape whose coordinates
// are astronomically large (a box 1e300 wide), so a box that reaches past ±kPixelReach device
// pixels is cut there: every output cuts at the same device reach, so the canvas and the movie draw
// the same geometry, and the cut edges lie 2^28 pixels away, past any picture.
QRectF reachableBox(const QPainter& p, const QRectF& box)
{
    const QTransform toDevice = p.deviceTransform();
    const QRectF limit(-double(kPixelReach), -double(kPixelReach), 2.0 * kPixelReach, 2.0 * kPixelReach);
    if (limit.contains(toDevice.mapRect(box))) // false for edges that are not finite
        return box;
    bool invertible = false;
    const QTransform back = toDevice.inverted(&invertible);
    return invertible ? box & back.mapRect(limit) : box;
}

bool hasArea(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0;
}

void fillPath(QPainter& p, const QPainterPath& path, const QColor& color)
{
    if (color.alpha() == 0 || path.isEmpty())
        return;
    p.fillPath(path, color);
}

// Inside stroke of a shape whose outer outline is `outer` and whose outline inset by the stroke
// width is `inner` (empty when the stroke covers the whole shape), with the fill inside.
void insideStroke(QPainter& p, const QPainterPath& outer, const QPainterPath& inner, const Layer& layer)
{
    const QColor stroke = qColor(layer.stroke);
    const QColor fill = qColor(layer.fill);
    const bool fillVisible = layer.fill.a > kVisibleAlpha;
    if (fillVisible && layer.fill.a >= 0.999) {
        // An opaque fill covers the stroke-coloured shape under it: no seam between ring and fill.
        fillPath(p, outer, stroke);
        fillPath(p, inner, fill);
        return;
    }
    fillPath(p, ringPath(outer, inner), stroke);
    if (fillVisible)
        fillPath(p, inner, fill);
}

} // namespace

void paintRectangleBody(QPainter& p, const Layer& layer)
{
    const QRectF box = reachableBox(p, boxOf(layer));
    const double r = nonNegative(layer.cornerRadius);
    const double w = layer.strokeWidth;
    const bool uniform = !layer.perSideStroke && w > 0;
    const QPainterPath outer = continuousRoundedRect(box, r);

    if (uniform && !layer.strokeOutside) {
        const QRectF in = insetRect(box, w);
        const QPainterPath inner = hasArea(in) ? continuousRoundedRect(in, std::max(r - w, 0.0)) : QPainterPath();
        insideStroke(p, outer, inner, layer);
    } else {
        fillPath(p, outer, qColor(layer.fill));
    }
    if (uniform && layer.strokeOutside) {
        const QPainterPath band = continuousRoundedRect(insetRect(box, -w), r + w);
        fillPath(p, ringPath(band, outer), qColor(layer.stroke));
    }
    if (layer.perSideStroke)
        paintPerSideStroke(p, layer, box);
}

std::optional<QRectF> opaqueInterior(const Layer& layer)
{
    if (layer.kind != LayerKind::rectangle || qColor(layer.fill).alpha() < 255)
        return std::nullopt;
    const QRectF box = boxOf(layer).normalized();
    double inset = continuousCornerReach(box, nonNegative(layer.cornerRadius));
    const double w = layer.strokeWidth;
    if (!layer.perSideStroke && w > 0 && !layer.strokeOutside && std::isfinite(w) && qColor(layer.stroke).alpha() < 255)
        inset += w;
    const QRectF core = box.adjusted(inset, inset, -inset, -inset);
    if (!(core.width() > 0) || !(core.height() > 0))
        return std::nullopt;
    return core;
}

void paintEllipseBody(QPainter& p, const Layer& layer)
{
    const QRectF box = boxOf(layer);
    const double w = layer.strokeWidth;
    QPainterPath outer;
    outer.addEllipse(box);
    if (w > 0 && !layer.strokeOutside) {
        const QRectF in = insetRect(box, w);
        QPainterPath inner;
        if (hasArea(in))
            inner.addEllipse(in);
        insideStroke(p, outer, inner, layer);
        return;
    }
    fillPath(p, outer, qColor(layer.fill));
    if (w > 0) {
        QPainterPath band;
        band.addEllipse(insetRect(box, -w));
        fillPath(p, ringPath(band, outer), qColor(layer.stroke));
    }
}

void paintPathBody(QPainter& p, const Layer& layer)
{
    QPainterPath path = pathFromCommands(layer.path);
    if (path.isEmpty())
        return;
    path.setFillRule(Qt::WindingFill);
    fillPath(p, path, qColor(layer.fill));
    const double w = layer.strokeWidth;
    if (!(w > 0) || layer.stroke.a <= 0)
        return;
    // A line twice the width centred on the outline, clipped to one side of it.
    p.save();
    if (layer.strokeOutside) {
        QPainterPath outside;
        outside.addRect(path.boundingRect().adjusted(-2 * w - 2, -2 * w - 2, 2 * w + 2, 2 * w + 2));
        outside.addPath(path);
        outside.setFillRule(Qt::OddEvenFill);
        p.setClipPath(outside, Qt::IntersectClip);
    } else {
        p.setClipPath(path, Qt::IntersectClip);
    }
    p.strokePath(path, shapePen(qColor(layer.stroke), 2 * w));
    p.restore();
}

void paintHotspotBody(QPainter& p, const Layer& layer)
{
    const QRectF box = boxOf(layer);
    p.fillRect(box, canvas_colors::yellow(0.28));
    strokeDashedRect(p, box, dashedPen(canvas_colors::yellow(0.85), 1, 4, 3));
}

void paintZoomBody(QPainter& p, const Layer& layer)
{
    const QRectF box = boxOf(layer);
    p.fillRect(box, canvas_colors::accent(0.1));
    strokeDashedRect(p, box, dashedPen(canvas_colors::accent(), 2, 10, 6));
}

void paintPerSideStroke(QPainter& p, const Layer& layer, const QRectF& box)
{
    const double t = nonNegative(layer.strokeWidthTop);
    const double r = nonNegative(layer.strokeWidthRight);
    const double b = nonNegative(layer.strokeWidthBottom);
    const double l = nonNegative(layer.strokeWidthLeft);
    const double c = layer.cornerRadius;
    QPainterPath band, hole;
    if (layer.strokeOutside) {
        band = continuousRoundedRect(box.adjusted(-l, -t, r, b), std::max((t + r + b + l) / 4 + c, 0.0));
        hole = continuousRoundedRect(box, nonNegative(c));
    } else {
        band = continuousRoundedRect(box, nonNegative(c));
        const QRectF in(box.left() + l, box.top() + t, std::max(box.width() - l - r, 0.0),
                        std::max(box.height() - t - b, 0.0));
        if (hasArea(in))
            hole = continuousRoundedRect(in, std::max(c - std::min(t, l), 0.0));
    }
    fillPath(p, ringPath(band, hole), qColor(layer.stroke));
}

void paintMediaStroke(QPainter& p, const Layer& layer, const QRectF& inRect)
{
    if (layer.perSideStroke) {
        paintPerSideStroke(p, layer, inRect);
        return;
    }
    const double w = layer.strokeWidth;
    if (!(w > 0))
        return;
    const double c = nonNegative(layer.cornerRadius);
    const QPainterPath shape = continuousRoundedRect(inRect, c);
    if (layer.strokeOutside) {
        fillPath(p, ringPath(continuousRoundedRect(insetRect(inRect, -w), c + w), shape), qColor(layer.stroke));
    } else {
        const QRectF in = insetRect(inRect, w);
        const QPainterPath inner = hasArea(in) ? continuousRoundedRect(in, std::max(c - w, 0.0)) : QPainterPath();
        fillPath(p, ringPath(shape, inner), qColor(layer.stroke));
    }
}

} // namespace knt
