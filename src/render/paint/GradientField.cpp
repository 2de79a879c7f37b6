#include "render/paint/GradientField.h"

#include "render/eval/Shades.h"
#include "render/paint/PaintUtil.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace knt {

GradientFieldGeometry gradientFieldGeometry(const Layer& layer, double t, double minExtent)
{
    GradientFieldGeometry g;
    const double minSide = minExtent > 0 && std::isfinite(minExtent) ? minExtent : 1;
    g.width = std::max(layer.size.width, minSide);
    g.height = std::max(layer.size.height, minSide);
    if (!std::isfinite(g.width))
        g.width = minSide;
    if (!std::isfinite(g.height))
        g.height = minSide;
    const double v = layer.gradientWarpSpeed > 0 ? layer.gradientWarpSpeed : 0;
    const double q = std::isfinite(layer.gradientPulseAmount) ? std::clamp(layer.gradientPulseAmount, 0.0, 1.0) : 0;
    const double p = v * 0.05 * t;
    const double R = std::min(g.width, g.height) * 0.55;
    g.theta = p * kPi / 2;
    for (int i = 0; i < 3; ++i) {
        const double phi = i * 2.0943951023931953;
        GradientBlob& b = g.blobs[std::size_t(i)];
        b.x = g.width * (0.5 + 0.32 * std::sin(kPi * (0.85 * p + phi)));
        b.y = g.height * (0.5 + 0.32 * std::cos(kPi * (1.07 * p + 1.3 * phi)));
        b.r = R * (1 + 0.2 * q * std::sin(2 * kPi * (0.18 * t + phi)));
        const double m = 0.5 + 0.5 * std::sin(2 * kPi * (0.5 * p + 0.5 * phi));
        b.color = blend(layer.fill, layer.stroke, m);
        const double a =
            (1 - 0.45 * q + 0.45 * q * (0.5 + 0.5 * std::sin(2 * kPi * (0.135 * t + 0.7 * phi)))) * 0.495;
        b.peakAlpha = std::clamp(a, 0.05, 0.675);
    }
    return g;
}

namespace {

void drawField(QPainter& p, const Layer& layer, const GradientFieldGeometry& g)
{
    const QRectF box(0, 0, g.width, g.height);
    const double dx = std::cos(g.theta) / 2, dy = std::sin(g.theta) / 2;
    QLinearGradient base(QPointF(g.width * (0.5 - dx), g.height * (0.5 - dy)),
                         QPointF(g.width * (0.5 + dx), g.height * (0.5 + dy)));
    base.setColorAt(0, qColor(layer.fill));
    base.setColorAt(1, qColor(layer.stroke));
    base.setSpread(QGradient::PadSpread);
    p.fillRect(box, base);

    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    for (const GradientBlob& b : g.blobs) {
        if (!(b.r > 0))
            continue;
        QRadialGradient radial(QPointF(b.x, b.y), b.r);
        radial.setColorAt(0, qColor(b.color, b.peakAlpha));
        QColor rim = qColor(b.color);
        rim.setAlphaF(0);
        radial.setColorAt(1, rim);
        p.setBrush(radial);
        p.drawEllipse(QPointF(b.x, b.y), b.r, b.r);
    }
    p.restore();
}

} // namespace

void paintGradientField(QPainter& p, const Layer& layer, double time, double minExtent)
{
    const GradientFieldGeometry g = gradientFieldGeometry(layer, time, minExtent);
    if (layer.fill.a >= 0.999 && layer.stroke.a >= 0.999) {
        // The opaque base hides everything behind it, so the blobs may add straight onto the target.
        drawField(p, layer, g);
        return;
    }
    // A translucent base: compose the field on its own so that the blobs light only the gradient.
    const QTransform device = p.deviceTransform();
    const QRectF devRect = device.mapRect(QRectF(0, 0, g.width, g.height));
    QRect pixels = devRect.toAlignedRect();
    const QRect deviceArea(0, 0, p.device()->width() * p.device()->devicePixelRatio(),
                           p.device()->height() * p.device()->devicePixelRatio());
    pixels &= deviceArea.adjusted(-1, -1, 1, 1);
    if (pixels.isEmpty())
        return;
    QImage img(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter q(&img);
        q.setRenderHints(p.renderHints());
        q.setTransform(device * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
        drawField(q, layer, g);
    }
    p.save();
    p.resetTransform();
    const double dpr = p.device()->devicePixelRatio();
    img.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(pixels.left() / dpr, pixels.top() / dpr), img);
    p.restore();
}

} // namespace knt
