// Layer rows speed, offscreen: 100 layers (10 auto-fit texts; each 3 spans, 8 keyframes, 2
// pulses), 20 selected items on other layers, ripple before and after. Reported: median and 95th
// percentile of one span-move event, one keyframe-move event and one wait-resize event (3
// followers each) through the editor core without painting, and of painting 10 layers' rows
// 1600 points wide into an image. Run on one core: taskset -c 0 ./tracks_bench

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "timeline/TimelinePanel.h"
#include "timeline/tracks/LayerTrackRows.h"
#include "timeline/tracks/TrackDrags.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace knt;

namespace {

// Layer i gets three spans from s × 9 + (i % 5) × 0.1 to s × 9 + 6 (layer 7's second span: 9.2 to
// 15) and eight keyframes at k × 3.5 + 0.2 (0.2 to 24.7, inside the 30 s scene), alternating
// opacity on even k and x on odd k. Every tenth layer (0, 10 … 90) is an auto-fit text.
TweenScene benchScene()
{
    TweenScene scene;
    scene.duration = 30;
    scene.fps = 60;
    for (int i = 0; i < 100; ++i) {
        Layer l;
        l.name = "Layer " + std::to_string(i);
        if (i % 10 == 0) {
            l.kind = LayerKind::text;
            l.text = "Auto-fit text " + std::to_string(i);
            l.textAutoFit = true;
        }
        for (int s = 0; s < 3; ++s)
            l.spans.emplace_back(s * 9.0 + (i % 5) * 0.1, s * 9.0 + 6);
        for (int k = 0; k < 8; ++k)
            l.keyframes.emplace_back(k % 2 ? AnimatableProperty::x : AnimatableProperty::opacity, k * 3.5 + 0.2,
                                     KeyValue::number(k), Easing::easeInOut(), k % 3 ? 0.0 : 0.4);
        l.pulses = {Pulse(4.0 + i * 0.01), Pulse(20.0)};
        scene.layers.push_back(std::move(l));
    }
    return scene;
}

struct Stats {
    double median = 0, p95 = 0;
};

// Each call is timed on its own in nanoseconds. After sorting, the median is element size / 2 and
// the 95th percentile element size × 95 / 100: with 400 runs, indexes 200 and 380. runs must be at
// least 1, or both reads fall outside the empty vector.
Stats measure(int runs, const std::function<void(int)>& body)
{
    std::vector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        body(i);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 95 / 100]};
}

