/*
 * Paints single shape layers and probes pixel colours to check rounded rectangle corners, uniform
 * and per-side strokes and path bodies, and calls the geometry helpers continuousRoundedRect and
 * opaqueInterior directly. Each painting test builds a Layer, changes a few fields and passes it
 * to paintOne, which makes it the one node of a scene and paints that onto a new canvas image.
 * Chosen pixels are then compared with near, and background pixels are expected to read as white.
 * Parameterised suites hold one probe per case, so a failure names its case and prints the colour
 * found. The geometry tests compare bounding boxes or rectangles within 1e-6.
 */
#include "PaintTestUtil.h"

#include "render/shapes/PaintUtil.h"
#include "render/shapes/ShapeBodies.h"

#include <optional>

using namespace knt;
using namespace knt::test;

namespace {

// Scene, canvas and image all take the same w and h, and the probes below assume one layer unit
// per pixel. The default 200 × 200 holds every box used in this file.
QImage paintOne(const Layer& layer, int w = 200, int h = 200)
{
    QImage img = canvasImage(w, h);
    paint(img, sceneOf(w, h, {plainNode(layer)}), plainCanvas(img));
    return img;
}

} // namespace

TEST(RoundedRectangle, CornersAreCutAndEdgesKept)
{
    // The box spans 50 to 150 on both axes, as the probes at 149 (filled when square) and 148
    // (empty at a rounded corner) show.
    Layer l = rectangleLayer(50, 50, 100, 100, kRed);
    // A circular corner of radius 20 would be centred at (70, 70). Point (54, 54) lies about 22.6
    // from that centre, so it is outside, and (62, 62) lies about 11.3 from it, so it is inside.
    // The continuous corner must agree at both points.
    l.cornerRadius = 20;
    const QImage img = paintOne(l);
    EXPECT_TRUE(near(px(img, 51, 51), Qt::white)) << "corner pixel stays background";
    EXPECT_TRUE(near(px(img, 54, 54), Qt::white)) << "a continuous corner lies inside the circular one";
    EXPECT_TRUE(near(px(img, 62, 62), Qt::red));
    EXPECT_TRUE(near(px(img, 100, 51), Qt::red)) << "straight edge between the corners";
    EXPECT_TRUE(near(px(img, 51, 100), Qt::red));
    // The point (148, 148) mirrors (52, 52) at the opposite corner, so the bottom-right corner
    // must be cut as well.
    EXPECT_TRUE(near(px(img, 148, 148), Qt::white));
    EXPECT_TRUE(near(px(img, 100, 100), Qt::red));

    // Radius zero gives sharp corners, so the first and last pixels of the box are both filled.
    l.cornerRadius = 0;
    const QImage square = paintOne(l);
    EXPECT_TRUE(near(px(square, 50, 50), Qt::red));
    EXPECT_TRUE(near(px(square, 149, 149), Qt::red));
}

TEST(RoundedRectangle, HugeRadiusGivesARoundShapeAndNegativeASquare)
{
    Layer l = rectangleLayer(50, 50, 100, 100, kRed);
    // A radius far beyond half of the 100 px side still produces a shape: it fills the centre and
    // the edge midpoint (100, 51), while (60, 60) falls outside the round corner.
    l.cornerRadius = 1000;
    const QImage round = paintOne(l);
    EXPECT_TRUE(near(px(round, 60, 60), Qt::white));
    EXPECT_TRUE(near(px(round, 100, 51), Qt::red));
    EXPECT_TRUE(near(px(round, 100, 100), Qt::red));

    // A negative radius is painted like zero, so the corner pixel stays filled.
    l.cornerRadius = -5;
    const QImage square = paintOne(l);
    EXPECT_TRUE(near(px(square, 50, 50), Qt::red));
}

