#include "cpu/CpuTestUtil.h"

#include "export/cpu/CpuFrameRenderer.h"
#include "render/eval/SceneEvaluator.h"
#include "render/paint/ScenePainter.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>

using namespace knt;
using namespace knt::test;

namespace {

TweenScene lineAndTextScene()
{
    TweenScene scene = blankScene(300, 150);
    Layer text;
    text.kind = LayerKind::text;
    text.text = "Kinetrope";
    text.fontSize = 32;
    text.textColor = {0.1, 0.1, 0.1, 1};
    text.fill = {0, 0, 0, 0};
    text.transform.x = 20;
    text.transform.y = 10;
    text.size = {220, 50};
    scene.layers.push_back(text);

    Layer line;
    line.kind = LayerKind::line;
    line.lineShape = LineShape::freeform;
    line.linePoints = {{0, 0}, {120, 40}, {240, 10}};
    line.lineCurved = true;
    line.lineArrowEnd = true;
    line.strokeWidth = 4;
    line.stroke = kBlue;
    line.transform.x = 30;
    line.transform.y = 80;
    line.size = {240, 50};
    scene.layers.push_back(line);

    Layer arc;
    arc.kind = LayerKind::line;
    arc.lineShape = LineShape::arc;
    arc.lineArrowStart = true;
    // Wide enough that its head's outline is above the smallest one at half size too: the canvas
    // counts that minimum in view points and a movie in scene units, so below it the two differ.
    arc.strokeWidth = 4;
    arc.stroke = kRed;
    arc.transform.x = 180;
    arc.transform.y = 100;
    arc.size = {100, 40};
    scene.layers.push_back(arc);
    return scene;
}

// The scene as the editing canvas draws it at `scale`, without shade or border.
QImage canvasPicture(const TweenScene& scene, double t, double scale)
{
    const QSize size(int(scene.width * scale), int(scene.height * scale));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    PaintOptions options = PaintOptions::canvas(SceneFit{0, 0, scale}, QSizeF(size), t, false);
    options.offCanvasShade = false;
    options.border = false;
    QPainter p(&img);
    paintScene(p, evaluateScene(scene, t, EvaluateOptions{}), options);
    return img;
}

// The same picture painted as the canvas paints it on several threads: in bands of `rows` rows, each
// band through an image of its own rows.
QImage canvasPictureInBands(const TweenScene& scene, double t, int rows)
{
    const QSize size(int(scene.width), int(scene.height));
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    for (int top = 0; top < size.height(); top += rows) {
        const int n = std::min(rows, size.height() - top);
        QImage device(img.bits() + qsizetype(top) * img.bytesPerLine(), size.width(), n, img.bytesPerLine(),
                      QImage::Format_ARGB32_Premultiplied);
        PaintOptions options = PaintOptions::canvas(SceneFit{0, 0, 1}, QSizeF(size), t, false);
        options.offCanvasShade = false;
        options.border = false;
        options.paintedPixels = QRect(0, top, size.width(), n);
        options.partDevice = true;
        QPainter p(&device);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(0, -top);
        paintScene(p, evaluateScene(scene, t, EvaluateOptions{}), options);
    }
    return img;
}

struct Difference {
    int inked = 0;  // pixels of the export that are not the background
    int differ = 0; // pixels whose channels differ by more than 24 between the pictures
};

Difference compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb pa = a.pixel(x, y), pb = b.pixel(x, y);
            if (pa != qRgb(255, 255, 255))
                ++d.inked;
            const int delta = std::max(
                {std::abs(qRed(pa) - qRed(pb)), std::abs(qGreen(pa) - qGreen(pb)), std::abs(qBlue(pa) - qBlue(pb))});
            if (delta > 24)
                ++d.differ;
        }
    return d;
}

} // namespace

TEST(CpuLineText, TextAndLinesAppearWhereTheCanvasDrawsThem)
{
    const TweenScene scene = lineAndTextScene();
    cpu::CpuFrameRenderer renderer;
    for (const double scale : {1.0, 0.5}) {
        exporter::FrameSpec spec;
        spec.size = QSize(int(300 * scale), int(150 * scale));
        const QImage movie = renderer.renderFrame(scene, 0, spec);
        const Difference d = compare(movie, canvasPicture(scene, 0, scale));
        EXPECT_GT(d.inked, int(1500 * scale * scale)) << scale;
        EXPECT_LE(d.differ, 3) << scale;
    }
}

TEST(CpuLineText, DrawOnAndTypeOnFollowTheSpanEffects)
{
    TweenScene scene = lineAndTextScene();
    scene.layers.resize(2);
    TimeSpan textSpan(0, 4);
    textSpan.effects.push_back(SpanEffect(SpanEffectKind::typeOn, 1.0));
    scene.layers[0].spans = {textSpan};
    TimeSpan lineSpan(0, 4);
    lineSpan.effects.push_back(SpanEffect(SpanEffectKind::drawOn, 1.0));
    scene.layers[1].spans = {lineSpan};
    cpu::CpuFrameRenderer renderer;
    exporter::FrameSpec spec;
    spec.size = QSize(300, 150);
    for (const double t : {0.3, 0.6, 2.0}) {
        const QImage movie = renderer.renderFrame(scene, t, spec);
        const Difference d = compare(movie, canvasPicture(scene, t, 1));
        EXPECT_LE(d.differ, 3) << t;
    }
    // Part-way, less is drawn than at the end.
    const QImage early = renderer.renderFrame(scene, 0.3, spec);
    const QImage late = renderer.renderFrame(scene, 2.0, spec);
    EXPECT_LT(compare(early, early).inked * 2, compare(late, late).inked);
}

// An arc bent far beyond its box (bends run from -10 to 10 half-heights) swings out of the box;
// the canvas draws all of it, in every band, as the movie does, also when the line is translucent
// and drawn through a layer of its own.
TEST(CpuLineText, ArcsBentFarOutOfTheirBoxAppearWholeOnTheCanvas)
{
    cpu::CpuFrameRenderer renderer;
    exporter::FrameSpec spec;
    spec.size = QSize(300, 260);
    for (const double bend : {5.4, 4.94, 8.86, -7.0}) {
        for (const double opacity : {1.0, 0.8}) {
            TweenScene scene = blankScene(300, 260);
            Layer arc;
            arc.kind = LayerKind::line;
            arc.lineShape = LineShape::arc;
            arc.lineArcBend = bend;
            arc.lineArrowStart = true;
            arc.lineArrowEnd = true;
            arc.strokeWidth = 3;
            arc.stroke = kRed;
            arc.opacity = opacity;
            arc.transform.x = 40;
            arc.transform.y = 100;
            arc.size = {200, 40};
            scene.layers.push_back(arc);
            const QImage movie = renderer.renderFrame(scene, 0, spec);
            // Ink far below (or above) the box: the bottom (top) of the curve.
            int outside = 0;
            for (int y = 0; y < movie.height(); ++y)
                if (y < 80 || y > 160)
                    for (int x = 0; x < movie.width(); ++x)
                        outside += movie.pixel(x, y) != qRgb(255, 255, 255);
            EXPECT_GT(outside, 100) << bend;
            for (const int rows : {260, 10}) {
                const Difference d = compare(movie, canvasPictureInBands(scene, 0, rows));
                EXPECT_LE(d.differ, 3) << "bend " << bend << ", opacity " << opacity << ", bands of " << rows;
            }
        }
    }
}