// Only the median decides met or MISSED; the 95th percentile is printed for reference.
void report(const char* what, Stats s, double goal)
{
    std::printf("%-44s median %.3f ms  p95 %.3f ms  (goal %.0f ms: %s)\n", what, s.median, s.p95, goal,
                s.median <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    // These are set before ctx.prefs is read below, so the drags ripple both ways.
    prefs.store().setValue("kntRipplePushBefore", true);
    prefs.store().setValue("kntRipplePushAfter", true);
    TweenDocument doc;
    doc.scenes = {benchScene()};
    EditorState state(doc, prefs.store());
    const auto& layers = state.activeScene().layers;

    // 20 selected items on other layers; the dragged items' followers come first.
    OrderedSet<TimelineItemRef> sel;
    // The selection holds second spans on layers 10–12, fourth keyframes on 20–22 and wait tails
    // of first keyframes on 30–32. That is nine items, so the loop below adds first pulses from
    // layer 40 onward (11 of them, layers 40–50) until there are 20.
    for (int i = 0; i < 3; ++i)
        sel.insert(TimelineItemRef::span(layers[10 + i].id, layers[10 + i].spans[1].id));
    for (int i = 0; i < 3; ++i)
        sel.insert(TimelineItemRef::keyframe(layers[20 + i].id, layers[20 + i].keyframes[3].id));
    for (int i = 0; i < 3; ++i)
        sel.insert(TimelineItemRef::waitTail(layers[30 + i].id, layers[30 + i].keyframes[0].id));
    for (int i = 0; sel.size() < 20; ++i)
        sel.insert(TimelineItemRef::pulse(layers[40 + i].id, layers[40 + i].pulses[0].id));

    TimelineSnapState snap;
    TimelineRippleState ripple;
    TimelineContext ctx;
    ctx.edit = &state;
    ctx.snap = &snap;
    ctx.ripple = &ripple;
    ctx.preferenceStore = &prefs.store();
    ctx.prefs = TimelinePrefs::read(prefs.store());
    const double width = 1600;
    const int runs = 400;
    // A first argument of "paint" skips the three drag measures and paints 2000 times instead of
    // 200.
    const bool paintOnly = argc > 1 && std::string(argv[1]) == "paint";

    if (!paintOnly) {
        OrderedSet<TimelineItemRef> s = sel;
        // The dragged span itself joins the 20, so the selection's three spans follow it.
        s.insert(TimelineItemRef::span(layers[5].id, layers[5].spans[1].id));
        state.setTimelineSelection(s);
        SpanDragController d;
        d.press(ctx, layers[5].id, layers[5].spans[1].id, SpanDragMode::move);
        // One untimed move first, so every timed event is a move after the first.
        d.move(ctx, 4, Qt::NoModifier, width);
        report("span move event (3 spans + 17 items follow)",
               measure(runs, [&](int i) { d.move(ctx, 4 + (i % 50) * 1.7, Qt::NoModifier, width); }), 1);
        // The drag is released before the next controller presses on the same state.
        d.release(ctx, Qt::NoModifier);
    }
    if (!paintOnly) {
        OrderedSet<TimelineItemRef> s = sel;
        s.insert(TimelineItemRef::keyframe(layers[6].id, layers[6].keyframes[3].id));
        state.setTimelineSelection(s);
        PointDragController d;
        d.press(ctx, PointDragController::Kind::keyframe, layers[6].id, layers[6].keyframes[3].id);
        d.move(ctx, 4, 0, Qt::NoModifier, width);
        report("keyframe move event (3 followers)",
               measure(runs, [&](int i) { d.move(ctx, 4 + (i % 50) * 1.7, 0, Qt::NoModifier, width); }), 1);
        d.release(ctx, Qt::NoModifier);
    }
    if (!paintOnly) {
        // The dragged wait on layer 7 is not added to the selection; the three wait tails in sel
        // are its followers.
        state.setTimelineSelection(sel);
        WaitDragController d;
        d.press(ctx, layers[7].id, layers[7].keyframes[0].id);
        d.move(ctx, 4, Qt::NoModifier, width);
        report("wait resize event (3 followers)",
               measure(runs, [&](int i) { d.move(ctx, 4 + (i % 50) * 1.7, Qt::NoModifier, width); }), 1);
        d.release(ctx, Qt::NoModifier);
    }
    {
        std::vector<std::shared_ptr<TimelineRow>> rows;
        // The second argument picks track kinds by letter: s spans, p pulses, k keyframes. The
        // default "spk" paints all three for each of the 10 layers (30 rows); "k" alone gives 10.
        const std::string only = argc > 2 ? argv[2] : "spk";
        for (int i = 0; i < 10; ++i) {
            if (only.find('s') != std::string::npos)
                rows.push_back(std::make_shared<SpansTrack>(layers[i].id));
            if (only.find('p') != std::string::npos)
                rows.push_back(std::make_shared<PulsesTrack>(layers[i].id));
            if (only.find('k') != std::string::npos)
                rows.push_back(std::make_shared<KeyframeTracks>(layers[i].id, nullptr));
        }
        QImage image(1600 + 170, 1200, QImage::Format_ARGB32_Premultiplied);
        report("paint 10 layers' rows, 1600 pt",
               measure(paintOnly ? 2000 : 200,
                       [&](int) {
                           // The painter is opened inside the timed body, so its setup and end
                           // count toward each run.
                           QPainter p(&image);
                           double top = 0;
                           for (const auto& r : rows) {
                               // Each row is given at least 18 points and a 4-point gap below it.
                               const double h = std::max(r->rowHeight(), 18.0);
                               r->paint(p, QRectF(0, top, 1600 + 138, h), ctx);
                               top += h + 4;
                           }
                       }),
               4);
    }
    return 0;
}
