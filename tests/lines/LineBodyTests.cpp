/*
 * Tests how line layers are planned and painted. planLineBody turns a line Layer's shape, points,
 * draw progress, reversal and arrow flags into a LineBodyPlan: a stroke path, a from/to window,
 * optional start and end heads, and arrow and line widths. Most tests check those numbers
 * directly. The others paint through paintLineBody with render() and sample pixel alpha with
 * alphaAt(), both using the same 10-pixel margin and scale. lineBodyBounds is then checked against
 * every painted pixel.
 */
#include "render/lines/LineBody.h"
#include "render/lines/LineGeometry.h"
#include "render/lines/LinePainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>

using namespace knt;
using namespace knt::lines;

namespace {

// A line layer of the given preset, with stroke width 4 and an opaque black stroke. Arrow sizes
// below follow from that width, e.g. a head length of 3.5 × 4 = 14.
Layer lineLayer(LineShape shape, double w = 400, double h = 100)
{
    Layer l;
    l.kind = LayerKind::line;
    l.lineShape = shape;
    l.size = {w, h};
    l.strokeWidth = 4;
    l.stroke = {0, 0, 0, 1};
    return l;
}

Layer polyline(std::vector<Point> pts)
{
    Layer l = lineLayer(LineShape::freeform);
    l.linePoints = std::move(pts);
    return l;
}

double dist(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The apex of an arrowhead (its first point).
Point apex(const PlainPath& head)
{
    return head.segments.front().to;
}

// The image is the scaled layer plus 20 pixels, and the painter is translated by 10, leaving a
// 10-pixel margin on each side. Device and view scale both equal scale.
QImage render(const Layer& layer, double scale)
{
    QImage img(static_cast<int>(std::ceil(layer.size.width * scale)) + 20,
               static_cast<int>(std::ceil(layer.size.height * scale)) + 20, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(10, 10);
    p.scale(scale, scale);
    BodyContext ctx;
    ctx.deviceScale = scale;
    ctx.viewScale = scale;
    paintLineBody(p, layer, ctx);
    p.end();
    return img;
}

int alphaAt(const QImage& img, double sceneX, double sceneY, double scale)
{
    // Maps scene coordinates through the same 10-pixel offset and scale, truncating toward zero.
    return qAlpha(img.pixel(static_cast<int>(10 + sceneX * scale), static_cast<int>(10 + sceneY * scale)));
}

} // namespace

// ---- Draw-on progress ----------------------------------------------------------------------

TEST(LineDrawOn, HalfProgressEndsHalfWayAlongTheArc)
{
    Layer arc = lineLayer(LineShape::arc, 400, 200);
    arc.lineArcBend = 0.9;
    arc.lineDrawProgress = 0.5;
    LineBodyPlan plan = planLineBody(arc);
    PlainPath whole = linePresetPath(LineShape::arc, {0, 0, 400, 200}, {.arcBend = 0.9, .sceneWidth = 400.0});
    // At half progress the stroke's length is half the full preset path's length.
    EXPECT_NEAR(pathLength(plan.stroke), pathLength(whole) / 2, 1e-3);
    // Half the length of a symmetric arc ends at its lowest point, the middle of the curve.
    ArcGeometry g = arcGeometry({0, 0, 400, 200}, 0.9, false, 400.0);
    // Half the length of this symmetric arc ends at x = 200, the middle of the 400-wide box.
    Point end = plan.stroke.currentPoint();
    EXPECT_NEAR(end.x, 200, 1e-3);
    EXPECT_NEAR(end.y, (100 + g.control.y) / 2, 1e-3);

    // Drawn reversed, the other half shows.
    arc.lineDrawReversed = true;
    LineBodyPlan rev = planLineBody(arc);
    // Reversed, the stroke starts at the middle and runs to the right end at 400.
    EXPECT_NEAR(rev.stroke.segments.front().to.x, 200, 1e-3);
    EXPECT_NEAR(rev.stroke.currentPoint().x, 400, 1e-9);
}

TEST(LineDrawOn, PixelsStopHalfWayAlongAFreeLine)
{
    Layer line = polyline({{0, 50}, {200, 50}, {200, 90}});
    line.size = {220, 100};
    line.lineDrawProgress = 0.5; // 120 of 240 units: stops at x = 120, before the corner
    QImage img = render(line, 2.0);
    // At scale 2, x = 60 and 115 lie on the drawn part. x = 130 is past the stop, and (200, 80) is
    // on the vertical leg that is never reached.
    EXPECT_GT(alphaAt(img, 60, 50, 2), 200);
    EXPECT_GT(alphaAt(img, 115, 50, 2), 200);
    EXPECT_EQ(alphaAt(img, 130, 50, 2), 0);
    EXPECT_EQ(alphaAt(img, 200, 80, 2), 0);
}

TEST(LineDrawOn, ProgressIsClamped)
{
    Layer arc = lineLayer(LineShape::arc);
    arc.lineDrawProgress = 1.7;
    // Progress 1.7 is held to 1, and −0.3 to 0.
    EXPECT_DOUBLE_EQ(planLineBody(arc).to, 1);
    arc.lineDrawProgress = -0.3;
    LineBodyPlan none = planLineBody(arc);
    EXPECT_TRUE(none.stroke.empty()); // a preset at 0 shows nothing

    // A free line at 0 still shows a dot at its first point (its last when reversed).
    Layer line = polyline({{0, 0}, {100, 0}});
    line.lineDrawProgress = 0;
    LineBodyPlan dot = planLineBody(line);
    // The dot is a 0.01-long stub starting at the first point.
    EXPECT_NEAR(pathLength(dot.stroke), 0.01, 1e-9);
    EXPECT_EQ(dot.stroke.segments.front().to, (Point{0, 0}));
    line.lineDrawReversed = true;
    EXPECT_EQ(planLineBody(line).stroke.currentPoint(), (Point{100, 0}));
}

TEST(LineDrawOn, ClosedPresetsDrawTheirWindowWithoutArrows)
{
    for (LineShape shape : {LineShape::square, LineShape::circle, LineShape::triangle}) {
        Layer l = lineLayer(shape, 100, 100);
        l.lineArrowStart = l.lineArrowEnd = true;
        l.lineDrawProgress = 0.4;
        LineBodyPlan plan = planLineBody(l);
        // Closed presets take the window [0, 0.4], or [0.6, 1] when reversed: the same length from
        // the other end. Arrow flags are ignored.
        EXPECT_DOUBLE_EQ(plan.from, 0);
        EXPECT_DOUBLE_EQ(plan.to, 0.4);
        EXPECT_FALSE(plan.startHead || plan.endHead);
        l.lineDrawReversed = true;
        plan = planLineBody(l);
        EXPECT_DOUBLE_EQ(plan.from, 0.6);
        EXPECT_DOUBLE_EQ(plan.to, 1);
    }
    EXPECT_TRUE(planLineBody(lineLayer(LineShape::freeform)).empty()); // a line without points
}

// ---- Arrowheads: where and when ------------------------------------------------------------

struct HeadCase {
    const char* name;
    LineShape shape;
    bool arrowStart, arrowEnd, reversed;
    double progress;
    bool startHead, endHead;
};

class ArrowheadTable : public ::testing::TestWithParam<HeadCase> { };

TEST_P(ArrowheadTable, HeadsShowOnlyWhereAndWhenAsked)
{
    const HeadCase& c = GetParam();
    // Freeform cases use a three-point polyline 400 wide; presets use the default 400×100 box.
    Layer l = c.shape == LineShape::freeform ? polyline({{0, 50}, {200, 20}, {400, 50}}) : lineLayer(c.shape);
    l.lineArrowStart = c.arrowStart;
    l.lineArrowEnd = c.arrowEnd;
    l.lineDrawReversed = c.reversed;
    l.lineDrawProgress = c.progress;
    LineBodyPlan plan = planLineBody(l);
    EXPECT_EQ(plan.startHead.has_value(), c.startHead) << c.name;
    EXPECT_EQ(plan.endHead.has_value(), c.endHead) << c.name;
}

// A free line's end head appears only near full progress (0.9995) while its start head shows at
// any progress above 0. An arc's end head shows even at 0.002. Closed shapes never get heads.
INSTANTIATE_TEST_SUITE_P(
    Table, ArrowheadTable,
    ::testing::Values(
        HeadCase{"free, half drawn: start only", LineShape::freeform, true, true, false, 0.5, true, false},
        HeadCase{"free, nearly done: both", LineShape::freeform, true, true, false, 0.9995, true, true},
        HeadCase{"free, reversed, half: start only", LineShape::freeform, true, true, true, 0.5, true, false},
        HeadCase{"free, at 0: none", LineShape::freeform, true, true, false, 0, false, false},
        HeadCase{"free, flags off", LineShape::freeform, false, false, false, 1, false, false},
        HeadCase{"arc, first frame: end rides along", LineShape::arc, false, true, false, 0.002, false, true},
        HeadCase{"arc, at 0: none", LineShape::arc, true, true, false, 0.0, false, false},
        HeadCase{"arc, full: both", LineShape::arc, true, true, false, 1, true, true},
        HeadCase{"wave, reversed, small: both", LineShape::wave, true, true, true, 0.01, true, true},
        HeadCase{"wave, start only", LineShape::wave, true, false, false, 1, true, false},
        HeadCase{"square never", LineShape::square, true, true, false, 1, false, false},
        HeadCase{"circle never", LineShape::circle, true, true, false, 1, false, false},
        HeadCase{"triangle never", LineShape::triangle, true, true, false, 1, false, false}),
    [](const auto& info) {
        // Parameter names must be alphanumeric, so every other character becomes '_'.
        std::string s = info.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return s;
    });

TEST(Arrowheads, ArcEndHeadRidesAheadOfTheStroke)
{
    Layer arc = lineLayer(LineShape::arc);
    arc.lineArrowEnd = true;
    arc.lineDrawProgress = 0.002;
    LineBodyPlan plan = planLineBody(arc);
    const double f = plan.arrowFraction;
    ASSERT_GT(f, 0);
    // arrowFraction is the head length over the arc length: 3.5 × stroke 4 = 14 over the
    // approximate length of the 400×100 arc at bend 0.5.
    EXPECT_NEAR(f, 14.0 / approximateArcLength({0, 0, 400, 100}, 0.5), 1e-12); // head 3.5 × 4
    ArcGeometry g = arcGeometry({0, 0, 400, 100}, 0.5, false, 400.0);
    // The head's apex sits at fraction f + progress × (1 − f), just past f at progress 0.002.
    auto expected = polylineSample(arcSamples(g), f + 0.002 * (1 - f));
    EXPECT_LT(dist(apex(*plan.endHead), expected->point), plan.arrowOutlineWidth);

    // At full progress the stroke stops short of the end by f, and the head's tip is at the end.
    arc.lineDrawProgress = 1;
    plan = planLineBody(arc);
    // At full progress the stroke window ends at 1 − f.
    EXPECT_DOUBLE_EQ(plan.to, 1 - f);
    EXPECT_LT(dist(apex(*plan.endHead), g.end), plan.arrowOutlineWidth);
}

TEST(Arrowheads, ReversedArcStartsAtTheRightEdge)
{
    Layer arc = lineLayer(LineShape::arc);
    arc.lineArcReversed = true;
    arc.lineArrowStart = arc.lineArrowEnd = true;
    LineBodyPlan plan = planLineBody(arc);
    // A reversed arc puts the start head at the right edge and the end head at the left.
    EXPECT_GT(apex(*plan.startHead).x, 390);
    EXPECT_LT(apex(*plan.endHead).x, 10);
    // Reversed drawing of a preset: the window ends at 1 − endTrim, heads stay put.
    arc.lineDrawReversed = true;
    arc.lineDrawProgress = 0.3;
    plan = planLineBody(arc);
    EXPECT_DOUBLE_EQ(plan.to, 1 - plan.arrowFraction);
    EXPECT_LT(apex(*plan.endHead).x, 10);
}

TEST(Arrowheads, ShortOutlinesKeepATenthStroked)
{
    // A flat 20×4 wave with both heads: each head's fraction is held to 0.45, so 1 − 2 × 0.45 =
    // 0.1 stays stroked.
    Layer wave = lineLayer(LineShape::wave, 20, 4);
    wave.lineWaveAmplitude = 0;
    wave.lineArrowStart = wave.lineArrowEnd = true;
    LineBodyPlan plan = planLineBody(wave);
    EXPECT_DOUBLE_EQ(plan.arrowFraction, 0.45);
    EXPECT_NEAR(plan.to - plan.from, 0.1, 1e-12);
    // A flat wave's heads point left and right, tips drawn back by half their outline width.
    EXPECT_NEAR(apex(*plan.startHead).x, plan.arrowOutlineWidth / 2, 1e-9);
    EXPECT_NEAR(apex(*plan.endHead).x, 20 - plan.arrowOutlineWidth / 2, 1e-9);
    // A second head point behind each apex shows the heads point outward, left and right.
    EXPECT_GT(plan.startHead->segments[1].to.x, apex(*plan.startHead).x);
    EXPECT_LT(plan.endHead->segments[1].to.x, apex(*plan.endHead).x);
}

TEST(Arrowheads, SizesFollowTheViewForFreeLinesAndTheSceneForPresets)
{
    Layer line = polyline({{0, 0}, {100, 0}});
    line.strokeWidth = 1;
    line.lineArrowEnd = true;
    // At view scale 0.5 a free line's head is 6 view units, 12 scene units; at 2, 3.5 × its 2 view units.
    EXPECT_DOUBLE_EQ(planLineBody(line, 0.5).arrowSize, 12);
    EXPECT_DOUBLE_EQ(planLineBody(line, 1).arrowSize, 6);
    EXPECT_DOUBLE_EQ(planLineBody(line, 2).arrowSize, 3.5);
    Layer arc = lineLayer(LineShape::arc);
    arc.strokeWidth = 1;
    // A preset at view scale 0.5 gets 6 scene units.
    EXPECT_DOUBLE_EQ(planLineBody(arc, 0.5).arrowSize, 6); // 3 view units

    // Width 0 still strokes half a view unit; heads have an outline of at least one.
    line.strokeWidth = 0;
    LineBodyPlan thin = planLineBody(line, 1);
    // At view scale 1, width 0 strokes 0.5 and the outline is 1. At 0.5 both double in scene
    // units, to 1 and 2.
    EXPECT_DOUBLE_EQ(thin.lineWidth, 0.5);
    EXPECT_DOUBLE_EQ(thin.arrowOutlineWidth, 1);
    thin = planLineBody(line, 0.5);
    EXPECT_DOUBLE_EQ(thin.lineWidth, 1);
    EXPECT_DOUBLE_EQ(thin.arrowOutlineWidth, 2);
}

TEST(Arrowheads, FreeLineEndsAreShortenedButHeadsKeepTheirDirection)
{
    // A 2-unit last segment under a 6-unit head keeps 0.1.
    Layer line = polyline({{0, 0}, {100, 0}, {100, 2}});
    line.strokeWidth = 0.5;
    line.lineArrowEnd = true;
    LineBodyPlan plan = planLineBody(line, 1);
    // The last segment is trimmed to its 0.1 minimum, so the stroke ends at y = 0.1.
    EXPECT_NEAR(plan.stroke.currentPoint().y, 0.1, 1e-9);
    // The head points along the untrimmed last segment: straight down to (100, 2).
    Point tip = apex(*plan.endHead);
    EXPECT_NEAR(tip.x, 100, 1e-9);
    EXPECT_NEAR(tip.y, 2 - plan.arrowOutlineWidth / 2, 1e-9);
}

TEST(Arrowheads, PixelsAppearAtTheEnds)
{
    // A 180-long horizontal line with an end head; at half progress the stroke stops at x = 100,
    // far from the probe at (185, 52.5).
    Layer line = polyline({{10, 50}, {190, 50}});
    line.size = {200, 100};
    line.strokeWidth = 2;
    line.lineArrowEnd = true;
    line.lineDrawProgress = 0.5;
    QImage half = render(line, 1);
    // Head 7 long and 7.7 wide at its base: at half progress there is none.
    EXPECT_EQ(alphaAt(half, 185, 52.5, 1), 0);
    line.lineDrawProgress = 1;
    QImage full = render(line, 1);
    EXPECT_GT(alphaAt(full, 185, 52.5, 1), 100);
}

TEST(LineBody, NonFiniteInputsDrawNothingHarmful)
{
    Layer wave = lineLayer(LineShape::wave);
    // A NaN wave frequency, a NaN point and an infinite size each give an empty plan.
    wave.lineWaveFrequency = std::nan("");
    EXPECT_TRUE(planLineBody(wave).empty());
    Layer line = polyline({{0, 0}, {std::nan(""), 5}});
    EXPECT_TRUE(planLineBody(line).empty());
    Layer arc = lineLayer(LineShape::arc);
    arc.size = {std::numeric_limits<double>::infinity(), 10};
    EXPECT_TRUE(planLineBody(arc).empty());
}

// ---- The preset outlines, through the painter ----------------------------------------------

struct PresetProbe {
    const char* name;
    LineShape shape;
    Point ink;   // a point on the outline
    Point empty; // a point well off it
};

class PresetOutlineTable : public ::testing::TestWithParam<PresetProbe> { };

TEST_P(PresetOutlineTable, OutlineFitsTheBox)
{
    const PresetProbe& c = GetParam();
    // Each preset fills a 200×100 box with bend 0.5, one wave cycle and full amplitude. The ink
    // probe must be strongly painted and the empty probe untouched.
    Layer l = lineLayer(c.shape, 200, 100);
    l.lineArcBend = 0.5;
    l.lineWaveFrequency = 1;
    l.lineWaveAmplitude = 1;
    QImage img = render(l, 1);
    EXPECT_GT(alphaAt(img, c.ink.x, c.ink.y, 1), 200) << c.name;
    EXPECT_EQ(alphaAt(img, c.empty.x, c.empty.y, 1), 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PresetOutlineTable,
    ::testing::Values(PresetProbe{"square", LineShape::square, {100, 0.5}, {100, 50}},
                      PresetProbe{"square_corner", LineShape::square, {199.5, 99.5}, {150, 70}},
                      PresetProbe{"circle", LineShape::circle, {199.5, 50}, {3, 3}},
                      PresetProbe{"circle_bottom", LineShape::circle, {100, 99.5}, {100, 50}},
                      PresetProbe{"triangle_apex", LineShape::triangle, {100, 1}, {3, 3}},
                      PresetProbe{"triangle_base", LineShape::triangle, {60, 99.5}, {100, 50}},
                      // bend 0.5 at width 200: control 25 below mid-height, curve middle 12.5 below.
                      PresetProbe{"arc", LineShape::arc, {100, 62.5}, {100, 50}},
                      // one cycle, full amplitude: up to the top edge first, then down to the bottom.
                      PresetProbe{"wave_crest", LineShape::wave, {50, 0.5}, {50, 50}},
                      PresetProbe{"wave_trough", LineShape::wave, {150, 99.5}, {150, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineBody, BoundsHoldEverythingDrawn)
{
    Layer wave = lineLayer(LineShape::wave, 200, 60);
    // The wave swings far past its box, and the curved polyline bends between its points. Both
    // carry heads, so the bounds must cover all of these.
    wave.lineWaveAmplitude = 2.5; // swings far beyond the box
    wave.lineArrowStart = wave.lineArrowEnd = true;
    Layer curve = polyline({{10, 50}, {60, 0}, {110, 50}, {160, 0}});
    curve.lineCurved = true;
    curve.lineArrowStart = curve.lineArrowEnd = true;
    for (const Layer& l : {wave, curve}) {
        Rect b = lineBodyBounds(planLineBody(l));
        QImage img = render(l, 1); // drawn 10 pixels in from the image's corner
        bool inside = true;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qAlpha(img.pixel(x, y)) > 0) {
                    double sx = x - 10, sy = y - 10;
                    // A pixel covers [sx, sx + 1), so it counts as inside if that cell overlaps
                    // the bounds.
                    if (sx + 1 < b.x || sx > b.x + b.width || sy + 1 < b.y || sy > b.y + b.height)
                        inside = false;
                }
        EXPECT_TRUE(inside);
    }
    // A single point plans nothing, and its bounds are an empty Rect.
    EXPECT_EQ(lineBodyBounds(planLineBody(polyline({{1, 1}}))), (Rect{}));
}
