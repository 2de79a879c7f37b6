/*
 * Checks the standalone painting pieces one at a time, without building a scene: the alpha blur
 * and blurred tint, the diagonal hatch path, the throbber's lead spoke and shading, the gradient
 * field's blob geometry and its quick fill, the missing-video placeholder and the TV snow. Each
 * test builds its input directly, calls one function, and reads back either returned numbers or
 * pixels through the shared helpers canvasImage, px and maxDifference. Painters are mostly scoped
 * in braces so they end before the pixels are read.
 */
#include "PaintTestUtil.h"

#include "render/paint/Blur.h"
#include "render/paint/GradientField.h"
#include "render/shapes/Placeholders.h"

#include <cmath>
#include <numeric>
#include <vector>

using namespace knt;
using namespace knt::test;

// A bright 5 × 5 block sits in a 201 × 201 alpha plane with sigma 8, nearly a hundred pixels from
// every edge, so the whole Gaussian fits inside. The total before is 25 × 255 = 6375.
TEST(Blur, SpreadsLikeAGaussianAndKeepsTheMass)
{
    const int w = 201;
    // One byte per pixel, rows of w bytes, all zero before the block is set.
    std::vector<std::uint8_t> line(std::size_t(w) * w, 0);
    // A 5 × 5 block of full alpha in the middle.
    for (int y = 98; y <= 102; ++y)
        for (int x = 98; x <= 102; ++x)
            line[std::size_t(y) * w + x] = 255;
    // Starting the sum at 0.0 makes it a double, so the ratio after / before below is not integer
    // division.
    const double before = std::accumulate(line.begin(), line.end(), 0.0);
    const double sigma = 8;
    blurChannel(line.data(), w, w, w, sigma);
    const double after = std::accumulate(line.begin(), line.end(), 0.0);
    // The mass must survive within 5 %, that is 6375 ± about 319.
    EXPECT_NEAR(after / before, 1.0, 0.05);

    // Spread of the middle row ~ sigma (the block adds a little).
    double sum = 0, var = 0;
    // Second moment of the middle row about x = 100; its square root below is the row's standard
    // deviation.
    for (int x = 0; x < w; ++x) {
        const double v = line[std::size_t(100) * w + x];
        sum += v;
        var += v * (x - 100) * (x - 100);
    }
    // A flat block five wide has variance (5² − 1) / 12 = 2, and variances add under convolution,
    // so the expected spread is √(64 + 2) ≈ 8.12, within one pixel.
    EXPECT_NEAR(std::sqrt(var / sum), std::sqrt(sigma * sigma + 2.0), 1.0);
    // Index 0 is about 139 pixels from the block, over 17 sigma, so any spill there rounds to
    // zero.
    EXPECT_EQ(line[0], 0) << "far corner untouched";
    // Symmetric.
    EXPECT_EQ(line[std::size_t(100) * w + 90], line[std::size_t(100) * w + 110]);
    // Ten pixels either side along the row and along the column must match byte for byte, so both
    // directions and both sides are blurred alike.
    EXPECT_EQ(line[std::size_t(90) * w + 100], line[std::size_t(110) * w + 100]);
}

TEST(Blur, TinySigmaLeavesDataAndHugeSigmaDoesNotOverflow)
{
    std::vector<std::uint8_t> data(64, 0);
    // A single lit pixel; at sigma 0.1 the buffer must come back exactly as copied.
    data[27] = 200;
    auto copy = data;
    blurChannel(data.data(), 8, 8, 8, 0.1);
    EXPECT_EQ(data, copy);

    std::vector<std::uint8_t> full(std::size_t(40) * 40, 255);
    // Sigma 500 is over twelve times the 40-pixel side. The centre, 255 before, must fall below
    // 40, which only happens if what lies beyond the plane counts as zero rather than repeating
    // the edge bytes.
    blurChannel(full.data(), 40, 40, 40, 500);
    for (std::uint8_t v : full)
        ASSERT_LE(v, 255);
    EXPECT_LT(full[std::size_t(20) * 40 + 20], 40) << "mostly spread out into the zero surroundings";
}