TEST(ContinuousRoundedRect, StaysInsideTheBoxAndIsSymmetric)
{
    // The box runs from 10 to 110 and from 20 to 80 with radius 12. The outline must touch all
    // four sides exactly, yet leave the pixels just inside two opposite corners empty. A box of
    // zero width must give an empty path.
    const QPainterPath p = continuousRoundedRect(QRectF(10, 20, 100, 60), 12);
    const QRectF b = p.boundingRect();
    EXPECT_NEAR(b.left(), 10, 1e-6);
    EXPECT_NEAR(b.top(), 20, 1e-6);
    EXPECT_NEAR(b.right(), 110, 1e-6);
    EXPECT_NEAR(b.bottom(), 80, 1e-6);
    EXPECT_FALSE(p.contains(QPointF(11, 21)));
    EXPECT_FALSE(p.contains(QPointF(109, 79)));
    EXPECT_TRUE(p.contains(QPointF(60, 21)));
    EXPECT_TRUE(continuousRoundedRect(QRectF(0, 0, 0, 10), 3).isEmpty());
}

// Uniform strokes of rectangles and ellipses: a 100 × 100 box at (50, 50), stroke 10 blue, fill red.
struct StrokeCase {
    const char* name;
    LayerKind kind;
    // True puts the stroke band beyond the box edge, false puts it within the box.
    bool outside;
    // Alpha of the red fill; the clear-fill cases use 0 and 0.001 and expect the background at the
    // centre.
    double fillAlpha;
    // Pixel that is sampled. With a stroke 10 wide on the left edge at x = 50, x = 55 is in an
    // inside band, 45 in an outside band, and 65 and 38 lie past either band.
    QPoint probe;
    QColor expected;
};

class UniformStroke : public ::testing::TestWithParam<StrokeCase> { };

TEST_P(UniformStroke, LiesOnTheRightSideOfTheEdge)
{
    const StrokeCase& c = GetParam();
    Layer l = rectangleLayer(50, 50, 100, 100, {1, 0, 0, c.fillAlpha});
    l.kind = c.kind;
    l.stroke = kBlue;
    l.strokeWidth = 10;
    l.strokeOutside = c.outside;
    const QImage img = paintOne(l);
    // The failure message names the case and the colour found, as the hex string from
    // QColor::name.
    EXPECT_TRUE(near(px(img, c.probe.x(), c.probe.y()), c.expected, 4))
        << c.name << ": got " << px(img, c.probe.x(), c.probe.y()).name().toStdString();
}

// All probes sit on the row y = 100, away from the corners. An inside band covers 50..60 and an
// outside band 40..50. Fill alpha 0 or 0.001 leaves the centre white while the inside ring still
// paints blue. The ellipse cases add the box corner (52, 52), which the ellipse leaves empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniformStroke,
    ::testing::Values(
        StrokeCase{"rect inside, in band", LayerKind::rectangle, false, 1, {55, 100}, Qt::blue},
        StrokeCase{"rect inside, beyond edge", LayerKind::rectangle, false, 1, {45, 100}, Qt::white},
        StrokeCase{"rect inside, interior", LayerKind::rectangle, false, 1, {65, 100}, Qt::red},
        StrokeCase{"rect outside, band", LayerKind::rectangle, true, 1, {45, 100}, Qt::blue},
        StrokeCase{"rect outside, edge inside", LayerKind::rectangle, true, 1, {55, 100}, Qt::red},
        StrokeCase{"rect outside, beyond band", LayerKind::rectangle, true, 1, {38, 100}, Qt::white},
        StrokeCase{"rect inside, clear fill", LayerKind::rectangle, false, 0, {100, 100}, Qt::white},
        StrokeCase{"rect inside, clear fill ring", LayerKind::rectangle, false, 0, {55, 100}, Qt::blue},
        StrokeCase{"rect inside, fill at 0.001 is clear", LayerKind::rectangle, false, 0.001, {100, 100}, Qt::white},
        StrokeCase{"ellipse inside, band", LayerKind::ellipse, false, 1, {55, 100}, Qt::blue},
        StrokeCase{"ellipse inside, interior", LayerKind::ellipse, false, 1, {65, 100}, Qt::red},
        StrokeCase{"ellipse outside, band", LayerKind::ellipse, true, 1, {45, 100}, Qt::blue},
        StrokeCase{"ellipse outside, interior", LayerKind::ellipse, true, 1, {55, 100}, Qt::red},
        StrokeCase{"ellipse, box corner empty", LayerKind::ellipse, true, 1, {52, 52}, Qt::white}));

