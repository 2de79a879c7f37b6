// Layers far larger than any picture (3e9 units wide, 1.79e308, scaled by 9.2e18 or -1e12) over a
// gradient field: the painter turns every such size into whole pixels, which an int cannot hold, and
// cuts boxes that reach past kPixelReach device pixels there. Each must paint what it covers, the
// canvas and a movie frame alike, and nothing may overflow (this suite is also built with the
// undefined-behaviour sanitizer).

#include "export/cpu/CpuFrameRenderer.h"
#include "export/headless/HeadlessExport.h"
#include "model/Document.h"
#include "render/eval/SceneEvaluator.h"
#include "render/paint/ScenePainter.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/Placeholders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace knt {
namespace {

TweenDocument hostileDocument(const QString& name)
{
    QFile file(test::sourceDir() + "/tests/hostile/fixtures/" + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = file.readAll();
    return TweenDocument::decode(std::string_view(bytes.constData(), std::size_t(bytes.size()))).document;
}

bool isBlack(const QColor& c)
{
    return c.red() < 8 && c.green() < 8 && c.blue() < 8;
}

// The fixture's scenes, each a gradient field under a black rectangle: where the rectangle covers.
struct CoverCase {
    const char* scene;
    bool coversTopLeft; // scene point (10, 10)
    bool coversMiddle;  // scene point (300, 300)
};

const CoverCase kCovers[] = {
    {"3e9 wide", true, false},    {"1.79e308 wide", true, true}, {"9.2e18 wide", true, true},
    {"scale 9.2e18", true, true}, {"scale -1e12", true, true},   {"3e9 off to the left", true, false},
};

// The scene as the editing canvas draws it at `scale` (no shade, no border), over black as a movie
// frame starts.
QImage canvasPicture(const TweenScene& scene, double t, double scale)
{
    QImage img(int(scene.width * scale), int(scene.height * scale), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    PaintOptions o = PaintOptions::canvas(SceneFit{0, 0, scale}, QSizeF(img.size()), t, false);
    o.offCanvasShade = false;
    o.border = false;
    QPainter p(&img);
    paintScene(p, evaluateScene(scene, t, EvaluateOptions{}), o);
    return img;
}

// Pixels whose channels differ by more than 24 between two pictures of one size.
int differingPixels(const QImage& a, const QImage& b)
{
    int differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            differ += std::max({std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)),
                                std::abs(qBlue(pa) - qBlue(pb))}) > 24;
        }
    return differ;
}

TEST(HostilePainting, HugeCoversOverAGradientFieldPaintOnTheCanvasAndInTheMovie)
{
    const TweenDocument doc = hostileDocument("huge-covers.knt");
    ASSERT_EQ(doc.scenes.size(), std::size(kCovers));
    cpu::CpuFrameRenderer renderer;
    for (std::size_t i = 0; i < doc.scenes.size(); ++i) {
        const TweenScene& scene = doc.scenes[i];
        const CoverCase& c = kCovers[i];
        ASSERT_EQ(scene.name.value_or(""), c.scene);
        SCOPED_TRACE(c.scene);

        // The canvas, at two zooms (whole pixels and between them).
        for (double scale : {1.0, 0.37}) {
            const QImage canvas = canvasPicture(scene, 0.5, scale);
            const int mid = int(300 * scale);
            EXPECT_EQ(isBlack(canvas.pixelColor(10, 10)), c.coversTopLeft) << "canvas at " << scale;
            EXPECT_EQ(isBlack(canvas.pixelColor(mid, mid)), c.coversMiddle) << "canvas at " << scale;
        }

        // A movie frame at half size, and the canvas at the same size and time: the same picture
        // (the same geometry, clamped alike), up to the odd edge pixel.
        exporter::FrameSpec spec;
        spec.size = QSize(400, 300);
        spec.outputScale = 0.5;
        const QImage frame = renderer.renderFrame(scene, 0.5, spec);
        ASSERT_EQ(frame.size(), QSize(400, 300));
        EXPECT_EQ(isBlack(frame.pixelColor(5, 5)), c.coversTopLeft) << "movie";
        EXPECT_EQ(isBlack(frame.pixelColor(200, 150)), c.coversMiddle) << "movie";
        const QImage canvas = canvasPicture(scene, 0.5, 0.5);
        EXPECT_LE(differingPixels(canvas.convertToFormat(frame.format()), frame), 4) << "canvas and movie differ";
    }
}

TEST(HostilePainting, PixelsOfHugeValuesAreClamped)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(pixelFloor(3e9), kPixelReach);
    EXPECT_EQ(pixelCeil(-1e12), -kPixelReach);
    EXPECT_EQ(pixelRound(inf), kPixelReach);
    EXPECT_EQ(pixelRound(nan), 0);
    EXPECT_EQ(pixelFloor(-2.5), -3);
    EXPECT_EQ(pixelCeil(2.1), 3);

    EXPECT_EQ(alignedPixels(QRectF(0.5, 1.5, 2, 2)), QRectF(0.5, 1.5, 2, 2).toAlignedRect());
    EXPECT_EQ(alignedPixels(QRectF(-1.5e9, 0, 3e9, 100)), QRect(QPoint(-kPixelReach, 0), QPoint(kPixelReach - 1, 99)));
    EXPECT_EQ(alignedPixels(QRectF(0, 0, 1.79e308, inf)).right(), kPixelReach - 1);
    EXPECT_EQ(wholePixelsInside(QRectF(0.5, 0.5, 2, 2)), QRect(1, 1, 1, 1));
    EXPECT_EQ(wholePixelsInside(QRectF(-1.5e9, -4.6e18, 3e9, 9.2e18)).width(), 2 * kPixelReach);
    EXPECT_TRUE(wholePixelsInside(QRectF(nan, 0, 5, 5)).isEmpty());
}

TEST(HostilePainting, SnowOfAHugeVideoLayerDrawsOnlyWhatShows)
{
    QImage img(64, 48, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        paintTVSnow(p, QSizeF(1.7e308, 9.2e18));
    }
    int grey = 0;
    for (int x = 0; x < 64; x += 3)
        grey += img.pixelColor(x, 1) != QColor(Qt::white);
    EXPECT_GT(grey, 15);
}

// The headless run over every hostile fixture: a movie, or a failure that says why; never a crash
// (the suite also runs under the sanitizers).
TEST(HostileHeadless, EveryFixtureExportsOrFailsWithAReason)
{
    const QDir fixtures(test::sourceDir() + "/tests/hostile/fixtures");
    const QStringList names = fixtures.entryList({"*.knt"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::string movie = out.filePath(name + ".mp4").toStdString();
        std::ostringstream lines, diagnostics;
        const int status = runHeadlessExport(fixtures.filePath(name).toStdString(), movie, lines, diagnostics);
        if (status == 0) {
            EXPECT_GT(QFileInfo(QString::fromStdString(movie)).size(), 0);
            EXPECT_NE(lines.str().find("[headless] wrote "), std::string::npos) << lines.str();
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(diagnostics.str().find("[headless] export failed: "), std::string::npos) << diagnostics.str();
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(movie)));
        }
    }
}

} // namespace
} // namespace knt
