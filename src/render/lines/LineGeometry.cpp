#include "render/lines/LineGeometry.h"

#include "render/eval/RectMath.h"

#include <algorithm>
#include <cmath>

namespace knt::lines {

namespace {

struct Box {
    double minX, minY, width, height;
    double maxX() const { return minX + width; }
    double maxY() const { return minY + height; }
    double midX() const { return minX + width * 0.5; }
    double midY() const { return minY + height * 0.5; }
};

// `r` with non-negative width and height, as a box.
Box standardBox(Rect r)
{
    const Rect s = standardized(r);
    return {s.x, s.y, s.width, s.height};
}

Point add(Point a, Point b)
{
    return {a.x + b.x, a.y + b.y};
}
Point sub(Point a, Point b)
{
    return {a.x - b.x, a.y - b.y};
}
Point mul(Point a, double k)
{
    return {a.x * k, a.y * k};
}

} // namespace

ArcGeometry arcGeometry(Rect rect, double bend, bool reversed, std::optional<double> sceneWidth)
{
    Box b = standardBox(rect);
    Point start{b.minX, b.midY()};
    Point end{b.maxX(), b.midY()};
    if (reversed)
        std::swap(start, end);
    double w = sceneWidth ? *sceneWidth : b.width;
    double k = 1.0 + std::clamp((w - 200.0) / 600.0, 0.0, 1.0);
    Point control{b.midX(), b.midY() + bend * (b.height / 2.0) * k};
    return {start, end, control};
}

double approximateArcLength(Rect rect, double bend)
{
    Box b = standardBox(rect);
    double leg = std::sqrt((b.width / 2) * (b.width / 2) + (bend * b.height / 2) * (bend * b.height / 2));
    return (b.width + 2.0 * leg) / 2.0;
}

std::vector<Point> arcSamples(const ArcGeometry& arc, int count)
{
    std::vector<Point> out;
    if (count < 2)
        count = 2;
    out.reserve(static_cast<std::size_t>(count));
    double n = static_cast<double>(count - 1);
    for (int i = 0; i < count; ++i) {
        double t = i / n, u = 1.0 - t;
        out.push_back(add(add(mul(arc.start, u * u), mul(arc.control, 2.0 * t * u)), mul(arc.end, t * t)));
    }
    return out;
}

std::vector<Point> waveSamples(Rect rect, double frequency, double amplitude, bool reversed)
{
    Box b = standardBox(rect);
    double cycles = 0.5;
    if (!std::isnan(frequency))
        cycles = std::max(std::round(2.0 * frequency) / 2.0, 0.5);
    int n = 512;
    double raw = cycles * 32.0;
    if (std::isfinite(raw) && raw < 512.0)
        n = std::clamp(static_cast<int>(raw), 48, 512);
    double a = (std::isfinite(amplitude) && amplitude >= 0) ? amplitude : 0.0;

    std::vector<Point> out;
    out.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        double u = static_cast<double>(i) / n;
        double x = b.minX + b.width * (reversed ? 1.0 - u : u);
        double angle = cycles * 2.0 * (u * -kPi);
        double y = b.midY() + (a * (b.height * 0.5)) * std::sin(angle);
        out.push_back({x, y});
    }
    return out;
}

double polylineLength(const std::vector<Point>& points)
{
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    return total;
}

std::optional<PolylineSample> polylineSample(const std::vector<Point>& points, double fraction)
{
    if (points.size() < 2)
        return std::nullopt;
    std::vector<double> lengths;
    lengths.reserve(points.size() - 1);
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        double len = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        lengths.push_back(len);
        total += len;
    }
    if (!(total > 0))
        return PolylineSample{points.front(), points.back()};

    double f = fraction >= 1.0 ? 1.0 : std::max(fraction, 0.0);
    if (std::isnan(fraction))
        f = 0.0;
    double target = f * total;
    double acc = 0;
    std::size_t k = 0;
    for (; k < lengths.size(); ++k) {
        if (k == lengths.size() - 1 || target <= acc + lengths[k])
            break;
        acc += lengths[k];
    }
    double t = lengths[k] > 0 ? (target - acc) / lengths[k] : 0.0;
    Point p = add(points[k], mul(sub(points[k + 1], points[k]), t));
    return PolylineSample{p, points[k + 1]};
}

