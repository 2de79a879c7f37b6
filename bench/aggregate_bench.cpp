// Aggregate timeline rows: folding the four rows' groups for 100 layers (2,000 keyframes, 300
// spans, 200 pulses, 10 video clips), a marker-drag move event with 50 items under the marker and
// 20 other selected items carried along (both pushes on), a span-bar move event with the same
// selection, and a full repaint of the "ALL LAYERS" section of a 1,600-point panel. Reported:
// median and 95th percentile. Run on one core: taskset -c 0 ./aggregate_bench

#include "commands/ripple/TimelineRippleState.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/aggregate/AggregateDrags.h"
#include "timeline/tracks/aggregate/AggregateGrouping.h"
#include "timeline/tracks/aggregate/AggregateRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace knt;
using namespace knt::aggregate;

namespace {

// 100 layers: 20 keyframes, 3 spans and 2 pulses each; every tenth a video layer. Keyframe k of
// every layer sits at the same time (so markers collapse 100 items), offset on half the layers.
TweenScene benchScene()
{
    // A 30 s, 60 fps scene. The ten layers 0, 10, …, 90 are video layers, each with a clip and a
    // 20 s video length.
    TweenScene scene;
    scene.duration = 30;
    scene.fps = 60;
    for (int i = 0; i < 100; ++i) {
        Layer l;
        l.name = "Layer " + std::to_string(i);
        if (i % 10 == 0) {
            l.kind = LayerKind::video;
            l.videoClip = VideoClip(i / 10, i / 10 + 5, 0);
            l.videoDuration = 20;
        }
        // The offset spreads layers apart: 0.35 more on odd layers, plus 0.01 per step of i % 7.
        // Example i = 3: 0.005 + 0.35 + 0.03 = 0.385.
        const double o = 0.005 + (i % 2) * 0.35 + (i % 7) * 0.01;
        // Spans run from o to o + 4, o + 8 to o + 12 and o + 16 to o + 22, and pulses sit at o + 2
        // and o + 14.
        l.spans = {TimeSpan(o, o + 4), TimeSpan(o + 8, o + 12), TimeSpan(o + 16, o + 22)};
        l.pulses = {Pulse(o + 2), Pulse(o + 14)};
        for (int k = 0; k < 20; ++k) {
            Keyframe kf;
            // Layers 0–49 place keyframe k at exactly k × 1.4 s, so each of those times gathers 50
            // keyframes; keyframe 5 sits at 7.0 s. Layers 50–99 add their offset.
            kf.time = (i < 50 ? 0.0 : o) + k * 1.4;
            l.keyframes.push_back(kf);
        }
        scene.layers.push_back(std::move(l));
    }
    return scene;
}

struct Stats {
    double median = 0, p95 = 0;
};

// Times `runs` calls and sorts them. For 400 runs the median is entry 200 and the 95th percentile
// entry 380.
Stats measure(int runs, const std::function<void(int)>& body)
{
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(runs));
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        body(i);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

void report(const char* what, Stats s, double goal)
{
    // The goal is judged on the median alone; a goal of 0 prints no verdict.
    if (goal > 0)
        std::printf("%-52s median %.3f ms  p95 %.3f ms  (goal %.0f ms: %s)\n", what, s.median, s.p95, goal,
                    s.median <= goal ? "met" : "MISSED");
    else
        std::printf("%-52s median %.3f ms  p95 %.3f ms\n", what, s.median, s.p95);
}

// Makes the panel build the all-layers section's rows from the aggregate rows.
class Factory final : public TimelineRowFactory {
public:
    std::shared_ptr<TimelineRow> makeAllLayersRow(AllLayersRow kind, TimelinePanel& panel) override
    {
        return makeAllLayersAggregateRow(kind, panel);
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Preferences are kept in memory and made shared before the editor state reads the store.
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    TweenDocument doc;
    doc.scenes = {benchScene()};
    EditorState state(doc, prefs.store());
    const auto& layers = state.activeScene().layers;
    const int runs = 400;

    {
        // Summing the group counts makes the folding's results used, and the summed value is
        // checked once after timing.
        std::size_t sink = 0;
        report("fold the four rows (2,000 kf, 300 spans, 200 pulses)",
               measure(runs,
                       [&](int) {
                           const auto& ls = state.activeScene().layers;
                           sink += groupSpans(collectSpans(ls)).size();
                           sink += groupClips(collectClips(ls)).size();
                           sink += groupPoints(collectKeyframes(ls)).size();
                           sink += groupPoints(collectPulses(ls)).size();
                       }),
               1);
        if (sink == 0)
            std::printf("(nothing folded)\n");
    }

    // 20 selected items of other kinds and times, carried along by the drags.
    OrderedSet<TimelineItemRef> sel;
    // Seven spans (layers 60–66) and seven keyframes (layers 70–76), then pulses from layers 80
    // onward until the set holds 20, which takes six of them.
    for (int i = 0; i < 7; ++i)
        sel.insert(TimelineItemRef::span(layers[60 + i].id, layers[60 + i].spans[1].id));
    for (int i = 0; i < 7; ++i)
        sel.insert(TimelineItemRef::keyframe(layers[70 + i].id, layers[70 + i].keyframes[11].id));
    for (int i = 0; sel.size() < 20; ++i)
        sel.insert(TimelineItemRef::pulse(layers[80 + i].id, layers[80 + i].pulses[1].id));
    state.setTimelineSelection(sel);

    TimelineRippleState ripple;
    TimelineContext ctx;
    ctx.edit = &state;
    ctx.ripple = &ripple;
    // Both pushes are on, so every move event also ripples the items around the dragged ones,
    // tracked in `ripple`.
    ctx.prefs.pushBefore = true;
    ctx.prefs.pushAfter = true;
    const double width = 1230;

    {
        // The marker of keyframe 5 of the first 50 layers: 50 items.
        const auto groups = groupPoints(collectKeyframes(state.activeScene().layers));
        const PointGroup* marker = nullptr;
        // The group holding 50 refs near 7 s is keyframe 5 of layers 0–49; a later match would
        // replace an earlier one.
        for (const PointGroup& g : groups)
            if (g.refs.size() == 50 && g.time > 6.9 && g.time < 7.1)
                marker = &g;
        if (!marker) {
            std::printf("no 50-item marker\n");
            return 1;
        }
        AggregatePointDrag drag(AggregateKind::keyframes);
        drag.press(ctx, marker->refs, marker->time);
        // One untimed move follows the press. The timed moves then cycle x from 4 to 4 + 49 × 1.7
        // = 87.3 px.
        drag.move(ctx, groups, 4, Qt::NoModifier, width);
        report("marker move event (50 items, 20 carried, ripple)",
               measure(runs, [&](int i) { drag.move(ctx, groups, 4 + (i % 50) * 1.7, Qt::NoModifier, width); }), 1);
        drag.release(ctx, Qt::NoModifier);
        // Runs work posted during the drag before the next test.
        QCoreApplication::processEvents();
    }
    {
        // The carried selection is set again before the span drag.
        state.setTimelineSelection(sel);
        const auto groups = groupSpans(collectSpans(state.activeScene().layers));
        const SpanGroup* bar = nullptr;
        // Takes the bar with the most spans; on ties the first one is kept, since the test is
        // strictly greater.
        for (const SpanGroup& g : groups)
            if (!bar || g.refs.size() > bar->refs.size())
                bar = &g;
        AggregateSpanDrag drag;
        // Pixels for a 30 s scene over 1230 px. Example: a bar from 8 to 12 s gives x = 328 and w
        // = 164, pressed at its middle, 410.
        const double x = bar->start / 30 * width, w = (bar->end - bar->start) / 30 * width;
        drag.press(ctx, bar->refs, bar->start, bar->end, x + w / 2, x, w);
        drag.move(ctx, groups, 4, Qt::NoModifier, width);
        char label[96];
        std::snprintf(label, sizeof label, "span-bar move event (%zu spans, 20 carried, ripple)", bar->refs.size());
        report(label, measure(runs, [&](int i) { drag.move(ctx, groups, 4 + (i % 50) * 1.7, Qt::NoModifier, width); }),
               0);
        drag.release(ctx, groups, Qt::NoModifier);
        QCoreApplication::processEvents();
    }
    {
        // The panel is shown and events are processed first, so the timed repaints find the rows
        // already laid out.
        EditorTimelineHost host(state);
        TimelinePanel panel(host);
        panel.setRowFactory(std::make_shared<Factory>());
        panel.resize(1600, 420);
        panel.show();
        QCoreApplication::processEvents();
        TimelineRowsView& rows = *panel.rowsView();
        report("all-layers section, full repaint", measure(200, [&](int) { rows.repaint(); }), 0);
        QImage image(rows.size(), QImage::Format_ARGB32_Premultiplied);
        // Each row is painted on its own into an offscreen image with the panel's context; entries
        // without a row are skipped.
        for (const auto& e : rows.entries()) {
            if (!e.row)
                continue;
            const TimelineContext c = panel.context();
            const QString label = QStringLiteral("  row \"%1\" painted alone").arg(e.row->title());
            report(qPrintable(label),
                   measure(100,
                           [&](int) {
                               QPainter p(&image);
                               e.row->paint(p, rows.rowRect(e), c);
                           }),
                   0);
        }
        report("all-layers section, playhead tick + repaint",
               measure(200,
                       [&](int i) {
                           // The playhead steps through 0 to 29.7 s in 0.3 s steps before each
                           // repaint.
                           state.setPlayhead((i % 100) * 0.3);
                           rows.repaint();
                       }),
               0);
    }
    return 0;
}
