#pragma once

// A path as a plain list of segments: the form in which the shared line geometry hands out its
// outlines, free of any drawing library. The painters convert it (toQPainterPath), the GPU export
// can tessellate it, and tests can compare it point by point. No Qt here.

#include "model/Geometry.h"

#include <vector>

namespace knt::lines {

struct PathSegment {
    enum class Kind { move, line, cubic, close };

    Kind kind = Kind::move;
    Point to; // move, line, cubic: the end point; close: unused
    Point c1; // cubic only
    Point c2; // cubic only

    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

struct PlainPath {
    std::vector<PathSegment> segments;

    void moveTo(Point p) { segments.push_back({PathSegment::Kind::move, p, {}, {}}); }
    void lineTo(Point p) { segments.push_back({PathSegment::Kind::line, p, {}, {}}); }
    void cubicTo(Point c1, Point c2, Point to) { segments.push_back({PathSegment::Kind::cubic, to, c1, c2}); }
    // A quadratic curve from the current point, stored as the equivalent cubic (exact degree elevation).
    void quadTo(Point control, Point to);
    void close() { segments.push_back({PathSegment::Kind::close, {}, {}, {}}); }
    // Appends another path's segments.
    void append(const PlainPath& other);

    bool empty() const { return segments.empty(); }
    // The point the path would continue from (the last end point, or the subpath start after a
    // close); (0, 0) for an empty path.
    Point currentPoint() const;

    friend bool operator==(const PlainPath&, const PlainPath&) = default;
};

// Total length of every drawn segment, closing segments included (a close counts as a straight line
// back to its subpath's start). Curves are measured by fine subdivision.
double pathLength(const PlainPath& path);

// The part of `path` between the fractions `from` and `to` of its whole length (closing segments
// included). Fractions are clamped to 0…1; from ≥ to gives an empty path; 0…1 gives the path itself.
// Curves stay curves: a cut cubic is split exactly at the parameter found by its measured length.
// Every connected stretch starts with a move.
PlainPath trimmedPath(const PlainPath& path, double from, double to);

// The point at a parameter t of a cubic Bézier curve.
Point cubicPoint(Point p0, Point c1, Point c2, Point p3, double t);

} // namespace knt::lines