PlainPath buildPath(const std::vector<Point>& pts, bool curved)
{
    PlainPath path;
    if (pts.empty())
        return path;
    path.moveTo(pts.front());
    if (!curved || pts.size() <= 2) {
        for (std::size_t i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        return path;
    }
    const std::size_t last = pts.size() - 1;
    for (std::size_t k = 0; k < last; ++k) {
        Point prev = k == 0 ? sub(mul(pts[0], 2.0), pts[1]) : pts[k - 1];
        Point next = k + 1 == last ? sub(mul(pts[last], 2.0), pts[last - 1]) : pts[k + 2];
        Point c1 = add(pts[k], mul(sub(pts[k + 1], prev), 1.0 / 6.0));
        Point c2 = sub(pts[k + 1], mul(sub(next, pts[k]), 1.0 / 6.0));
        path.cubicTo(c1, c2, pts[k + 1]);
    }
    return path;
}

std::vector<Point> trimEndsForArrows(std::vector<Point> pts, bool arrowStart, bool arrowEnd, double arrowSize,
                                     double strokeInset)
{
    if (pts.size() < 2)
        return pts;
    double t = arrowSize + strokeInset;
    auto pullBack = [t](Point& moving, Point toward) {
        Point d = sub(moving, toward);
        double len = std::hypot(d.x, d.y);
        if (!(len > 0.001))
            return;
        double by = std::min(0.95 * len, t);
        moving = sub(moving, mul(d, by / len));
    };
    if (arrowEnd)
        pullBack(pts[pts.size() - 1], pts[pts.size() - 2]);
    if (arrowStart)
        pullBack(pts[0], pts[1]);
    return pts;
}

PlainPath arrowheadPath(Point tip, Point from, double size, double strokeInset)
{
    Point d = sub(tip, from);
    double len = std::max(std::hypot(d.x, d.y), 0.0001);
    Point u = mul(d, 1.0 / len);
    Point apex = sub(tip, mul(u, strokeInset));
    Point base = sub(apex, mul(u, size));
    Point v = mul(Point{-u.y, u.x}, size * 0.55);
    PlainPath path;
    path.moveTo(apex);
    path.lineTo(add(base, v));
    path.lineTo(sub(base, v));
    path.close();
    return path;
}

PlainPath linePresetPath(LineShape shape, Rect rect, const LinePresetParams& params)
{
    Box b = standardBox(rect);
    PlainPath path;
    switch (shape) {
    case LineShape::freeform:
        break;
    case LineShape::square:
        path.moveTo({b.minX, b.minY});
        path.lineTo({b.maxX(), b.minY});
        path.lineTo({b.maxX(), b.maxY()});
        path.lineTo({b.minX, b.maxY()});
        path.close();
        break;
    case LineShape::circle: {
        // Four quarter arcs; κ puts the cubic's midpoint on the circle.
        constexpr double kappa = 0.5522847498307936;
        double rx = b.width / 2, ry = b.height / 2, cx = b.midX(), cy = b.midY();
        double kx = rx * kappa, ky = ry * kappa;
        path.moveTo({cx + rx, cy});
        path.cubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
        path.cubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
        path.cubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
        path.cubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
        path.close();
        break;
    }
    case LineShape::triangle:
        path.moveTo({b.midX(), b.minY});
        path.lineTo({b.maxX(), b.maxY()});
        path.lineTo({b.minX, b.maxY()});
        path.close();
        break;
    case LineShape::arc: {
        ArcGeometry arc = arcGeometry(rect, params.arcBend, params.arcReversed, params.sceneWidth);
        path.moveTo(arc.start);
        path.quadTo(arc.control, arc.end);
        break;
    }
    case LineShape::wave: {
        if (!std::isfinite(params.waveFrequency) || !std::isfinite(params.waveAmplitude))
            break;
        std::vector<Point> pts = waveSamples(rect, params.waveFrequency, params.waveAmplitude, params.waveReversed);
        path.moveTo(pts.front());
        for (std::size_t i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        break;
    }
    }
    return path;
}

PlainPath DiagonalHatchPattern::path(Rect rect) const
{
    Box b = standardBox(rect);
    PlainPath path;
    // An absurdly large area (or one not finite) gets no hatch rather than millions of lines.
    if (!std::isfinite(b.width) || !std::isfinite(b.height) || (b.width + 2 * b.height) / 12.0 > 1e6)
        return path;
    for (double d = -b.height; d < b.width + b.height; d += 12.0) {
        path.moveTo({b.minX + d, b.minY});
        path.lineTo({b.minX + d + b.height, b.maxY()});
    }
    return path;
}

} // namespace knt::lines
