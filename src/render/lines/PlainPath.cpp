#include "render/lines/PlainPath.h"

#include <algorithm>
#include <cmath>

namespace knt::lines {

namespace {

Point lerp(Point a, Point b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
double dist(Point a, Point b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

struct Cubic {
    Point p0, c1, c2, p3;
};

// The part of a cubic between parameters t0 ≤ t1 (de Casteljau, twice).
Cubic subCubic(const Cubic& c, double t0, double t1)
{
    auto splitFirst = [](const Cubic& k, double t) {
        Point a = lerp(k.p0, k.c1, t), b = lerp(k.c1, k.c2, t), d = lerp(k.c2, k.p3, t);
        Point ab = lerp(a, b, t), bd = lerp(b, d, t);
        return Cubic{k.p0, a, ab, lerp(ab, bd, t)};
    };
    auto splitSecond = [](const Cubic& k, double t) {
        Point a = lerp(k.p0, k.c1, t), b = lerp(k.c1, k.c2, t), d = lerp(k.c2, k.p3, t);
        Point ab = lerp(a, b, t), bd = lerp(b, d, t);
        return Cubic{lerp(ab, bd, t), bd, d, k.p3};
    };
    Cubic head = t1 < 1.0 ? splitFirst(c, t1) : c;
    if (t0 <= 0.0)
        return head;
    double u = t1 > 0.0 ? t0 / t1 : 0.0;
    return splitSecond(head, std::clamp(u, 0.0, 1.0));
}

// One drawn run of a path: a straight line (closing lines included) or a cubic, with its length
// and, for cubics, a table of cumulative lengths at evenly spaced parameters.
struct Run {
    bool cubic = false;
    Cubic c; // line: p0 and p3 only
    int subpath = 0;
    double start = 0; // distance from the path's start
    double length = 0;
    std::vector<double> table; // cubic: cumulative length at t = k / (table.size() - 1)

    Point pointAt(double t) const { return cubic ? cubicPoint(c.p0, c.c1, c.c2, c.p3, t) : lerp(c.p0, c.p3, t); }

    // The curve parameter at which the measured length from the start reaches d.
    double parameterAt(double d) const
    {
        if (!cubic || length <= 0)
            return length > 0 ? d / length : 0.0;
        if (d <= 0)
            return 0;
        if (d >= length)
            return 1;
        auto it = std::lower_bound(table.begin(), table.end(), d);
        auto k = static_cast<std::size_t>(it - table.begin());
        if (k == 0)
            return 0;
        double lo = table[k - 1], hi = table[k];
        double f = hi > lo ? (d - lo) / (hi - lo) : 0.0;
        double n = static_cast<double>(table.size() - 1);
        return (static_cast<double>(k - 1) + f) / n;
    }
};

std::vector<Run> runs(const PlainPath& path)
{
    std::vector<Run> out;
    Point current{}, subStart{};
    int subpath = -1;
    bool open = false;
    double acc = 0;
    for (const PathSegment& s : path.segments) {
        switch (s.kind) {
        case PathSegment::Kind::move:
            current = subStart = s.to;
            ++subpath;
            open = true;
            break;
        case PathSegment::Kind::line:
        case PathSegment::Kind::close: {
            if (!open) { // a segment without a move starts at the current point
                ++subpath;
                subStart = current;
                open = true;
            }
            Point to = s.kind == PathSegment::Kind::line ? s.to : subStart;
            Run p;
            p.c = {current, current, to, to};
            p.subpath = subpath;
            p.start = acc;
            p.length = dist(current, to);
            acc += p.length;
            out.push_back(std::move(p));
            current = to;
            if (s.kind == PathSegment::Kind::close)
                open = false;
            break;
        }
        case PathSegment::Kind::cubic: {
            if (!open) {
                ++subpath;
                subStart = current;
                open = true;
            }
            Run p;
            p.cubic = true;
            p.c = {current, s.c1, s.c2, s.to};
            p.subpath = subpath;
            p.start = acc;
            double polygon = dist(current, s.c1) + dist(s.c1, s.c2) + dist(s.c2, s.to);
            int n = 16;
            if (std::isfinite(polygon))
                n = static_cast<int>(std::clamp(std::ceil(polygon), 16.0, 1024.0));
            p.table.resize(static_cast<std::size_t>(n) + 1);
            Point prev = current;
            double len = 0;
            p.table[0] = 0;
            for (int k = 1; k <= n; ++k) {
                Point q = p.pointAt(static_cast<double>(k) / n);
                len += dist(prev, q);
                p.table[static_cast<std::size_t>(k)] = len;
                prev = q;
            }
            p.length = len;
            acc += len;
            out.push_back(std::move(p));
            current = s.to;
            break;
        }
        }
    }
    return out;
}

} // namespace

void PlainPath::quadTo(Point control, Point to)
{
    Point from = currentPoint();
    Point c1{from.x + 2.0 / 3.0 * (control.x - from.x), from.y + 2.0 / 3.0 * (control.y - from.y)};
    Point c2{to.x + 2.0 / 3.0 * (control.x - to.x), to.y + 2.0 / 3.0 * (control.y - to.y)};
    cubicTo(c1, c2, to);
}

void PlainPath::append(const PlainPath& other)
{
    segments.insert(segments.end(), other.segments.begin(), other.segments.end());
}

Point PlainPath::currentPoint() const
{
    Point current{}, subStart{};
    for (const PathSegment& s : segments) {
        if (s.kind == PathSegment::Kind::close) {
            current = subStart;
            continue;
        }
        if (s.kind == PathSegment::Kind::move)
            subStart = s.to;
        current = s.to;
    }
    return current;
}

Point cubicPoint(Point p0, Point c1, Point c2, Point p3, double t)
{
    double u = 1.0 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

double pathLength(const PlainPath& path)
{
    double total = 0;
    for (const Run& p : runs(path))
        total += p.length;
    return total;
}

PlainPath trimmedPath(const PlainPath& path, double from, double to)
{
    PlainPath out;
    if (std::isnan(from) || std::isnan(to))
        return out;
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    if (from >= to)
        return out;
    if (from <= 0.0 && to >= 1.0)
        return path;

    std::vector<Run> all = runs(path);
    double total = 0;
    for (const Run& p : all)
        total += p.length;
    if (!std::isfinite(total))
        return out;
    if (total <= 0.0)
        return path; // every point coincides: the part is the whole (a dot under round caps)

    double a = from * total, b = to * total;
    int lastEmitted = -2;
    bool lastReachedEnd = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Run& p = all[i];
        double s = p.start, e = p.start + p.length;
        double lo = std::max(s, a), hi = std::min(e, b);
        if (lo > hi || (p.length > 0 && lo == hi))
            continue;
        double t0 = p.parameterAt(lo - s), t1 = p.parameterAt(hi - s);
        if (p.length <= 0) {
            t0 = 0;
            t1 = 1;
        }
        bool continues = lastEmitted == static_cast<int>(i) - 1 && lastReachedEnd && i > 0 &&
            all[i - 1].subpath == p.subpath && t0 <= 0.0;
        if (!continues)
            out.moveTo(p.pointAt(t0));
        if (p.cubic) {
            Cubic k = subCubic(p.c, t0, t1);
            out.cubicTo(k.c1, k.c2, k.p3);
        } else {
            out.lineTo(p.pointAt(t1));
        }
        lastEmitted = static_cast<int>(i);
        lastReachedEnd = t1 >= 1.0;
    }
    return out;
}

} // namespace knt::lines
