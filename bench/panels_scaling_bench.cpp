// The side panels' share of an edit on a large document, offscreen: the layer list (rows, toolbar,
// a paint of the visible rows), the inspector (selection read, field refresh) and the menus' state,
// each as the document window runs them after an edit, without the canvas and the timeline.
//
//   knt_panels_scaling_bench [sizes…]        full layers (tools/LargeDocument.h), default 2000 20000 200000
//   knt_panels_scaling_bench --minimal N     N minimal layers (a million-layer document's layers)
//
// Each step is timed from the first change signal of the edit (the edit's own work is not counted)
// until all three views are up to date; median of three runs (ms). With KNT_PANELS_PARTS set, each
// update's inspector, list paint and menu times go to stderr. Goal: the panels' share grows no
// faster than the layers (a step at 10x the layers at most 10x the cost) and stays a small part of
// the 100 ms an edit of 20,000 layers may take from edit to painted window.

#include "BenchSupport.h"

#include "app/MemoryTuning.h"
#include "commands/LayerStyleClipboard.h"
#include "commands/Nudge.h"
#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "model/PreferenceStore.h"
#include "panels/LayerPanel.h"
#include "window/MenuState.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace knt;

namespace {

using bench::nowMs;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

TweenDocument minimalDocument(int count)
{
    TweenDocument doc;
    bench::addLayers(doc.scenes.front(), count, false);
    return doc;
}

void measure(const char* label, TweenDocument doc)
{
    MemoryPreferenceStore prefs;
    EditorState state(std::move(doc), prefs);
    state.setTextRefit([](Layer&) {});
    state.undoStack().clear();

    // Connected before the views, so it runs first: where the views' work starts.
    double firstSignal = -1;
    const auto mark = [&] {
        if (firstSignal < 0)
            firstSignal = nowMs();
    };
    QObject::connect(&state, &EditorState::documentChanged, mark);
    QObject::connect(&state, &EditorState::selectionChanged, mark);
    QObject::connect(&state, &EditorState::timelineSelectionChanged, mark);
    QObject::connect(&state, &EditorState::activeSceneChanged, mark);

    LayerPanel layers(state);
    layers.resize(240, 656);
    layers.show();
    inspector::InspectorPanel inspectorPanel(state);
    inspectorPanel.resize(280, 900);
    inspectorPanel.show();
    MenuStateMemo memo;
    QCoreApplication::processEvents();

    // The views as the window brings them up to date after an edit.
    const bool parts = std::getenv("KNT_PANELS_PARTS") != nullptr;
    const auto views = [&] {
        const double t0 = nowMs();
        inspectorPanel.refreshNow();
        const double t1 = nowMs();
        layers.listView()->repaint();
        const double t2 = nowMs();
        MenuStateInput in;
        in.memo = &memo;
        in.scene = &state.activeScene();
        in.selectedLayerIDs = &state.selectedLayerIDs();
        in.hasPropertiesClipboard = LayerStyleClipboard::shared().hasSnapshot();
        const MenuState s = computeMenuState(in);
        (void)s;
        if (parts)
            std::fprintf(stderr, "inspector %.1f, list paint %.1f, menus %.1f ms\n", t1 - t0, t2 - t1, nowMs() - t2);
    };
    const auto step = [&](const std::function<void()>& edit) {
        firstSignal = -1;
        const double start = nowMs();
        edit();
        const double edited = nowMs();
        views();
        const double end = nowMs();
        return end - (firstSignal >= 0 ? std::max(firstSignal, start) : edited);
    };

    OrderedSet<Uuid> all;
    for (const Layer& layer : state.activeScene().layers)
        all.insert(layer.id);
    const OrderedSet<Uuid> one{state.activeScene().layers.front().id};

    const std::vector<std::string> names{"select all", "nudge all", "undo", "select one", "nudge one", "undo one"};
    std::vector<std::vector<double>> ms(names.size());
    for (int run = 0; run < 3; ++run) {
        state.setSelectedLayerIDs({});
        views();
        ms[0].push_back(step([&] { state.setSelectedLayerIDs(all); }));
        ms[1].push_back(step([&] { nudgeSelected(state, 1, 0); }));
        ms[2].push_back(step([&] { state.undo(); }));
        ms[3].push_back(step([&] { state.setSelectedLayerIDs(one); }));
        ms[4].push_back(step([&] { nudgeSelected(state, 1, 0); }));
        ms[5].push_back(step([&] { state.undo(); }));
    }
    std::printf("%14s", label);
    for (const auto& v : ms)
        std::printf(" %11.1f", median(v));
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    tuneMemoryAllocator();
    bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    std::printf("%14s %11s %11s %11s %11s %11s %11s   (ms, views only, median of 3)\n", "layers", "select all",
                "nudge all", "undo", "select one", "nudge one", "undo one");
    if (argc == 3 && std::strcmp(argv[1], "--minimal") == 0) {
        const int n = std::atoi(argv[2]);
        measure((std::to_string(n) + " minimal").c_str(), minimalDocument(n));
        return 0;
    }
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {2000, 20000, 200000};
    for (int n : sizes)
        measure(std::to_string(n).c_str(), makeLargeDocument(n));
    return 0;
}