TEST(Blur, TintKeepsColourAndScalesAlpha)
{
    QImage mask(20, 20, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::white);
    // A fully white mask at radius 0 yields the tint's colour at the tint's alpha: pixelColor
    // unpremultiplies, so red reads 255 and green 0 while alpha reads 0.5.
    const QImage tint = blurredTint(mask, 0, QColor::fromRgbF(1, 0, 0, 0.5f));
    const QColor c = tint.pixelColor(10, 10);
    EXPECT_NEAR(c.alphaF(), 0.5, 0.01);
    EXPECT_EQ(c.red(), 255);
    EXPECT_EQ(c.green(), 0);
}

TEST(Hatch, SegmentsEvery12Units)
{
    // A 100 × 50 rectangle gives 17 segments of two elements each (a move and a line), stepping 12
    // along x. The first runs from (−50, 0) to (0, 50), 45° across the full height. The last
    // starts at −50 + 16 × 12 = 142.
    const QPainterPath hatch = diagonalHatchPath(QRectF(0, 0, 100, 50));
    EXPECT_EQ(hatch.elementCount(), 17 * 2);
    EXPECT_DOUBLE_EQ(hatch.elementAt(0).x, -50);
    EXPECT_DOUBLE_EQ(hatch.elementAt(0).y, 0);
    EXPECT_DOUBLE_EQ(hatch.elementAt(1).x, 0);
    EXPECT_DOUBLE_EQ(hatch.elementAt(1).y, 50);
    EXPECT_DOUBLE_EQ(hatch.elementAt(32).x, 142);
    // A rectangle of negative size is not flipped: it gets no hatch at all.
    EXPECT_TRUE(diagonalHatchPath(QRectF(0, 0, -100, 50)).isEmpty());
    EXPECT_TRUE(diagonalHatchPath(QRectF(0, 0, 100, -50)).isEmpty());
}

TEST(Throbber, LeadSpokeFollowsTheClock)
{
    struct Case {
        double t;
        int count;
        double revolution;
        int lead;
    };
    // The cases fit the lead being the fractional part of t / revolution times the count, rounded
    // down. For 10.3 at revolution 1, 0.3 × 8 = 2.4 gives spoke 2. For 3.5 at revolution 2 the
    // turn count is 1.75, and 0.75 × 8 = 6 gives spoke 6. A zero count, a zero revolution or a
    // negative time each give spoke 0.
    for (const Case& c : {Case{10.3, 8, 1, 2}, Case{0, 8, 1, 0}, Case{0.125, 8, 1, 1}, Case{0.999, 8, 1, 7},
                          Case{3.5, 8, 2, 6}, Case{1.0, 0, 1, 0}, Case{1.0, 8, 0, 0}, Case{-0.1, 8, 1, 0}})
        EXPECT_EQ(throbberLeadIndex(c.t, c.count, c.revolution), c.lead) << c.t << " " << c.count;
}

TEST(Throbber, LeadSpokeIsOpaqueAndTheNextFaintest)
{
    QImage img = canvasImage(100, 100);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        drawThrobber(p, QSizeF(100, 100), 0, 8, Qt::black);
    }
    // Spoke 0 points up (from 17 to 47 above the centre), spoke 1 at 45° clockwise.
    EXPECT_LT(px(img, 50, 20).red(), 10);
    // At time 0 spoke 0 leads and is black. (72, 28) lies about 31 from the centre on the 45°
    // diagonal, inside spoke 1's 17–47 span.
    const int next = px(img, 50 + 22, 50 - 22).red();
    // Red near 255 × 0.85 ≈ 217 means spoke 1, the one just after the lead, is darkened by only
    // 0.15 and so is the faintest.
    EXPECT_NEAR(next, 255 * 0.85, 8);
    // The spoke behind the lead (counter-clockwise, i = 7) is the second darkest.
    EXPECT_NEAR(px(img, 50 - 22, 50 - 22).red(), 255 * (1 - 0.8786), 8);

    // With a count of zero nothing is drawn, and the centre stays white.
    QImage none = canvasImage(10, 10);
    QPainter p(&none);
    drawThrobber(p, QSizeF(10, 10), 0, 0, Qt::black);
    EXPECT_EQ(px(none, 5, 5), QColor(Qt::white));
}

