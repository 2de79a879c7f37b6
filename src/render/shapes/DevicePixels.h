#pragma once

// Whole device pixels from document values. A layer may be 3e9 units wide or scaled by 1e12, and
// an int holds neither: every conversion of a painter coordinate to a pixel goes through these,
// which clamp first. Coordinates stay within ±kPixelReach, far past any picture, so that an edge
// one pixel further or the width between two edges still fits in an int.

#include <QRect>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace knt {

inline constexpr int kPixelReach = 1 << 28;

// `v` clamped to ±kPixelReach and made an int (not a number gives 0).
inline int clampedPixel(double v)
{
    if (std::isnan(v))
        return 0;
    return int(std::clamp(v, -double(kPixelReach), double(kPixelReach)));
}

inline int pixelFloor(double v)
{
    return clampedPixel(std::floor(v));
}

inline int pixelCeil(double v)
{
    return clampedPixel(std::ceil(v));
}

inline int pixelRound(double v)
{
    return clampedPixel(std::round(v));
}

// The whole pixels that `r` touches: QRectF::toAlignedRect, with every edge clamped.
inline QRect alignedPixels(const QRectF& r)
{
    const int l = pixelFloor(r.x()), t = pixelFloor(r.y());
    const int rt = pixelCeil(r.x() + r.width()), b = pixelCeil(r.y() + r.height());
    return QRect(l, t, rt - l, b - t);
}

// The whole pixels inside `r` (edges rounded inwards); empty when none is.
inline QRect wholePixelsInside(const QRectF& r)
{
    if (!(r.width() > 0) || !(r.height() > 0))
        return {};
    const int l = pixelCeil(r.left()), t = pixelCeil(r.top());
    const int rt = pixelFloor(r.left() + r.width()), b = pixelFloor(r.top() + r.height());
    if (rt <= l || b <= t)
        return {};
    return QRect(QPoint(l, t), QPoint(rt - 1, b - 1));
}

} // namespace knt
