// The canvas on scenes of many layers: what the canvas itself costs (layout of its pills, scene
// evaluation, the still picture and its chrome) after each edit, apart from the edit's own cost.
// An offscreen 1600 × 900 canvas over an editor of one scene of <layers> top-level layers, each
// step timed twice: the edit, then one paint of the canvas; then scene evaluation alone.
//   knt_canvas_large_bench [layers] [full|minimal]     (default: 20000 full)
//   KNT_BENCH_EVAL_ONLY=1 times the scene evaluation alone
// full: the scaling benchmark's layers (keyframes, spans, pulses, groups); minimal: layers of only
// a name and an opacity, as knt_make_large_document writes them.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "commands/Nudge.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "render/eval/SceneEvaluator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace knt;

namespace {

double msOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
    const bool minimal = !bench::fullLayersAsked(argc, argv, 2, true);

    TweenDocument doc;
    {
        TweenScene& scene = doc.scenes.front();
        scene.duration = 5;
        bench::addLayers(scene, count, !minimal);
    }
    MemoryPreferenceStore prefs;
    EditorState state(std::move(doc), prefs);
    state.setPlayhead(1.25);
    EditorCanvasModel model(state);
    SceneCanvas canvas(model);
    followEditor(&canvas, state);
    canvas.resize(1600, 900);
    canvas.fitSelection(true);

    QImage target(1600, 900, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
        QPainter painter(&target);
        canvas.render(&painter);
    };
    OrderedSet<Uuid> all;
    for (const Layer& layer : state.activeScene().layers)
        all.insert(layer.id);
    const OrderedSet<Uuid> one{state.activeScene().layers.front().id};

    std::printf("canvas, %d %s layers, 1600x900: edit ms / canvas paint ms\n", count, minimal ? "minimal" : "full");
    auto step = [&](const char* name, const std::function<void()>& edit) {
        const double editMs = edit ? msOf(edit) : 0.0;
        const double paintMs = msOf(paint);
        std::printf("  %-12s %9.1f %9.1f\n", name, editMs, paintMs);
        std::fflush(stdout); // the paints of a million layers take long: each line as it comes
    };
    // KNT_BENCH_EVAL_ONLY=1: scene evaluation alone (the paints of thousands of layers take long).
    const bool evalOnly = qEnvironmentVariableIsSet("KNT_BENCH_EVAL_ONLY");
    if (!evalOnly) {
        step("first paint", nullptr);
        step("repaint", nullptr);
        step("select one", [&] { state.setSelectedLayerIDs(one); });
        step("nudge one", [&] { nudgeSelected(state, 1, 0); });
        step("undo", [&] { state.undo(); });
        step("select all", [&] { state.setSelectedLayerIDs(all); });
        step("nudge all", [&] { nudgeSelected(state, 1, 0); });
        step("undo", [&] { state.undo(); });
        step("playhead", [&] { state.setPlayhead(2.5); });
    }
    // Scene evaluation alone (part of every paint after an edit), twice: the second from the
    // interpolation cache the first filled.
    for (int i = 0; i < 2; ++i) {
        std::size_t nodes = 0;
        const double ms = msOf([&] {
            nodes = evaluateScene(state.activeScene(), 1.25, EvaluateOptions{}, model.resolver()).nodes.size();
        });
        std::printf("  evaluation %9.1f ms (%zu nodes)\n", ms, nodes);
    }
    std::printf("  peak resident memory %.0f MB\n", bench::statusMB("VmHWM:"));
    return 0;
}