TEST(GradientField, BlobsFollowPulseAndSpeed)
{
    Layer l;
    l.kind = LayerKind::gradientField;
    l.size = {400, 200};
    l.gradientPulseAmount = 2; // behaves like 1
    l.gradientWarpSpeed = -3;  // behaves like 0
    // These track the extremes of radius and of peak alpha over every blob of every sample, 400
    // samples over 20 seconds.
    double rMin = 1e9, rMax = 0, aMin = 1, aMax = 0;
    for (double t = 0; t < 20; t += 0.05) {
        const GradientFieldGeometry g = gradientFieldGeometry(l, t);
        EXPECT_DOUBLE_EQ(g.theta, 0);
        EXPECT_DOUBLE_EQ(g.blobs[0].x, 200); // still: positions follow the warp phase only
        for (const GradientBlob& b : g.blobs) {
            rMin = std::min(rMin, b.r), rMax = std::max(rMax, b.r);
            aMin = std::min(aMin, b.peakAlpha), aMax = std::max(aMax, b.peakAlpha);
        }
    }
    // R is 0.55 of the 200-unit height, here 110. A full pulse swings it by ±20 %, from 88 to 132.
    const double R = 200 * 0.55;
    EXPECT_NEAR(rMin, 0.8 * R, 0.5);
    EXPECT_NEAR(rMax, 1.2 * R, 0.5);
    EXPECT_NEAR(aMin, 0.27225, 0.002);
    EXPECT_NEAR(aMax, 0.495, 0.002);

    // With no pulse and a zero size, the blobs still come out with radius 0.55 and peak alpha
    // 0.495, the top of the alpha range above.
    l.gradientPulseAmount = 0;
    l.size = {0, 0};
    const GradientFieldGeometry still = gradientFieldGeometry(l, 3.3);
    EXPECT_DOUBLE_EQ(still.blobs[1].r, 0.55);
    EXPECT_DOUBLE_EQ(still.blobs[1].peakAlpha, 0.495);
}

TEST(GradientField, RunsFromFillOnTheLeftToStrokeOnTheRightAtTimeZero)
{
    Layer l;
    l.kind = LayerKind::gradientField;
    l.size = {400, 100};
    l.fill = {1, 0, 0, 1};
    l.stroke = {0, 0, 1, 1};
    QImage img = canvasImage(400, 100);
    // The field is painted through the full scene path at time 0. Red must dominate blue by over
    // 100 at x = 1, and blue must dominate at x = 398.
    paint(img, sceneOf(400, 100, {plainNode(l)}), plainCanvas(img));
    const QColor left = px(img, 1, 2), right = px(img, 398, 2);
    EXPECT_GT(left.red(), left.blue() + 100);
    EXPECT_GT(right.blue(), right.red() + 100);
}

