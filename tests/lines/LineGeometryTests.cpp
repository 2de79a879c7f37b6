/*
 * Exercises the pure geometry helpers behind drawn lines: wave sampling, polyline length and
 * sampling, path building with Catmull-Rom curves, arrow-end trimming, arrowheads, arc control
 * points and length, preset outlines and the diagonal hatch. Most cases pass a small rectangle or
 * point list and compare the output against hand-worked coordinates through expectPoint. The
 * table-driven cases use value-parameterised suites, so each frequency or fraction fails under its
 * own name. The tests share no state and may run in any order.
 */
#include "render/lines/LineGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace knt;
using namespace knt::lines;

namespace {

// Default tolerance for coordinates that follow from exact arithmetic. Callers pass a looser one
// where a value goes through trigonometry, as for the last wave point.
constexpr double kEps = 1e-9;

// Checks x and y separately, so a failure shows which axis is off. EXPECT_NEAR does not abort, so
// both axes are always reported.
void expectPoint(Point actual, Point expected, double eps = kEps)
{
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
}

} // namespace

// ---- waveSamples ---------------------------------------------------------------------------

struct WaveCountCase {
    // The requested frequency, before it is snapped.
    double frequency;
    // The expected sample count, which is one more than the number of segments.
    std::size_t points;
    double cycles; // checked through the number of sign changes of the swing
};

class WaveCount : public ::testing::TestWithParam<WaveCountCase> { };

// In the box {0, 0, 100, 50} the centre line is y = 25, so both ends lie on it and each sample's
// side is the sign of y − 25.
TEST_P(WaveCount, SnapsFrequencyAndCountsSegments)
{
    const auto& c = GetParam();
    auto pts = waveSamples({0, 0, 100, 50}, c.frequency, 1.0, false);
    ASSERT_EQ(pts.size(), c.points);
    expectPoint(pts.front(), {0, 25});
    expectPoint(pts.back(), {100, 25}, 1e-6);
    // Each half cycle swings to one side: count the changes of side.
    int halfCycles = 0, side = 0;
    for (const Point& p : pts) {
        double d = p.y - 25;
        // Samples within 1e-9 of the centre, such as the ends and the crossings, have no side, so
        // they neither start nor end a half cycle.
        int s = d > 1e-9 ? 1 : (d < -1e-9 ? -1 : 0);
        if (s != 0 && s != side) {
            ++halfCycles;
            side = s;
        }
    }
    EXPECT_LT(pts[1].y, 25); // the first swing goes towards smaller y
    // Half cycles are counted, so a frequency snapped to 0.5 must show exactly one swing.
    EXPECT_EQ(halfCycles, static_cast<int>(c.cycles * 2)) << "frequency " << c.frequency;
}

INSTANTIATE_TEST_SUITE_P(Table, WaveCount,
                         ::testing::Values(WaveCountCase{0, 49, 0.5}, WaveCountCase{0.2, 49, 0.5},
                                           WaveCountCase{0.74, 49, 0.5}, WaveCountCase{0.75, 49, 1},
                                           WaveCountCase{1.24, 49, 1}, WaveCountCase{1.25, 49, 1.5},
                                           WaveCountCase{2, 65, 2}, WaveCountCase{16, 513, 16},
                                           WaveCountCase{20, 513, 20}, WaveCountCase{100, 513, 100}),
                         [](const auto& info) {
                             // Test names may not contain a dot, so std::to_string(0.75) =
                             // "0.750000" becomes frequency_0_750000.
                             std::string s = "frequency_" + std::to_string(info.param.frequency);
                             for (char& ch : s)
                                 if (ch == '.')
                                     ch = '_';
                             return s;
                         });

TEST(WaveSamples, NonFiniteFrequencyGivesHalfOrMostCycles)
{
    // NaN falls back to the smallest count (half a cycle, 49 points) and infinity to the largest
    // (513).
    EXPECT_EQ(waveSamples({0, 0, 10, 10}, std::nan(""), 1, false).size(), 49u);
    EXPECT_EQ(waveSamples({0, 0, 10, 10}, std::numeric_limits<double>::infinity(), 1, false).size(), 513u);
}

