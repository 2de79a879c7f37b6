// Hostile scales on the canvas: one layer with a drop shadow (or a glow) scaled by 1e3 and by 1e9 in
// a 1920 × 1080 scene, painted as the canvas paints it (fit 1 at pixel ratio 1 and 2, and fit 0.5).
// Its shadow covers the whole view, so the painting must cost what the view shows, not what the
// layer would cover. Prints milliseconds per picture:
//   knt_hostile_paint_bench [runs] [scale]      default 3 runs, scales 1e3 and 1e9
// Goal: every picture well under a second (the window may not freeze longer than that).

#include "render/eval/SceneEvaluator.h"
#include "render/paint/ScenePainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace knt;

namespace {

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

TweenScene sceneWith(LayerKind kind, double scale, bool glow)
{
    TweenScene scene;
    scene.width = 1920;
    scene.height = 1080;
    Layer layer;
    layer.kind = kind;
    layer.transform.x = 900;
    layer.transform.y = 500;
    layer.size = {120, 80};
    layer.transform.scaleX = layer.transform.scaleY = scale;
    layer.fill = {0.2, 0.4, 0.9, 0.8};
    layer.stroke = {0, 0, 0, 1};
    layer.strokeWidth = 2;
    layer.shadow = ShadowPreset::high;
    layer.text = "Hostile";
    if (glow)
        layer.pulses.emplace_back(0.0);
    scene.layers.push_back(layer);
    return scene;
}

double paintMs(const TweenScene& scene, double fit, double ratio, int runs)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        QImage img(int(1920 * fit * ratio), int(1080 * fit * ratio), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(ratio);
        img.fill(Qt::white);
        const double t0 = nowMs();
        PaintOptions o = PaintOptions::canvas(SceneFit{0, 0, fit}, QSizeF(1920 * fit, 1080 * fit), 0.1, false);
        QPainter p(&img);
        paintScene(p, evaluateScene(scene, 0.1, EvaluateOptions{}), o);
        p.end();
        best = std::min(best, nowMs() - t0);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::vector<double> scales =
        argc > 2 ? std::vector<double>{std::atof(argv[2])} : std::vector<double>{1e3, 1e9};
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    struct Kind {
        const char* name;
        LayerKind kind;
        bool glow;
    };
    const Kind kinds[] = {{"rectangle", LayerKind::rectangle, false},
                          {"ellipse", LayerKind::ellipse, false},
                          {"text", LayerKind::text, false},
                          {"glowing rectangle", LayerKind::rectangle, true}};
    struct View {
        const char* name;
        double fit, ratio;
    };
    const View views[] = {{"fit 1", 1, 1}, {"fit 1 at ratio 2", 1, 2}, {"fit 0.5", 0.5, 1}};
    for (double scale : scales)
        for (const Kind& kind : kinds)
            for (const View& view : views)
                std::printf("%-18s scaled %.0e with a shadow, %-16s %9.1f ms\n", kind.name, scale, view.name,
                            paintMs(sceneWith(kind.kind, scale, kind.glow), view.fit, view.ratio, runs));
    return 0;
}
