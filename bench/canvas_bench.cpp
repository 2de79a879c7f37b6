// Canvas frame benchmark: the 1920 × 1080 showcase grown to 100 layers, an offscreen 1600 × 900
// canvas after its first fit with one layer selected, painted at 600 playhead times (paused, as
// when scrubbing). Reports the frame time (evaluation, the scene picture painted on a canvas worker,
// chrome) percentiles; the goal is p95 <= 12 ms. Also the plain single-threaded scene painter on the
// same frames, for comparison.
//   knt_canvas_bench [document.knt]      KNT_BENCH_ONE_CORE=1 holds the process to one core;
//   KNT_BENCH_CANVAS_ONLY=1 leaves the single-threaded comparison out (for a profile of the canvas)

#include "ProcessMemory.h"
#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "commands/LayerTree.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/PreferenceStore.h"
#include "render/eval/SceneEvaluator.h"
#include "render/paint/ScenePainter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <vector>

using namespace knt;

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsSet("KNT_BENCH_ONE_CORE")) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(sched_getcpu(), &set);
        sched_setaffinity(0, sizeof(set), &set);
    }

    QApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KNT_BENCH_SOURCE_DIR "/examples/showcase.knt");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = file.readAll();
    TweenDocument doc =
        TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).document;
    TweenScene& scene = doc.scenes.at(doc.clampedActiveIndex());
    // Grown with copies of its foreground layers (one backdrop and one shadowed window, as drawn).
    // KNT_BENCH_COPY_ALL=1 copies the backdrop and the window too.
    const std::size_t original = scene.layers.size();
    const std::size_t firstCopied =
        qEnvironmentVariableIsSet("KNT_BENCH_COPY_ALL") ? 0 : std::min<std::size_t>(2, original - 1);
    for (std::size_t i = 0; scene.layers.size() < 100; ++i) {
        Layer copy = regenerateIDs(scene.layers[firstCopied + i % (original - firstCopied)]);
        copy.transform.x += 37.0 * static_cast<double>(i % 9);
        copy.transform.y += 23.0 * static_cast<double>(i % 7);
        scene.layers.push_back(std::move(copy));
    }
    const Uuid selected = scene.layers[original / 2].id;

    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    state.setSelectedLayerIDs(OrderedSet<Uuid>{selected});
    EditorCanvasModel model(state);
    SceneCanvas canvas(model);
    canvas.resize(1600, 900);
    canvas.fitSelection(true);

    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    const double duration = state.activeScene().duration;
    std::vector<double> ms;
    ms.reserve(600);
    for (int i = 0; i < 620; ++i) {
        state.setPlayhead(duration * (i % 600) / 600.0);
        QElapsedTimer timer;
        timer.start();
        {
            QPainter painter(&target);
            canvas.render(&painter);
        }
        const double elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (i >= 20) // after warm-up (fonts, caches)
            ms.push_back(elapsed);
    }
    // The plain way for comparison: evaluation and the shared painter on this thread (no chrome).
    std::vector<double> evalMs;
    std::vector<double> paintMs;
    const LayerResolver resolve = model.resolver();
    const int plainTimes = qEnvironmentVariableIsSet("KNT_BENCH_CANVAS_ONLY") ? 0 : 600;
    for (int i = 0; i < plainTimes; ++i) {
        const double t = duration * i / 600.0;
        QElapsedTimer timer;
        timer.start();
        const DrawList list = evaluateScene(state.activeScene(), t, {}, resolve);
        evalMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        QPainter painter(&target);
        painter.setRenderHint(QPainter::Antialiasing);
        paintScene(painter, list, PaintOptions::canvas(canvas.currentFit(), QSizeF(1600, 900), t, false));
        paintMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(evalMs.begin(), evalMs.end());
    std::sort(paintMs.begin(), paintMs.end());
    if (plainTimes > 0)
        std::printf("  single-threaded: evaluation p50 %.2f ms, p95 %.2f ms; scene painter p50 %.2f ms, p95 %.2f ms\n",
                    evalMs[300], evalMs[570], paintMs[300], paintMs[570]);
    std::sort(ms.begin(), ms.end());
    auto pct = [&](double p) { return ms[static_cast<std::size_t>(p * static_cast<double>(ms.size() - 1))]; };
    std::printf("canvas frame, %zu layers, 1600x900, %zu times, %d cores: p50 %.2f ms, p95 %.2f ms, max %.2f ms "
                "(goal p95 <= 12 ms)\n",
                state.activeScene().layers.size(), ms.size(), ScenePictures::usableCores(), pct(0.5), pct(0.95),
                ms.back());
    std::printf("  peak resident memory %.0f MB\n", bench::statusMB("VmHWM:"));
    return pct(0.95) <= 12 ? 0 : 2;
}
