#include "render/paint/GradientField.h"

#include "render/eval/Shades.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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
        const double a = (1 - 0.45 * q + 0.45 * q * (0.5 + 0.5 * std::sin(2 * kPi * (0.135 * t + 0.7 * phi)))) * 0.495;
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

// Grid levels `src` (a point every Step pixels, one past the end) widened to `width` pixels.
template <int Step>
void widenRow(const float* src, int width, float* dst)
{
    const int spans = width / Step;
    for (int i = 0; i < spans; ++i) {
        const float a = src[i], d = src[i + 1] - src[i];
        for (int k = 0; k < Step; ++k)
            dst[i * Step + k] = a + d * (float(k) / Step);
    }
    for (int x = spans * Step; x < width; ++x)
        dst[x] = src[spans] + (src[spans + 1] - src[spans]) * (float(x - spans * Step) / Step);
}

// One row of `width` opaque pixels from two widened rows (three planes `stride` levels apart each)
// mixed at `fy`.
__attribute__((target_clones("avx2", "default"))) void mixRows(const float* above, const float* below, float fy,
                                                               int width, int stride, quint32* out)
{
    const float* ar = above;
    const float* ag = above + stride;
    const float* ab = above + 2 * stride;
    const float* br = below;
    const float* bg = below + stride;
    const float* bb = below + 2 * stride;
    for (int x = 0; x < width; ++x) {
        const float r = std::min(std::max(ar[x] + (br[x] - ar[x]) * fy + 0.5f, 0.0f), 255.0f);
        const float g = std::min(std::max(ag[x] + (bg[x] - ag[x]) * fy + 0.5f, 0.0f), 255.0f);
        const float b = std::min(std::max(ab[x] + (bb[x] - ab[x]) * fy + 0.5f, 0.0f), 255.0f);
        out[x] = 0xff000000u | (quint32(int(r)) << 16) | (quint32(int(g)) << 8) | quint32(int(b));
    }
}

// Adds one blob's cone to a row of `count` grid points (box units `us` across, the squared vertical
// distance `dv2` from the centre): its colour `lit` times max(1 - distance / radius, 0).
__attribute__((target_clones("avx2", "default"), optimize("no-math-errno"))) void
addCone(const float* us, int count, float cx, float dv2, float invR, const float lit[3], float* r, float* g, float* b)
{
    const float lr = lit[0], lg = lit[1], lb = lit[2];
    for (int i = 0; i < count; ++i) {
        const float du = us[i] - cx;
        const float a = std::max(1.0f - std::sqrt(du * du + dv2) * invR, 0.0f);
        r[i] += lr * a;
        g[i] += lg * a;
        b[i] += lb * a;
    }
}

