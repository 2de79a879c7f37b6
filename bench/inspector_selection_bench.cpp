// The inspector on a large selection, offscreen, without the rest of the window: the panel alone
// on documents of full layers (tools/LargeDocument.h), every layer selected.
//
//   knt_inspector_selection_bench [sizes…]     default 2000 20000
//
// Reported per size, median of a few runs (ms):
//  - select all: the scene's editor gives way to the layer editor of the whole selection;
//  - refresh: the same selection read again after a playhead move (values in place);
//  - edit: the selection read again after the document changed (a nudge of every layer).
// Goal: each well under the 100 ms an edit of 20,000 layers may take from edit to painted window,
// and growing no faster than the layers.

#include "LargeDocument.h"

#include "app/MemoryTuning.h"
#include "commands/Nudge.h"
#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace knt;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timeMs(F&& run)
{
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    tuneMemoryAllocator();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferenceStore prefs;
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {2000, 20000};
    std::printf("%8s %12s %12s %12s   (ms, median of 5)\n", "layers", "select all", "refresh", "edit");
    for (int n : sizes) {
        EditorState state(makeLargeDocument(n), prefs);
        state.setTextRefit([](Layer&) {});
        OrderedSet<Uuid> all;
        for (const Layer& layer : state.activeScene().layers)
            all.insert(layer.id);
        inspector::InspectorPanel panel(state);
        panel.resize(280, 900);
        panel.show();
        std::vector<double> select, refresh, edit;
        for (int run = 0; run < 5; ++run) {
            state.setSelectedLayerIDs({});
            panel.refreshNow();
            select.push_back(timeMs([&] {
                state.setSelectedLayerIDs(all);
                panel.refreshNow();
            }));
            refresh.push_back(timeMs([&] {
                state.setPlayhead(0.1 * (run + 1));
                panel.refreshNow();
            }));
            nudgeSelected(state, 1, 0);
            edit.push_back(timeMs([&] { panel.refreshNow(); }));
        }
        std::printf("%8d %12.1f %12.1f %12.1f\n", n, median(select), median(refresh), median(edit));
        std::fflush(stdout);
    }
    return 0;
}
