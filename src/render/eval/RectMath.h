#pragma once

// Small rectangle helpers with CoreGraphics' conventions. A "null" rectangle (nothing at all) is
// std::nullopt; a rectangle of zero size is not null.

#include "model/Geometry.h"

#include <algorithm>
#include <optional>

namespace knt {

using NullableRect = std::optional<Rect>;

// The same rectangle with non-negative width and height.
inline Rect standardized(Rect r)
{
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

inline double minX(const Rect& r)
{
    return std::min(r.x, r.x + r.width);
}
inline double maxX(const Rect& r)
{
    return std::max(r.x, r.x + r.width);
}
inline double minY(const Rect& r)
{
    return std::min(r.y, r.y + r.height);
}
inline double maxY(const Rect& r)
{
    return std::max(r.y, r.y + r.height);
}
inline double midX(const Rect& r)
{
    return r.x + r.width / 2;
}
inline double midY(const Rect& r)
{
    return r.y + r.height / 2;
}

// Union of two rectangles; a null side gives the other (standardized).
inline NullableRect unite(const NullableRect& a, const NullableRect& b)
{
    if (!a)
        return b ? NullableRect(standardized(*b)) : std::nullopt;
    if (!b)
        return standardized(*a);
    const double x0 = std::min(minX(*a), minX(*b));
    const double y0 = std::min(minY(*a), minY(*b));
    const double x1 = std::max(maxX(*a), maxX(*b));
    const double y1 = std::max(maxY(*a), maxY(*b));
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// Whether two rectangles share at least one point (touching edges count, as with
// CGRectIntersectsRect, whose intersection of edge-adjacent rectangles is an empty, non-null
// rectangle). Rectangles with a non-finite coordinate never intersect.
inline bool intersects(const Rect& a, const Rect& b)
{
    const double x0 = std::max(minX(a), minX(b));
    const double x1 = std::min(maxX(a), maxX(b));
    const double y0 = std::max(minY(a), minY(b));
    const double y1 = std::min(maxY(a), maxY(b));
    return x0 <= x1 && y0 <= y1;
}

inline Rect offsetBy(Rect r, double dx, double dy)
{
    r.x += dx;
    r.y += dy;
    return r;
}

} // namespace knt