// The field is smooth (a clamped ramp plus three wide cones), so for an opaque field drawn
// axis-aligned it is sampled on a coarse grid of device pixels and filled in between bilinearly over
// the pixels it covers whole: the same picture, within a level of eight-bit colour, at a small
// fraction of the cost of rasterising four full-size gradients. The pixels it covers in part (a box
// whose edges fall between pixels) are drawn exactly. Returns false where that does not apply (turned
// boxes, translucency, other composition modes); the caller then draws it exactly.
bool paintOpaqueFieldOnGrid(QPainter& p, const Layer& layer, const GradientFieldGeometry& g, const QRectF& hidden)
{
    const QTransform m = p.deviceTransform();
    if (m.type() > QTransform::TxScale || p.opacity() < 0.999 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || !p.device())
        return false;
    const QRectF devRect = m.mapRect(QRectF(0, 0, g.width, g.height));
    auto finite = [](double v) { return std::isfinite(v) && std::abs(v) < 1e9; };
    if (!finite(devRect.left()) || !finite(devRect.top()) || !finite(devRect.right()) || !finite(devRect.bottom()))
        return false;
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1.0 / 64; };
    // The whole pixels inside the box: an edge on a pixel boundary as it is, else inwards.
    auto inward = [&](double v, bool low) { return whole(v) ? pixelRound(v) : (low ? pixelCeil(v) : pixelFloor(v)); };
    const bool partly =
        !whole(devRect.left()) || !whole(devRect.top()) || !whole(devRect.right()) || !whole(devRect.bottom());
    const double sx = m.m11(), sy = m.m22();
    double smallestRadius = 1e30;
    for (const GradientBlob& b : g.blobs)
        if (b.r > 0)
            smallestRadius = std::min(smallestRadius, b.r * std::min(std::abs(sx), std::abs(sy)));
    // Grid spacing: at most 1/128 of the smallest blob radius, so that the cones' peaks stay within
    // about a level of colour.
    int step = 1;
    while (step < 8 && 2 * step * 128 <= smallestRadius)
        step *= 2;

    const double dpr = p.device()->devicePixelRatio();
    QRect box(inward(devRect.left(), true), inward(devRect.top(), true), 0, 0);
    box.setRight(inward(devRect.right(), false) - 1);
    box.setBottom(inward(devRect.bottom(), false) - 1);
    QRect reach(0, 0, pixelRound(p.device()->width() * dpr), pixelRound(p.device()->height() * dpr));
    if (p.hasClipping())
        reach &= alignedPixels(m.mapRect(p.clipBoundingRect()));
    if (box.isEmpty())
        return false;
    if (partly) {
        // The pixels around the whole ones, drawn exactly (each strip under a clip of its own).
        const QRect outer = alignedPixels(devRect) & reach;
        const QRect strips[4] = {
            QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), box.top() - 1)),
            QRect(QPoint(outer.left(), box.bottom() + 1), QPoint(outer.right(), outer.bottom())),
            QRect(QPoint(outer.left(), box.top()), QPoint(box.left() - 1, box.bottom())),
            QRect(QPoint(box.right() + 1, box.top()), QPoint(outer.right(), box.bottom())),
        };
        const QTransform world = p.worldTransform();
        for (const QRect& strip : strips) {
            const QRect part = strip & outer;
            if (part.isEmpty())
                continue;
            p.save();
            p.resetTransform();
            p.setClipRect(QRectF(part.left() / dpr, part.top() / dpr, part.width() / dpr, part.height() / dpr),
                          Qt::IntersectClip);
            p.setWorldTransform(world);
            drawField(p, layer, g);
            p.restore();
        }
    }
    QRect pixels = box & reach;
    if (pixels.isEmpty())
        return true;
    // Whole pixels under the hidden rectangle are left as they are.
    QRect hole;
    if (hidden.isValid())
        hole = wholePixelsInside(hidden) & pixels;

    // Everything in box units: the base ramp's ends, and per blob its centre, radius and colour.
    const double dx = std::cos(g.theta) / 2, dy = std::sin(g.theta) / 2;
    const double ax = g.width * (0.5 - dx), ay = g.height * (0.5 - dy);
    const double ex = g.width * 2 * dx, ey = g.height * 2 * dy;
    const double elen2 = std::max(ex * ex + ey * ey, 1e-12);
    const ColorRGBA from = layer.fill, to = layer.stroke;

    // Colour levels (0-255, unclamped: the blobs add up before the result saturates) on the grid,
    // one plane per channel. The grid has a point every `step` pixels from the box's top left, however
    // much of the box is painted: every part of the field painted alone comes out as in the whole.
    const int gridLeft = box.left() + (pixels.left() - box.left()) / step * step;
    const int gridTop = box.top() + (pixels.top() - box.top()) / step * step;
    const int lead = pixels.left() - gridLeft;
    const int nx = (pixels.right() - gridLeft) / step + 2;
    const int ny = (pixels.bottom() - gridTop) / step + 2;
    const std::size_t cells = std::size_t(nx) * std::size_t(ny);
    // (Every level is written before it is read: no need to clear them first.)
    const std::unique_ptr<float[]> grid(new float[cells * 3]);
    float* const planes[3] = {grid.get(), grid.get() + cells, grid.get() + 2 * cells};
    std::vector<float> us(std::size_t(nx), 0);
    for (int i = 0; i < nx; ++i)
        us[std::size_t(i)] = float((gridLeft + i * step + 0.5 - m.dx()) / sx);
    const float rampX = float(ex / elen2);
    const float base[3] = {float(from.r * 255), float(from.g * 255), float(from.b * 255)};
    const float rise[3] = {float((to.r - from.r) * 255), float((to.g - from.g) * 255), float((to.b - from.b) * 255)};
    // Grid columns (exclusive) that no pixel left or right of the hole reads, for grid rows that only
    // rows beside the hole read (a pixel reads the grid points on either side of it).
    const int skipFrom = hole.isEmpty() ? nx : std::clamp((hole.left() - 1 - gridLeft) / step + 2, 0, nx);
    const int skipTo = hole.isEmpty() ? nx : std::min(nx, (hole.right() + 1 - gridLeft) / step);
    auto rowBesideHole = [&](int j) {
        const int first = std::max(gridTop + (j - 1) * step, pixels.top());
        const int last = std::min(gridTop + (j + 1) * step - 1, pixels.bottom());
        return !hole.isEmpty() && first >= hole.top() && last <= hole.bottom();
    };
    for (int j = 0; j < ny; ++j) {
        const double v = (gridTop + j * step + 0.5 - m.dy()) / sy;
        const std::size_t at = std::size_t(j) * std::size_t(nx);
        float* const r = planes[0] + at;
        float* const gr = planes[1] + at;
        float* const b = planes[2] + at;
        const float rampV = float((v - ay) * ey / elen2) - float(ax) * rampX;
        for (int i = 0; i < nx; ++i) {
            const float t = std::min(std::max(us[std::size_t(i)] * rampX + rampV, 0.0f), 1.0f);
            r[i] = base[0] + rise[0] * t;
            gr[i] = base[1] + rise[1] * t;
            b[i] = base[2] + rise[2] * t;
        }
        for (const GradientBlob& blob : g.blobs) {
            if (!(blob.r > 0))
                continue;
            const float dv2 = float((v - blob.y) * (v - blob.y));
            if (dv2 >= float(blob.r * blob.r))
                continue;
            const float lit[3] = {float(blob.color.r * blob.peakAlpha * 255),
                                  float(blob.color.g * blob.peakAlpha * 255),
                                  float(blob.color.b * blob.peakAlpha * 255)};
            if (skipFrom < skipTo && rowBesideHole(j)) {
                addCone(us.data(), skipFrom, float(blob.x), dv2, float(1 / blob.r), lit, r, gr, b);
                addCone(us.data() + skipTo, nx - skipTo, float(blob.x), dv2, float(1 / blob.r), lit, r + skipTo,
                        gr + skipTo, b + skipTo);
            } else {
                addCone(us.data(), nx, float(blob.x), dv2, float(1 / blob.r), lit, r, gr, b);
            }
        }
    }

    // Grid rows are widened to whole rows of pixels once each (from the grid's first column); a pixel
    // row mixes the two around it.
    const int width = pixels.width();
    const int wideWidth = lead + width;
    const float inv = 1.0f / float(step);
    const std::unique_ptr<float[]> wideLevels(new float[std::size_t(wideWidth) * 6]);
    float* const wide = wideLevels.get();
    auto widen = [&](int j, float* to) {
        for (int k = 0; k < 3; ++k) {
            const float* src = planes[k] + std::size_t(j) * std::size_t(nx);
            float* dst = to + std::size_t(k) * std::size_t(wideWidth);
            switch (step) {
            case 1:
                widenRow<1>(src, wideWidth, dst);
                break;
            case 2:
                widenRow<2>(src, wideWidth, dst);
                break;
            case 4:
                widenRow<4>(src, wideWidth, dst);
                break;
            default:
                widenRow<8>(src, wideWidth, dst);
                break;
            }
        }
    };
    float* above = wide;
    float* below = wide + std::size_t(wideWidth) * 3;
    int widened = -1;
    // Straight into an unshared image being painted on (no clip: every pixel of the box is
    // replaced); else through an image of its own drawn in place.
    QImage* target = nullptr;
    if (p.device()->devType() == QInternal::Image && !p.hasClipping()) {
        auto* image = static_cast<QImage*>(p.device());
        if (image->isDetached() &&
            (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32 ||
             image->format() == QImage::Format_ARGB32))
            target = image;
    }
    QImage img;
    if (!target)
        img = QImage(pixels.size(), QImage::Format_RGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        const int fromGrid = pixels.top() + y - gridTop;
        const int j = fromGrid / step;
        if (j != widened) {
            if (j == widened + 1 && widened >= 0) {
                std::swap(above, below);
                widen(j + 1, below);
            } else {
                widen(j, above);
                widen(j + 1, below);
            }
            widened = j;
        }
        // (The painter's own image is written through its bits as they are: no detach.)
        auto* out = target
            ? reinterpret_cast<quint32*>(const_cast<uchar*>(target->constScanLine(pixels.top() + y))) + pixels.left()
            : reinterpret_cast<quint32*>(img.scanLine(y));
        const float fy = float(fromGrid % step) * inv;
        const int row = pixels.top() + y;
        if (row >= hole.top() && row <= hole.bottom() && !hole.isEmpty()) {
            const int leftWidth = hole.left() - pixels.left();
            const int rightFrom = hole.right() + 1 - pixels.left();
            mixRows(above + lead, below + lead, fy, leftWidth, wideWidth, out);
            mixRows(above + lead + rightFrom, below + lead + rightFrom, fy, width - rightFrom, wideWidth,
                    out + rightFrom);
        } else {
            mixRows(above + lead, below + lead, fy, width, wideWidth, out);
        }
    }

    if (target)
        return true;
    p.save();
    p.resetTransform();
    img.setDevicePixelRatio(dpr);
    // Around the hole, whose pixels of the image were never written.
    const QRect parts[4] = {
        hole.isEmpty() ? pixels : QRect(QPoint(pixels.left(), pixels.top()), QPoint(pixels.right(), hole.top() - 1)),
        QRect(QPoint(pixels.left(), hole.bottom() + 1), QPoint(pixels.right(), pixels.bottom())),
        QRect(QPoint(pixels.left(), hole.top()), QPoint(hole.left() - 1, hole.bottom())),
        QRect(QPoint(hole.right() + 1, hole.top()), QPoint(pixels.right(), hole.bottom())),
    };
    for (int i = 0; i < (hole.isEmpty() ? 1 : 4); ++i) {
        const QRect part = parts[i] & pixels;
        if (part.isEmpty())
            continue;
        p.drawImage(QPointF(part.left() / dpr, part.top() / dpr), img, QRectF(part.translated(-pixels.topLeft())));
    }
    p.restore();
    return true;
}

} // namespace

bool gradientFieldIsOpaque(const Layer& layer)
{
    return layer.fill.a >= 0.999 && layer.stroke.a >= 0.999;
}

void paintGradientField(QPainter& p, const Layer& layer, double time, double minExtent, const QRectF& hidden)
{
    const GradientFieldGeometry g = gradientFieldGeometry(layer, time, minExtent);
    if (gradientFieldIsOpaque(layer)) {
        // The opaque base hides everything behind it, so the blobs may add straight onto the target.
        if (!paintOpaqueFieldOnGrid(p, layer, g, hidden))
            drawField(p, layer, g);
        return;
    }
    // A translucent base: compose the field on its own so that the blobs light only the gradient.
    const QTransform device = p.deviceTransform();
    const QRectF devRect = device.mapRect(QRectF(0, 0, g.width, g.height));
    QRect pixels = alignedPixels(devRect);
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
