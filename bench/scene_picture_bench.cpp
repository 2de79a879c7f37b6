// The canvas's still picture of a scene of many layers, without the window: painted now in bands by
// the picture workers (as after every edit), and whole on one thread (as the painter draws a movie
// frame). Each way is timed three times; the best is shown.
//   knt_scene_picture_bench [layers] [full|minimal] [seconds]   (default: 1000000 minimal 1.25)
// minimal: layers of only a name and an opacity (0.5 … 0.9), as knt_make_large_document writes
// them: a million default boxes stacked on one spot. full: the scaling benchmark's layers.
// seconds: the scene time pictured; the full layers' pulses glow from 1.5 s on (2.0: every layer
// glows, so every layer's halo is blurred).
// Goal: the picture of a million stacked minimal layers painted now in well under a second (an edit
// of such a document is to be painted within one second, the scene's evaluation included).

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "canvas/ScenePictures.h"
#include "render/eval/SceneEvaluator.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace knt;

namespace {

double bestMsOf(const std::function<void()>& work)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const bool full = bench::fullLayersAsked(argc, argv, 2, false);
    const double time = argc > 3 ? std::atof(argv[3]) : 1.25;

    TweenScene scene;
    scene.width = 1920;
    scene.height = 1080;
    scene.duration = 5;
    bench::addLayers(scene, count, full);

    // The canvas's picture of a 1600 × 900 view with the scene fitted in it.
    PictureSpec spec;
    spec.list = evaluateScene(scene, time, EvaluateOptions{}, pureResolver());
    SceneFit fit;
    fit.scale = std::min(1600.0 / scene.width, 900.0 / scene.height) * 0.9;
    fit.originX = (1600 - scene.width * fit.scale) / 2;
    fit.originY = (900 - scene.height * fit.scale) / 2;
    spec.options = PaintOptions::canvas(fit, QSizeF(1600, 900), 1.25, false);
    spec.pixels = QSize(1600, 900);
    spec.underlay = QColor(236, 236, 236);
    scene.layers.clear();
    scene.layers.shrink_to_fit();

    ScenePictures pictures;
    std::printf("still picture of %d %s layers at %.2f s, 1600x900, %d workers: best of 3, ms\n", count,
                full ? "full" : "minimal stacked", time, pictures.workerCount());
    std::printf("  painted now in bands %9.1f\n", bestMsOf([&] { pictures.paintNow(spec, nullptr); }));
    std::fflush(stdout);
    std::printf("  whole on one thread  %9.1f\n", bestMsOf([&] { paintPicture(spec, nullptr); }));
    std::printf("  peak resident memory %.0f MB\n", bench::statusMB("VmHWM:"));
    return 0;
}