// Half-alpha red over white is expected to give (255, 127, 127) at the centre, 40 px from any
// stroke band. Any blue mixed in there would fail the tolerance of 3.
TEST(UniformStroke, TranslucentFillIsNotTintedByTheStroke)
{
    Layer l = rectangleLayer(50, 50, 100, 100, {1, 0, 0, 0.5});
    l.stroke = kBlue;
    l.strokeWidth = 10;
    const QImage img = paintOne(l);
    EXPECT_TRUE(near(px(img, 100, 100), QColor(255, 127, 127), 3)) << px(img, 100, 100).name().toStdString();
}

TEST(UniformStroke, WiderThanHalfTheBoxCoversIt)
{
    Layer l = rectangleLayer(50, 50, 100, 100, kRed);
    l.stroke = kBlue;
    // An inside stroke of 60 in a 100 px box gives bands of 50..110 from the left and 90..150 from
    // the right. They overlap, so the centre (100, 100) takes the stroke colour.
    l.strokeWidth = 60;
    const QImage img = paintOne(l);
    EXPECT_TRUE(near(px(img, 100, 100), Qt::blue));
}

// Four-width strokes: 100 × 100 box at (50, 50), stroke blue, fill red.
struct SideCase {
    const char* name;
    bool outside;
    // Per-side widths; the cases show that a negative width paints like zero.
    double top, right, bottom, left;
    QPoint probe;
    QColor expected;
};

class PerSideStroke : public ::testing::TestWithParam<SideCase> { };

TEST_P(PerSideStroke, DrawsBarsOfEachWidth)
{
    const SideCase& c = GetParam();
    Layer l = rectangleLayer(50, 50, 100, 100, kRed);
    l.stroke = kBlue;
    l.strokeWidth = 5; // ignored: no uniform stroke with per-side strokes on
    l.perSideStroke = true;
    l.strokeOutside = c.outside;
    l.strokeWidthTop = c.top;
    l.strokeWidthRight = c.right;
    l.strokeWidthBottom = c.bottom;
    l.strokeWidthLeft = c.left;
    const QImage img = paintOne(l);
    EXPECT_TRUE(near(px(img, c.probe.x(), c.probe.y()), c.expected, 4))
        << c.name << ": got " << px(img, c.probe.x(), c.probe.y()).name().toStdString();
}

// An outside top width of 10 makes a bar over y 40..50: y 44 is blue, y 38 is white, y 53 keeps
// the fill, and sides of width 0 get no bar. An inside left width of 20 covers x 50..70, so 65 is
// blue and 75 is red. Left and right widths of 60 overlap at the centre.
INSTANTIATE_TEST_SUITE_P(
    Cases, PerSideStroke,
    ::testing::Values(SideCase{"outside top bar", true, 10, 0, 0, 0, {100, 44}, Qt::blue},
                      SideCase{"outside top bar ends above box", true, 10, 0, 0, 0, {100, 38}, Qt::white},
                      SideCase{"outside, no left bar", true, 10, 0, 0, 0, {45, 100}, Qt::white},
                      SideCase{"outside, no bottom bar", true, 10, 0, 0, 0, {100, 155}, Qt::white},
                      SideCase{"outside, box keeps its fill", true, 10, 0, 0, 0, {100, 53}, Qt::red},
                      SideCase{"inside left 20", false, 0, 0, 0, 20, {65, 100}, Qt::blue},
                      SideCase{"inside left 20, interior", false, 0, 0, 0, 20, {75, 100}, Qt::red},
                      SideCase{"inside, unstroked right side", false, 0, 0, 0, 20, {147, 100}, Qt::red},
                      SideCase{"inside, all zero", false, 0, 0, 0, 0, {52, 100}, Qt::red},
                      SideCase{"inside, negative counts as zero", false, -8, 0, 0, 0, {100, 52}, Qt::red},
                      SideCase{"inside, sides meet: all stroke", false, 0, 60, 0, 60, {100, 100}, Qt::blue}));

