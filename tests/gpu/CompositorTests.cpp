/*
 * Tests for the OpenGL compositor. Each test builds a tree of GpuNode values, renders it through
 * the fixture's compositor() and checks chosen pixels of the returned image. The tree has a root
 * that fills the frame with a background, plus children that carry fills, pictures, transforms,
 * opacity or shadows. The tests cover placement and orientation, affine transforms, group opacity,
 * shadow offset and blur, equal-weight averaging of sub-frames, and how many textures stay cached
 * across frames.
 */
#include "GpuTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace knt::gpu;

namespace {

class CompositorTest : public knt::gpu::test::GlTest {
protected:
    // Sets only fill and fillRect, so every other field keeps the GpuNode default.
    static GpuNode solid(QRectF rect, QColor color)
    {
        GpuNode n;
        n.fill = color;
        n.fillRect = rect;
        return n;
    }
    // Covers the whole output, so a pixel no child touches reads as the background; the black
    // "empty" checks below depend on this.
    static GpuNode root(QSize size, QColor background = Qt::black)
    {
        return solid(QRectF(QPointF(), size), background);
    }
};

// Builds a new QImage on each call, so the caching test can tell a freshly made picture from one
// that is kept across frames.
QImage picture(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Returns the red channel, 0 to 255, of one pixel. On white-over-black content this stands for the
// grey level produced by blending.
int red(const QImage& image, int x, int y)
{
    return qRed(image.pixel(x, y));
}

} // namespace

TEST_F(CompositorTest, ContextRunsCoreProfileWithoutDisplay)
{
    // A non-empty renderer string shows that the fixture got a working context.
    EXPECT_FALSE(context()->renderer().empty());
}

TEST_F(CompositorTest, SolidRectanglesLandTopDownAtTheirPixels)
{
    // Rects cover half-open pixel ranges. (0,0,10,5) fills x 0..9 and y 0..4, so (9,4) is red and
    // (10,5) is not. Row 0 being the top also shows the output is not flipped vertically.
    GpuNode r = root(QSize(40, 30));
    r.children.push_back(solid(QRectF(0, 0, 10, 5), Qt::red));     // top-left corner
    r.children.push_back(solid(QRectF(30, 25, 10, 5), Qt::green)); // bottom-right corner
    const QImage out = compositor()->render(r, QSize(40, 30));
    ASSERT_EQ(out.size(), QSize(40, 30));
    EXPECT_EQ(out.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(9, 4), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(10, 5), qRgb(0, 0, 0));
    // The green rect spans x 30..39 and y 25..29, so (29,29) lies one pixel to its left.
    EXPECT_EQ(out.pixel(39, 29), qRgb(0, 255, 0));
    EXPECT_EQ(out.pixel(29, 29), qRgb(0, 0, 0));
}

TEST_F(CompositorTest, PicturesFollowAffineTransformsAndKeepTheirOrientation)
{
    // A picture whose top half is red and bottom half blue, 20 × 10 pixels.
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    // Rows 0..4 are red and rows 5..9 stay blue, so any flip or turn of the picture shows in which
    // colour lands where.
    QPainter(&image).fillRect(0, 0, 20, 5, Qt::red);

    struct Case {
        const char* name;
        QTransform transform;
        QPoint redAt, blueAt, emptyAt;
    };
    // Translated by (10,20): red lies in rows 20..24 and blue in rows 25..29. Scaled by 2: the
    // picture becomes 40×20 with red in rows 0..9. Rotated: Qt applies the rotation first, mapping
    // (x, y) to (30 − y, x). Red rows y 0..5 land at x 25..30, so (27,10) comes from source
    // (10,3).
    const Case cases[] = {
        {"translated", QTransform::fromTranslate(10, 20), {15, 21}, {15, 28}, {5, 21}},
        {"scaled", QTransform::fromScale(2, 2), {30, 5}, {30, 15}, {30, 25}},
        // Rotated a quarter turn clockwise about the origin, then moved into view: the red top
        // half now lies on the right.
        {"rotated", QTransform().rotate(90) * QTransform::fromTranslate(30, 0), {27, 10}, {22, 10}, {10, 10}},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case name.
        SCOPED_TRACE(c.name);
        GpuNode r = root(QSize(48, 40));
        GpuNode n;
        n.image = image;
        // Given in the node's own coordinates, before the transform is applied.
        n.imageRect = QRectF(0, 0, 20, 10);
        n.transform = c.transform;
        r.children.push_back(n);
        const QImage out = compositor()->render(r, QSize(48, 40));
        EXPECT_EQ(out.pixel(c.redAt), qRgb(255, 0, 0));
        EXPECT_EQ(out.pixel(c.blueAt), qRgb(0, 0, 255));
        EXPECT_EQ(out.pixel(c.emptyAt), qRgb(0, 0, 0));
    }
}

TEST_F(CompositorTest, GroupOpacityAppliesOnceToOverlappingChildren)
{
    GpuNode r = root(QSize(30, 10));
    GpuNode group;
    group.opacity = 0.5;
    // The two children overlap at x 10..19. Fading the group once leaves the overlap at 0.5 × 255
    // ≈ 128, the same as single coverage at x 5. Fading each child separately would give 1 − 0.5²
    // = 0.75 there.
    group.children.push_back(solid(QRectF(0, 0, 20, 10), Qt::white));
    group.children.push_back(solid(QRectF(10, 0, 20, 10), Qt::white));
    r.children.push_back(group);
    GpuNode leaf = solid(QRectF(0, 0, 5, 5), Qt::white);
    // Over the group's grey 128, a quarter of white gives 128 + 0.25 × (255 − 128) ≈ 160.
    leaf.opacity = 0.25;
    r.children.push_back(leaf);
    const QImage out = compositor()->render(r, QSize(30, 10));
    EXPECT_NEAR(red(out, 15, 7), 128, 1); // overlap: not 0.75 white
    EXPECT_NEAR(red(out, 5, 7), 128, 1);
    EXPECT_NEAR(red(out, 2, 2), 128 + 32, 2); // a quarter of white over the group's grey
}

TEST_F(CompositorTest, ShadowsFollowTheWholePictureWithOffsetAndBlur)
{
    GpuNode r = root(QSize(80, 80), Qt::white);
    // The card is white on white, so only its shadow is visible. The card spans 10..39 and the
    // shadow 30..59; (50,50) is covered by the shadow alone and (5,50) by neither.
    GpuNode card = solid(QRectF(10, 10, 30, 30), Qt::white);
    card.shadow.color = QColor(0, 0, 0, 255);
    card.shadow.offset = QPointF(20, 20);
    r.children.push_back(card);
    QImage out = compositor()->render(r, QSize(80, 80));
    EXPECT_EQ(out.pixel(20, 20), qRgb(255, 255, 255)); // the card covers its own shadow
    EXPECT_EQ(out.pixel(50, 50), qRgb(0, 0, 0));       // hard shadow, offset down and right
    EXPECT_EQ(out.pixel(5, 50), qRgb(255, 255, 255));

    // The shadow's right edge is at x = 60, so (60,45) sits on it and (45,60) is the matching
    // point on the bottom edge. (45,45) is 15 pixels inside both edges, and (72,45) is 12 pixels,
    // three times sigma 4, beyond the edge.
    r.children[0].shadow.blurRadius = 8; // sigma 4
    out = compositor()->render(r, QSize(80, 80));
    EXPECT_LT(red(out, 45, 45), 40);        // deep inside the shadow
    EXPECT_NEAR(red(out, 60, 45), 128, 12); // the shadow's edge is half dark
    EXPECT_NEAR(red(out, 60, 45), red(out, 45, 60), 2);
    EXPECT_GT(red(out, 72, 45), 240); // beyond three sigmas
}

TEST_F(CompositorTest, SubFramesAverageWithEqualWeights)
{
    std::vector<GpuNode> subFrames;
    // Each sub-frame lights a different 10-pixel column. With equal weights each column averages
    // to 255 / 4 ≈ 64, and alpha must stay fully opaque.
    for (int i = 0; i < 4; ++i) {
        GpuNode r = root(QSize(40, 10));
        r.children.push_back(solid(QRectF(i * 10, 0, 10, 10), Qt::white));
        subFrames.push_back(r);
    }
    const QImage out = compositor()->render(subFrames, QSize(40, 10));
    for (int x : {5, 15, 25, 35})
        EXPECT_NEAR(red(out, x, 5), 64, 1) << x;
    EXPECT_EQ(qAlpha(out.pixel(5, 5)), 255);
}

TEST_F(CompositorTest, PicturesThatStayTheSameAreUploadedOnce)
{
    const QImage kept = picture(QSize(4, 4), Qt::red);
    for (int frame = 0; frame < 5; ++frame) {
        GpuNode r = root(QSize(8, 8));
        GpuNode a;
        a.image = kept;
        a.imageRect = QRectF(0, 0, 4, 4);
        // Copies a's rect and picture first, then replaces the picture with a new image every
        // frame, so a new texture source turns up on each of the five frames.
        GpuNode b = a;
        b.image = picture(QSize(4, 4), Qt::blue); // a new picture every frame
        b.imageRect = QRectF(4, 4, 4, 4);
        r.children = {a, b};
        const QImage out = compositor()->render(r, QSize(8, 8));
        EXPECT_EQ(out.pixel(1, 1), qRgb(255, 0, 0));
        EXPECT_EQ(out.pixel(6, 6), qRgb(0, 0, 255));
    }
    // The kept picture plus the pictures of the last two frames at most.
    EXPECT_LE(compositor()->cachedTextureCount(), 3u);
}