TEST(WaveSamples, NegativeOrNonFiniteAmplitudeIsStraight)
{
    // Each of these amplitudes flattens the wave onto the centre line y = 20 + 40 / 2 = 40, while
    // frequency 3 still fixes 97 points.
    for (double amp : {-0.5, 0.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        auto pts = waveSamples({10, 20, 100, 40}, 3, amp, false);
        ASSERT_EQ(pts.size(), 97u);
        for (const Point& p : pts)
            EXPECT_DOUBLE_EQ(p.y, 40) << "amplitude " << amp;
    }
}

// With 49 points there are 48 segments. Index 12 is a quarter of the way (x = 50) and index 36 is
// three quarters (x = 150), where amplitude 1 reaches y = 0 and y = 100.
TEST(WaveSamples, ExtremesAndReversal)
{
    // One cycle, amplitude 1: the quarter point touches the top edge (smaller y) in both directions.
    auto fwd = waveSamples({0, 0, 200, 100}, 1, 1, false);
    auto rev = waveSamples({0, 0, 200, 100}, 1, 1, true);
    ASSERT_EQ(fwd.size(), 49u);
    expectPoint(fwd[12], {50, 0});
    expectPoint(fwd[36], {150, 100});
    expectPoint(rev.front(), {200, 50});
    expectPoint(rev.back(), {0, 50}, 1e-9);
    expectPoint(rev[12], {150, 0});
    // Reversal mirrors x inside the box (200 − x) and leaves y alone, so the first swing still
    // goes towards smaller y.
    for (std::size_t i = 0; i < fwd.size(); ++i) {
        EXPECT_NEAR(rev[i].x, 200 - fwd[i].x, 1e-9);
        EXPECT_NEAR(rev[i].y, fwd[i].y, 1e-9);
    }
    // An amplitude above 1 overshoots the box.
    auto big = waveSamples({0, 0, 200, 100}, 1, 2, false);
    // Amplitude 2 doubles the 50-unit half height: 50 − 2 × 50 = −50.
    EXPECT_NEAR(big[12].y, -50, 1e-9);
}

// {100, 50, −100, −50} normalises to the same rectangle as {0, 0, 100, 50}, so both calls must
// give identical samples.
TEST(WaveSamples, NegativeSizeMeasuresLikeStandardized)
{
    auto a = waveSamples({0, 0, 100, 50}, 2, 0.6, false);
    auto b = waveSamples({100, 50, -100, -50}, 2, 0.6, false);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        expectPoint(b[i], a[i]);
}

// ---- polylineLength and polylineSample -----------------------------------------------------

TEST(Polyline, Length)
{
    // Empty and single-point lists have no segment and measure 0.
    EXPECT_EQ(polylineLength({}), 0);
    EXPECT_EQ(polylineLength({{5, 5}}), 0);
    // The 3-4-5 leg of 5 plus a vertical leg of 6 gives 11.
    EXPECT_DOUBLE_EQ(polylineLength({{0, 0}, {3, 4}, {3, 10}}), 11);
}

// One table row holds the polyline, the fraction of its length, the expected point and the end of
// the segment that the point lies on.
struct SampleCase {
    std::vector<Point> points;
    double fraction;
    Point point;
    Point ahead;
};

class PolylineSampleTable : public ::testing::TestWithParam<SampleCase> { };

TEST_P(PolylineSampleTable, FindsPointAndSegmentEnd)
{
    const auto& c = GetParam();
    auto s = polylineSample(c.points, c.fraction);
    ASSERT_TRUE(s.has_value());
    expectPoint(s->point, c.point);
    expectPoint(s->ahead, c.ahead);
}

// Two legs of 10 each, 20 in all. Fraction 0.25 is 5 along the first leg, and 0.75 is 15, which is
// 5 up the second leg.
const std::vector<Point> kElbow{{0, 0}, {10, 0}, {10, 10}};

// Fractions clamp to [0, 1]. A point exactly on a vertex belongs to the earlier segment, so its
// ahead point is the vertex itself.
INSTANTIATE_TEST_SUITE_P(
    Table, PolylineSampleTable,
    ::testing::Values(SampleCase{kElbow, 0.5, {10, 0}, {10, 0}},         // on a vertex: stays on the earlier segment
                      SampleCase{kElbow, 0.75, {10, 5}, {10, 10}},       //
                      SampleCase{kElbow, -1, {0, 0}, {10, 0}},           // clamped low
                      SampleCase{kElbow, 2, {10, 10}, {10, 10}},         // clamped high
                      SampleCase{kElbow, 0.25, {5, 0}, {10, 0}},         //
                      SampleCase{{{3, 3}, {3, 3}}, 0.5, {3, 3}, {3, 3}}, // all points coincide
                      SampleCase{{{0, 0}, {0, 0}, {10, 0}}, 0, {0, 0}, {0, 0}}), // zero-length segment: t = 0
    [](const auto& info) { return "case_" + std::to_string(info.index); });

// With fewer than two points there is no segment, so the optional is empty.
TEST(Polyline, SampleNeedsTwoPoints)
{
    EXPECT_FALSE(polylineSample({}, 0.5));
    EXPECT_FALSE(polylineSample({{1, 2}}, 0.5));
}

// ---- buildPath -----------------------------------------------------------------------------

TEST(BuildPath, StraightAndDegenerate)
{
    // Empty input gives an empty path and one point gives a lone move. Two points give a move and
    // a line even with curves on. With curves off, every later point becomes a line.
    EXPECT_TRUE(buildPath({}, true).empty());
    PlainPath lone = buildPath({{4, 5}}, true);
    ASSERT_EQ(lone.segments.size(), 1u);
    EXPECT_EQ(lone.segments[0].kind, PathSegment::Kind::move);

    // Two points with curved on: one straight line.
    PlainPath two = buildPath({{0, 0}, {10, 5}}, true);
    ASSERT_EQ(two.segments.size(), 2u);
    EXPECT_EQ(two.segments[1].kind, PathSegment::Kind::line);

    PlainPath straight = buildPath({{0, 0}, {10, 0}, {10, 10}}, false);
    ASSERT_EQ(straight.segments.size(), 3u);
    EXPECT_EQ(straight.segments[2].kind, PathSegment::Kind::line);
    expectPoint(straight.segments[2].to, {10, 10});
}

TEST(BuildPath, CatmullRomControlPoints)
{
    // Interior handles sit (p2 − p0) / 6 from their point, here 20 / 6 either side of x = 10. End
    // handles sit a third of the way along their segment, 10 / 3. On evenly spaced collinear
    // points every handle therefore lands on a third: 10/3, 20/3, 40/3 and 50/3.
    PlainPath p = buildPath({{0, 0}, {10, 0}, {20, 0}}, true);
    ASSERT_EQ(p.segments.size(), 3u);
    ASSERT_EQ(p.segments[1].kind, PathSegment::Kind::cubic);
    expectPoint(p.segments[1].c1, {10.0 / 3, 0});
    expectPoint(p.segments[1].c2, {20.0 / 3, 0});
    expectPoint(p.segments[1].to, {10, 0});
    expectPoint(p.segments[2].c1, {40.0 / 3, 0});
    expectPoint(p.segments[2].c2, {50.0 / 3, 0});
    expectPoint(p.segments[2].to, {20, 0});

    // Through a bend the tangent at the middle point is parallel to p2 − p0.
    PlainPath bend = buildPath({{0, 0}, {10, 10}, {30, 0}}, true);
    // These are the handle into the middle point, the middle point itself and the handle out of
    // it.
    Point in = bend.segments[1].c2, mid = bend.segments[1].to, out = bend.segments[2].c1;
    // This is the cross product with p2 − p0 = (30, 0). Zero means the handle lies on the tangent
    // line through the middle point.
    double cross1 = (mid.x - in.x) * (0 - 0) - (mid.y - in.y) * (30 - 0);
    double cross2 = (out.x - mid.x) * (0 - 0) - (out.y - mid.y) * (30 - 0);
    EXPECT_NEAR(cross1, 0, 1e-9);
    EXPECT_NEAR(cross2, 0, 1e-9);
}

// ---- trimEndsForArrows and arrowheadPath ---------------------------------------------------

TEST(TrimEnds, ShortensOnlyTheEnds)
{
    // Each trimmed end moves back by the head size plus the inset, 10 + 1 = 11, along its own
    // segment. The inner vertex stays put.
    std::vector<Point> pts{{0, 0}, {100, 0}, {100, 100}};
    auto both = trimEndsForArrows(pts, true, true, 10, 1);
    expectPoint(both[0], {11, 0});
    expectPoint(both[1], {100, 0});
    expectPoint(both[2], {100, 89});

    // A 2-unit last segment with a head of 6 keeps 5 % of itself.
    auto shortEnd = trimEndsForArrows({{0, 0}, {10, 0}, {12, 0}}, false, true, 6, 0);
    // 10 + 0.05 × 2 = 10.1.
    expectPoint(shortEnd[2], {10.1, 0});

    // Two points: the end is trimmed first, then the start, from the trimmed end.
    auto two = trimEndsForArrows({{0, 0}, {10, 0}}, true, true, 6, 0);
    expectPoint(two[1], {4, 0});
    // After the end moves to 4, the first segment is only 4 long. A trim of 6 would overrun it, so
    // the start keeps 5 % measured back from the new end: 4 − 0.2 = 3.8.
    expectPoint(two[0], {3.8, 0});

    // A segment of 0.001 or less is never shortened; one point is returned unchanged.
    auto tiny = trimEndsForArrows({{0, 0}, {0.0005, 0}}, true, true, 6, 0);
    expectPoint(tiny[0], {0, 0});
    expectPoint(tiny[1], {0.0005, 0});
    EXPECT_EQ(trimEndsForArrows({{1, 1}}, true, true, 6, 0).size(), 1u);
}

TEST(Arrowhead, TriangleGeometry)
{
    // The tip (100, 50) is reached from the left with size 10 and inset 1. The apex sits at 100 −
    // 1 = 99, the base at 99 − 10 = 89, and the corners 5.5 either side of the axis.
    PlainPath head = arrowheadPath({100, 50}, {0, 50}, 10, 1);
    ASSERT_EQ(head.segments.size(), 4u);
    expectPoint(head.segments[0].to, {99, 50});       // apex pulled back by the inset
    expectPoint(head.segments[1].to, {89, 50 + 5.5}); // base, half-width 0.55 × size
    expectPoint(head.segments[2].to, {89, 50 - 5.5});
    EXPECT_EQ(head.segments[3].kind, PathSegment::Kind::close);

    // Coinciding points do not divide by zero.
    PlainPath dot = arrowheadPath({5, 5}, {5, 5}, 10, 0);
    for (const auto& s : dot.segments)
        EXPECT_TRUE(std::isfinite(s.to.x) && std::isfinite(s.to.y));
}

// ---- Arc -----------------------------------------------------------------------------------

TEST(Arc, GeometryAndWidthFactor)
{
    // Bulge 0.5 in a 200 × 100 box puts both ends at mid height. The control point is the centre
    // moved 0.5 × 50 × 1 = 25 towards larger y, since the width factor is 1 at width 200.
    ArcGeometry a = arcGeometry({0, 0, 200, 100}, 0.5, false);
    expectPoint(a.start, {0, 50});
    expectPoint(a.end, {200, 50});
    expectPoint(a.control, {100, 75});

    // Reversing swaps only the ends.
    ArcGeometry r = arcGeometry({0, 0, 200, 100}, 0.5, true);
    expectPoint(r.start, {200, 50});
    expectPoint(r.end, {0, 50});
    expectPoint(r.control, a.control);

    struct Case {
        double width;
        double k;
    };
    // The width factor scales the 50-unit push of bulge 1. It is 1 at widths 100 and 200, 1.5 at
    // 500, and 2 at 800 and 1000.
    for (Case c : {Case{100, 1}, Case{200, 1}, Case{500, 1.5}, Case{800, 2}, Case{1000, 2}}) {
        ArcGeometry g = arcGeometry({0, 0, c.width, 100}, 1, false);
        EXPECT_NEAR(g.control.y - 50, 50 * c.k, 1e-9) << "width " << c.width;
    }
    // The scene width decides the factor, not the (scaled) box.
    ArcGeometry scaled = arcGeometry({0, 0, 250, 50}, 1, false, 500.0);
    EXPECT_NEAR(scaled.control.y - 25, 25 * 1.5, 1e-9);
}

TEST(Arc, LengthEstimate)
{
    // Bulge 0 leaves just the chord.
    EXPECT_DOUBLE_EQ(approximateArcLength({0, 0, 200, 100}, 0), 200);
    // Otherwise the estimate averages the chord with the two legs through a control point 0.5 × 50
    // = 25 off the chord: (200 + 2 × leg) / 2.
    double leg = std::sqrt(100.0 * 100 + 25.0 * 25);
    EXPECT_DOUBLE_EQ(approximateArcLength({0, 0, 200, 100}, 0.5), (200 + 2 * leg) / 2);
    // The width factor does not enter.
    EXPECT_DOUBLE_EQ(approximateArcLength({0, 0, 1000, 100}, 1), (1000 + 2 * std::sqrt(500.0 * 500 + 50 * 50)) / 2);
}

// ---- Preset outlines and hatch -------------------------------------------------------------

TEST(PresetPath, Shapes)
{
    Rect box{0, 0, 100, 50};
    // Freeform has no preset outline, so its path is empty.
    EXPECT_TRUE(linePresetPath(LineShape::freeform, box).empty());

    PlainPath sq = linePresetPath(LineShape::square, box);
    // The 100 × 50 outline measures 2 × (100 + 50) = 300, and that length includes the closing
    // side.
    EXPECT_NEAR(pathLength(sq), 300, 1e-9);
    EXPECT_EQ(sq.segments.back().kind, PathSegment::Kind::close);

    PlainPath tri = linePresetPath(LineShape::triangle, box);
    // The apex is the top centre, and the base runs along the bottom edge.
    expectPoint(tri.segments[0].to, {50, 0});
    expectPoint(tri.segments[1].to, {100, 50});
    expectPoint(tri.segments[2].to, {0, 50});

    // The circle's perimeter within a fraction of a percent of 2πr.
    PlainPath circle = linePresetPath(LineShape::circle, {0, 0, 100, 100});
    EXPECT_NEAR(pathLength(circle), 2 * kPi * 50, 0.05);
    // The circle starts at its rightmost point, (cx + r, cy).
    expectPoint(circle.segments[0].to, {100, 50});

    PlainPath wave = linePresetPath(LineShape::wave, box, {.waveFrequency = 2, .waveAmplitude = 0.5});
    // Frequency 2 gives the same 65 samples as waveSamples: one move and 64 lines.
    EXPECT_EQ(wave.segments.size(), 65u);
    // For a NaN frequency, waveSamples falls back to half a cycle, but the preset gives no path at
    // all.
    EXPECT_TRUE(linePresetPath(LineShape::wave, box, {.waveFrequency = std::nan("")}).empty());
}

TEST(Hatch, LinesCoverTheRectangle)
{
    // An empty rectangle gives no lines. On 24 × 12, the lines are a move plus a line each, 12
    // apart at 45°, starting from x = −12 so that the left corner is covered.
    DiagonalHatchPattern hatch;
    EXPECT_TRUE(hatch.path({0, 0, 0, 0}).empty());
    PlainPath p = hatch.path({0, 0, 24, 12});
    ASSERT_EQ(p.segments.size(), 8u);
    const double starts[] = {-12, 0, 12, 24};
    for (int i = 0; i < 4; ++i) {
        expectPoint(p.segments[2 * i].to, {starts[i], 0});
        expectPoint(p.segments[2 * i + 1].to, {starts[i] + 12, 12});
    }
    EXPECT_EQ(hatch.path({5, 5, 100, 30}).segments.size(), 2u * 14); // ceil((100 + 60) / 12)
}