TEST(GradientField, QuickFillLooksLikeTheExactDrawing)
{
    // An opaque, unturned field is filled from a coarse grid over the pixels it covers whole (the
    // pixels its edges cross, between whole pixels, are drawn exactly); everything else is drawn
    // gradient by gradient. Source-atop over an opaque image draws the same picture through the exact
    // route, so the two are compared.
    struct Case {
        QSize size;
        double scale;
        double time;
        bool clipped;
        QPointF offset; // device pixels
    };
    for (const Case& c : {Case{{1920, 1080}, 1, 0.7, false, {}}, Case{{1920, 1080}, 0.5, 3.1, false, {}},
                          Case{{160, 90}, 1, 5.2, false, {}}, Case{{600, 300}, 2, 1.3, true, {}},
                          Case{{1920, 1080}, 0.675, 2.2, false, {152, 85.5}},
                          Case{{600, 300}, 1.5, 4.4, true, {3.25, 2.7}}, Case{{160, 90}, 0.9, 0.3, false, {0.4, 0}}}) {
        Layer l;
        l.kind = LayerKind::gradientField;
        l.size = {double(c.size.width()), double(c.size.height())};
        l.fill = {0.77, 0.84, 1, 1};
        l.stroke = {1, 0.84, 0.93, 1};
        l.gradientWarpSpeed = 0.6;
        l.gradientPulseAmount = 0.5;
        // The image holds the scaled field plus its offset, with two pixels spare. For example,
        // 1920 × 0.675 + 152 = 1448 gives 1450 wide, and 1080 × 0.675 + 85.5 = 814.5 truncates to
        // 814, so the image is 816 high.
        const int w = int(c.size.width() * c.scale + c.offset.x()) + 2;
        const int h = int(c.size.height() * c.scale + c.offset.y()) + 2;
        QImage quick = canvasImage(w, h), exact = canvasImage(w, h);
        for (QImage* img : {&quick, &exact}) {
            QPainter p(img);
            p.setRenderHint(QPainter::Antialiasing);
            // This clip keeps the middle half; drawing must stay inside it, which is checked at
            // (2, 2) below.
            if (c.clipped)
                p.setClipRect(QRect(w / 4, h / 4, w / 2, h / 2));
            // Translation comes before scaling, so the offset stays in device pixels while the
            // field's units are scaled from that point.
            p.translate(c.offset);
            p.scale(c.scale, c.scale);
            // Over an opaque white ground SourceAtop blends the same as SourceOver, so any
            // difference between the images comes from the drawing route alone.
            if (img == &exact)
                p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            paintGradientField(p, l, c.time);
        }
        // At most 2 per channel may separate the two routes.
        EXPECT_LE(maxDifference(quick, exact), 2) << c.size.width() << " × " << c.size.height() << " at " << c.scale
                                                  << " from " << c.offset.x() << ", " << c.offset.y();
        if (c.clipped) {
            EXPECT_EQ(px(quick, 2, 2), QColor(Qt::white)) << "the clip holds";
        }
    }
}

TEST(VideoPlaceholder, PaintsPanelHatchAndBorderInsideItsRect)
{
    QImage img = canvasImage(400, 300);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        paintVideoMissingPlaceholder(p, QRectF(50, 50, 300, 200), 1);
    }
    // The panel spans 50–350 by 50–250, so (20, 20) lies outside it.
    EXPECT_EQ(px(img, 20, 20), QColor(Qt::white)) << "hatching is cut at the rect";
    // The grey panel shows between hatch lines; the accent shows on the border.
    int grey = 0, accent = 0;
    // This scans 60 pixels of row 80 inside the panel. Near-217 greys count as panel, and pixels
    // with blue above red by more than 40 count as accent.
    for (int x = 60; x < 120; ++x) {
        const QColor c = px(img, x, 80);
        grey += (std::abs(c.red() - 217) < 4 && std::abs(c.blue() - 217) < 4);
        accent += (c.blue() > c.red() + 40);
    }
    EXPECT_GT(grey, 20);
    EXPECT_GT(accent, 2);
}

TEST(TVSnow, SquaresOfGreyWithScanlinesOnlyWhenTall)
{
    QImage tall = canvasImage(100, 41);
    {
        QPainter p(&tall);
        paintTVSnow(p, QSizeF(100, 41));
    }
    int darker = 0, grey = 0;
    // Every third column from 1 to 97 gives 33 samples. All must be neutral grey at y = 39. At y =
    // 40 each must be darker than the pixel above, unless the pixel above is below 6 and so can
    // hardly darken.
    for (int x = 1; x < 100; x += 3) {
        const QColor above = px(tall, x, 39), line = px(tall, x, 40);
        grey += above.red() == above.green() && above.green() == above.blue();
        darker += line.red() < above.red() || above.red() < 6;
    }
    EXPECT_EQ(grey, 33);
    EXPECT_EQ(darker, 33) << "the scanline at y = 40 darkens its square";

    QImage small = canvasImage(9, 9);
    {
        QPainter p(&small);
        paintTVSnow(p, QSizeF(9, 9));
    }
    // At 9 high there are no scanlines, so rows 0 and 1 match column by column.
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(px(small, x, 0), px(small, x, 1)) << "no scanlines at 9 high";

    QImage again = canvasImage(9, 9);
    {
        QPainter p(&again);
        paintTVSnow(p, QSizeF(9, 9));
    }
    // Two draws at the same size give identical images, so the noise is deterministic.
    EXPECT_EQ(small, again) << "the same noise on every draw";
}
