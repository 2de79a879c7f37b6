// How the timeline panel alone scales with the layers: the real track rows in a panel offscreen
// (1600 × 600) over a generated document (tools/LargeDocument.h), each step timed from the edit
// to the painted panel: select all, a change of every layer's x, its undo, scrolling to the
// bottom of all sections, select one (the scene summary row), the playhead moved.
//
//   knt_timeline_scaling_bench                 2,000 and 20,000 full layers
//   knt_timeline_scaling_bench 2000 200000     the sizes given
//   knt_timeline_scaling_bench --minimal 1000000   layers of only an id and a name
//
// Goal: each step at 20,000 layers at most 10 × its cost at 2,000 (and far under 100 ms).

#include "BenchSupport.h"

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/LayerTrackRows.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace knt;

namespace {

// The better of two runs of `step` (each followed by `reset`, untimed). With KNT_BENCH_MARKS set,
// each run's start and end (CLOCK_MONOTONIC seconds) go to stderr, for `perf report --time`.
double timed(TimelinePanel& panel, const char* name, const std::function<void()>& step,
             const std::function<void()>& reset = {})
{
    static const bool marks = std::getenv("KNT_BENCH_MARKS") != nullptr;
    double best = 1e300;
    for (int run = 0; run < 2; ++run) {
        const double t0 = bench::nowMs();
        step();
        bench::settle(panel);
        const double t1 = bench::nowMs();
        if (marks)
            std::fprintf(stderr, "mark %s %.6f,%.6f\n", name, t0 / 1000.0, t1 / 1000.0);
        best = std::min(best, t1 - t0);
        if (reset) {
            reset();
            bench::settle(panel);
        }
    }
    return best;
}

TweenDocument minimalDocument(int count)
{
    TweenDocument doc;
    TweenScene& scene = doc.scenes.front();
    scene.duration = 10;
    bench::addLayers(scene, count, false);
    return doc;
}

const std::vector<std::string> kSteps{"open",          "select all", "edit all", "undo",
                                      "scroll to end", "select one", "playhead"};

std::map<std::string, double> measure(TweenDocument doc, PreferenceStore& prefs)
{
    std::map<std::string, double> ms;
    EditorState state(std::move(doc), prefs);
    EditorTimelineHost host(state);
    std::unique_ptr<TimelinePanel> panel;
    const double t0 = bench::nowMs();
    panel = std::make_unique<TimelinePanel>(host);
    panel->setRowFactory(std::make_shared<LayerTrackRowFactory>());
    panel->resize(1600, 600);
    panel->show();
    bench::settle(*panel);
    ms["open"] = bench::nowMs() - t0;

    OrderedSet<Uuid> all;
    for (const Layer& l : state.activeScene().layers)
        all.insert(l.id);
    const OrderedSet<Uuid> one{all.first()};
    ms["select all"] = timed(
        *panel, "select all", [&] { state.setSelectedLayerIDs(all); }, [&] { state.setSelectedLayerIDs({}); });
    state.setSelectedLayerIDs(all);
    bench::settle(*panel);
    ms["edit all"] = timed(
        *panel, "edit all",
        [&] {
            state.mutate("Nudge", [](TweenDocument& d) {
                for (Layer& l : d.scenes[d.clampedActiveIndex()].layers)
                    l.transform.x += 1;
            });
        },
        [&] { state.undoStack().undo(); });
    state.mutate("Nudge", [](TweenDocument& d) {
        for (Layer& l : d.scenes[d.clampedActiveIndex()].layers)
            l.transform.x += 1;
    });
    bench::settle(*panel);
    ms["undo"] = timed(
        *panel, "undo", [&] { state.undoStack().undo(); }, [&] { state.undoStack().redo(); });
    QScrollBar* bar = panel->trackArea()->verticalScrollBar();
    ms["scroll to end"] = timed(
        *panel, "scroll to end", [&] { bar->setValue(bar->maximum()); }, [&] { bar->setValue(0); });
    ms["select one"] = timed(
        *panel, "select one", [&] { state.setSelectedLayerIDs(one); }, [&] { state.setSelectedLayerIDs(all); });
    state.setSelectedLayerIDs(one);
    bench::settle(*panel);
    double t = 1;
    ms["playhead"] = timed(*panel, "playhead", [&] { state.setPlayhead(t += 0.1); });
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);

    bool minimal = false;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minimal") == 0)
            minimal = true;
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {2000, 20000};
    std::vector<std::map<std::string, double>> results;
    for (int n : sizes) {
        results.push_back(measure(minimal ? minimalDocument(n) : makeLargeDocument(n), prefs.store()));
        std::printf("%8d layers:", n);
        for (const std::string& s : kSteps)
            std::printf("  %s %.1f", s.c_str(), results.back()[s]);
        std::printf(" ms\n");
    }
    std::printf("\n%-14s", "step");
    for (int n : sizes)
        std::printf("%12d", n);
    std::printf("\n");
    for (const std::string& s : kSteps) {
        std::printf("%-14s", s.c_str());
        for (const auto& r : results)
            std::printf("%12.1f", r.at(s));
        std::printf("\n");
    }
    return 0;
}
