// The timeline's rows past the tallest widget Qt allows (16,777,215 points): every layer of a large
// document selected in a panel offscreen (1600 × 600), the list scrolled to its end, a page up and
// down there. Reports the list's height, whether the last section's last row is shown and painted
// at the bottom of the view, each step's time (edit to painted panel) and the peak memory.
//
//   knt_timeline_tall_bench               400,000 layers of only an id and a name (~20 M points)
//   knt_timeline_tall_bench 1000000       the count given
//
// Goal: the last row reached and painted; each step well under 100 ms.

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/tracks/LayerTrackRows.h"

#include <QApplication>
#include <QScrollBar>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace knt;

namespace {

double timed(TimelinePanel& panel, const std::function<void()>& step)
{
    const double t0 = bench::nowMs();
    step();
    bench::settle(panel);
    return bench::nowMs() - t0;
}

} // namespace

int main(int argc, char** argv)
{
    bench::useOffscreenPlatform();
    QApplication app(argc, argv);
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    const int count = argc > 1 ? std::atoi(argv[1]) : 400000;

    TweenDocument doc;
    doc.scenes.front().duration = 10;
    bench::addLayers(doc.scenes.front(), count, false);
    EditorState state(std::move(doc), prefs.store());
    EditorTimelineHost host(state);
    TimelinePanel panel(host);
    panel.setRowFactory(std::make_shared<LayerTrackRowFactory>());
    panel.resize(1600, 600);
    panel.show();
    timed(panel, [] {});

    OrderedSet<Uuid> all;
    for (const Layer& l : state.activeScene().layers)
        all.insert(l.id);
    const double selectMs = timed(panel, [&] { state.setSelectedLayerIDs(all); });
    TimelineRowsView& rows = *panel.rowsView();
    QScrollBar* bar = panel.trackArea()->verticalScrollBar();
    const double endMs = timed(panel, [&] { bar->setValue(bar->maximum()); });
    // The last row with a height (a layer without keyframes has an empty keyframe block).
    const auto& entries = rows.entries();
    auto lastRow = entries.rbegin();
    while (lastRow != entries.rend() && (lastRow->isTitle() || lastRow->height <= 0))
        ++lastRow;
    const QRectF last = lastRow == entries.rend() ? QRectF() : rows.rowRect(*lastRow);
    const bool shown = lastRow != entries.rend() && lastRow->row && QRectF(rows.rect()).contains(last) &&
        rows.lastPaintedRowCount() > 0;
    const double pageUpMs = timed(panel, [&] { bar->triggerAction(QAbstractSlider::SliderPageStepSub); });
    const double pageDownMs = timed(panel, [&] { bar->triggerAction(QAbstractSlider::SliderPageStepAdd); });

    std::printf("%d layers: list %d points high (the tallest widget: 16777215), view %d\n", count, rows.contentHeight(),
                rows.height());
    std::printf("  select all %.1f ms, scroll to end %.1f ms, page up %.1f ms, page down %.1f ms\n", selectMs, endMs,
                pageUpMs, pageDownMs);
    std::printf("  last row %s (top %.0f of %d); peak %.0f MB\n", shown ? "shown and painted" : "NOT REACHED",
                last.top(), rows.height(), bench::statusMB("VmHWM:"));
    return shown ? 0 : 1;
}
