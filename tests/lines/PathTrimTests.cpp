/*
 * Checks trimmedPath, which keeps the part of a path between two fractions of its measured length.
 * It is tried on a straight polyline, Catmull-Rom curves and a closed square, and a quadratic arc
 * stored as a cubic is compared with sampled arc points. Lengths come from pathLength. The two
 * helpers read a path's first and current point, so cut positions can be compared directly.
 */
#include "render/lines/LineGeometry.h"
#include "render/lines/PlainPath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::lines;

namespace {

// A path ends at its current point after the last segment.
Point endOf(const PlainPath& p)
{
    return p.currentPoint();
}

// Reads the first segment's target. An empty path gives a default Point, so the comparison still
// runs.
Point startOf(const PlainPath& p)
{
    return p.segments.empty() ? Point{} : p.segments.front().to;
}

} // namespace

TEST(PathTrim, StraightPolylineAcrossVertices)
{
    PlainPath elbow = buildPath({{0, 0}, {100, 0}, {100, 100}}, false);
    EXPECT_DOUBLE_EQ(pathLength(elbow), 200);

    // The elbow is 200 long, so fractions 0.25 and 0.75 are 50 and 150 along it: from (50, 0) to
    // the vertex, then 50 up the second leg.
    PlainPath mid = trimmedPath(elbow, 0.25, 0.75);
    ASSERT_EQ(mid.segments.size(), 3u); // move, line to the vertex, line on
    EXPECT_EQ(startOf(mid), (Point{50, 0}));
    EXPECT_EQ(mid.segments[1].to, (Point{100, 0}));
    EXPECT_EQ(endOf(mid), (Point{100, 50}));

    // The full range returns the path unchanged. Out-of-range fractions clamp to [0, 1]. An empty
    // or reversed range, or a NaN fraction, gives an empty path.
    EXPECT_EQ(trimmedPath(elbow, 0, 1), elbow);
    EXPECT_TRUE(trimmedPath(elbow, 0.5, 0.5).empty());
    EXPECT_TRUE(trimmedPath(elbow, 0.7, 0.2).empty());
    EXPECT_EQ(trimmedPath(elbow, -3, 5), elbow);
    EXPECT_TRUE(trimmedPath(elbow, std::nan(""), 1).empty());
}

TEST(PathTrim, CurvesAreCutAtTheirMeasuredLength)
{
    PlainPath curve = buildPath({{0, 0}, {100, 80}, {200, -40}, {300, 60}}, true);
    const double total = pathLength(curve);
    for (double f : {0.1, 0.37, 0.5, 0.9}) {
        PlainPath head = trimmedPath(curve, 0, f);
        PlainPath tail = trimmedPath(curve, f, 1);
        // The lengths of both parts must match their fractions within 0.01 % of the total, so the
        // curves are cut by measured length.
        EXPECT_NEAR(pathLength(head), f * total, total * 1e-4) << f;
        EXPECT_NEAR(pathLength(tail), (1 - f) * total, total * 1e-4) << f;
        // The two parts meet, and the cut keeps the curves as curves.
        Point a = endOf(head), b = startOf(tail);
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
        EXPECT_EQ(head.segments.back().kind, PathSegment::Kind::cubic);
    }
}

TEST(PathTrim, ClosingSegmentCounts)
{
    PlainPath square = linePresetPath(LineShape::square, {0, 0, 100, 100});
    // The square measures 400. 0.875 × 400 = 350 runs along three sides and then 50 down the
    // closing side from (0, 100) towards (0, 0).
    PlainPath almost = trimmedPath(square, 0, 0.875); // three sides and half the closing one
    EXPECT_NEAR(pathLength(almost), 350, 1e-9);
    EXPECT_EQ(endOf(almost), (Point{0, 50}));

    PlainPath lastBit = trimmedPath(square, 0.9, 1);
    // 0.9 × 400 = 360 is 60 into the closing side, which is 40 above the start.
    EXPECT_EQ(startOf(lastBit), (Point{0, 40}));
    EXPECT_EQ(endOf(lastBit), (Point{0, 0}));
}

TEST(PathTrim, QuadraticArcMatchesSampledLength)
{
    ArcGeometry arc = arcGeometry({0, 0, 300, 100}, 0.8, false);
    PlainPath path;
    path.moveTo(arc.start);
    path.quadTo(arc.control, arc.end);
    // The exact cubic form of the quadratic passes through the same points.
    std::vector<Point> samples = arcSamples(arc, 49);
    const auto& c = path.segments[1];
    for (int i = 0; i <= 48; i += 12) {
        Point q = cubicPoint(arc.start, c.c1, c.c2, c.to, i / 48.0);
        EXPECT_NEAR(q.x, samples[static_cast<std::size_t>(i)].x, 1e-9);
        EXPECT_NEAR(q.y, samples[static_cast<std::size_t>(i)].y, 1e-9);
    }
    // The exact curve's length stays within 0.05 of the 48-segment polyline through the samples.
    EXPECT_NEAR(pathLength(path), polylineLength(samples), 0.05);
}