// The layer sits at the origin and covers the whole canvas, so the square path from 40 to 160 is
// drawn at those pixel positions.
TEST(PathBody, FillsAndStrokesInsideTheOutline)
{
    Layer l;
    l.kind = LayerKind::path;
    l.transform.x = 0;
    l.transform.y = 0;
    l.size = {200, 200};
    l.fill = kRed;
    l.stroke = kBlue;
    l.strokeWidth = 8;
    l.path = {PathCommand::moveTo({40, 40}), PathCommand::lineTo({160, 40}), PathCommand::lineTo({160, 160}),
              PathCommand::lineTo({40, 160}), PathCommand::close()};
    // A stroke of 8 lies inside by default, so 44 is blue and 36 is background. With strokeOutside
    // set the band moves out: 36 is blue and 44 is fill. An empty path paints nothing.
    QImage img = paintOne(l);
    EXPECT_TRUE(near(px(img, 44, 100), Qt::blue));
    EXPECT_TRUE(near(px(img, 36, 100), Qt::white));
    EXPECT_TRUE(near(px(img, 100, 100), Qt::red));

    l.strokeOutside = true;
    img = paintOne(l);
    EXPECT_TRUE(near(px(img, 36, 100), Qt::blue));
    EXPECT_TRUE(near(px(img, 44, 100), Qt::red));

    l.path.clear();
    img = paintOne(l);
    EXPECT_TRUE(near(px(img, 100, 100), Qt::white));
}

TEST(OpaqueInterior, IsTheBoxInsideTheCornersAndTranslucentStroke)
{
    // reach10 is the inset from each side that the test expects for a corner radius of 10. For
    // example, the rounded case expects left 15.2866483 and width 200 − 30.5732966 = 169.4267034.
    const double reach10 = 10 * 1.52866483;
    struct Case {
        const char* name;
        LayerKind kind;
        double fillAlpha, radius, stroke, strokeAlpha;
        bool outside;
        std::optional<QRectF> core;
    };
    // The core field holds the rectangle opaqueInterior must return, or nullopt when none is
    // expected. A translucent inside stroke shrinks the box by its 6 px band to (6, 6, 188, 88).
    // An opaque inside stroke or an outside stroke keeps the whole box. A fill alpha of 0.9, a
    // radius of 80 on a box 100 high, or an ellipse gives no rectangle.
    const Case cases[] = {
        {"square corners", LayerKind::rectangle, 1, 0, 0, 1, false, QRectF(0, 0, 200, 100)},
        {"rounded", LayerKind::rectangle, 1, 10, 0, 1, false,
         QRectF(reach10, reach10, 200 - 2 * reach10, 100 - 2 * reach10)},
        {"opaque inside stroke", LayerKind::rectangle, 1, 0, 6, 1, false, QRectF(0, 0, 200, 100)},
        {"translucent inside stroke", LayerKind::rectangle, 1, 0, 6, 0.5, false, QRectF(6, 6, 188, 88)},
        {"translucent outside stroke", LayerKind::rectangle, 1, 0, 6, 0.5, true, QRectF(0, 0, 200, 100)},
        {"translucent fill", LayerKind::rectangle, 0.9, 0, 0, 1, false, std::nullopt},
        {"corners meeting", LayerKind::rectangle, 1, 80, 0, 1, false, std::nullopt},
        {"ellipse", LayerKind::ellipse, 1, 0, 0, 1, false, std::nullopt},
    };
    for (const Case& c : cases) {
        Layer l = rectangleLayer(0, 0, 200, 100, {0.2, 0.4, 0.8, c.fillAlpha});
        l.kind = c.kind;
        l.cornerRadius = c.radius;
        l.strokeWidth = c.stroke;
        l.stroke = {0, 0, 0, c.strokeAlpha};
        l.strokeOutside = c.outside;
        const std::optional<QRectF> core = opaqueInterior(l);
        // On a presence mismatch the ASSERT ends the test, so the dereferences below never meet an
        // empty optional.
        ASSERT_EQ(core.has_value(), c.core.has_value()) << c.name;
        if (core) {
            EXPECT_NEAR(core->left(), c.core->left(), 1e-6) << c.name;
            EXPECT_NEAR(core->top(), c.core->top(), 1e-6) << c.name;
            EXPECT_NEAR(core->width(), c.core->width(), 1e-6) << c.name;
            EXPECT_NEAR(core->height(), c.core->height(), 1e-6) << c.name;
        }
    }
}
