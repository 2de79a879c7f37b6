// Item editor speed, offscreen. Reported: median and 95th percentile of
//  - one move of a keyframe Time label drag with both ripple pushes on, 1,000 layers of 10 keys,
//    2 spans and 2 pulses each (goal < 2 ms);
//  - one move of an effect-duration drag across 200 selected spans on 100 layers: restore, fan-out,
//    clamp, normalise and the editor's refresh (goal < 2 ms).
// Run on one core: taskset -c 0 ./knt_inspector_items_bench

#include "editor/EditorState.h"
#include "inspector/items/ItemEditors.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace knt;
using namespace knt::inspector;

namespace {

// Sorts its own copy of the samples; the median is the element at size/2 and p95 the one at
// size*95/100 (150 and 285 of 300). Only the median decides "ok" or "MISSED".
void report(const char* what, std::vector<double> us, double goalUs)
{
    std::sort(us.begin(), us.end());
    const double median = us[us.size() / 2];
    const double p95 = us[us.size() * 95 / 100];
    std::printf("%-62s median %8.1f us   p95 %8.1f us   goal < %.0f us  %s\n", what, median, p95, goalUs,
                median < goalUs ? "ok" : "MISSED");
}

// Drags the label: a press, then `runs` moves (each timed), then the release.
std::vector<double> dragMoves(QWidget* label, int runs)
{
    // Presses at x = 10, halfway down the label, so the label must already be laid out for its
    // height to hold.
    const QPointF start(10, label->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, start, label->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(label, &press);
    std::vector<double> us;
    QElapsedTimer t;
    // Move i lands 1 + i % 40 points right of the press point (1..40, then again), so nearly every
    // move changes the dragged value.
    for (int i = 0; i < runs; ++i) {
        const QPointF at = start + QPointF(1 + (i % 40), 0);
        QMouseEvent move(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        // Only the dispatch is timed; building each event happens before the timer starts.
        t.start();
        QApplication::sendEvent(label, &move);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    // The release at the press point ends the drag so the widget is left idle.
    QMouseEvent release(QEvent::MouseButtonRelease, start, label->mapToGlobal(start), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(label, &release);
    return us;
}

} // namespace

int main(int argc, char** argv)
{
    // Sets the platform only when the caller has not chosen one, and before QApplication is built.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    {
        TweenDocument doc;
        TweenScene& s = doc.scenes[0];
        s.duration = 60;
        for (int i = 0; i < 1000; ++i) {
            Layer l;
            l.name = "Layer " + std::to_string(i);
            // Ten x keys at 0, 5, …, 45 s with values 0..9; index 3, the one edited below, sits at
            // 15 s between spans 0–20 and 25–50 and pulses at 10 and 30.
            for (int k = 0; k < 10; ++k)
                l.keyframes.push_back(Keyframe(AnimatableProperty::x, k * 5.0, KeyValue::number(k)));
            l.spans = {TimeSpan(0, 20), TimeSpan(25, 50)};
            l.pulses = {Pulse(10), Pulse(30)};
            s.layers.push_back(std::move(l));
        }
        MemoryPreferenceStore prefs;
        // Both ripple pushes are turned on in the store before the state is built over it.
        prefs.setValue("kntRipplePushBefore", PreferenceValue(true));
        prefs.setValue("kntRipplePushAfter", PreferenceValue(true));
        EditorState state(doc, prefs);
        state.setTextRefit([](Layer&) {});
        InspectorEngine engine(state);
        const Layer& first = state.activeScene().layers[0];
        state.setSelectedLayerIDs({first.id});
        // The timeline selection and the editor name the same key, index 3 of the first layer.
        state.setTimelineSelection({TimelineItemRef::keyframe(first.id, first.keyframes[3].id)});
        KeyframeEditor editor(state, engine, first.id, 3);
        editor.resize(280, 400);
        editor.show();
        // Lets the shown editor lay out, so its labels have their final size before dragMoves
        // reads the height.
        QApplication::processEvents();
        report("Keyframe Time drag move, both pushes, 1,000 layers", dragMoves(editor.timeRow()->label(), 300), 2000);
    }

    {
        // 100 layers of two spans, each span with a fade-in and a fade-out: 200 spans and 400
        // effects in all.
        TweenDocument doc;
        TweenScene& s = doc.scenes[0];
        s.duration = 60;
        for (int i = 0; i < 100; ++i) {
            Layer l;
            l.name = "Layer " + std::to_string(i);
            l.spans = {TimeSpan(0, 10), TimeSpan(20, 30)};
            for (TimeSpan& sp : l.spans)
                sp.effects = {SpanEffect(SpanEffectKind::fadeIn), SpanEffect(SpanEffectKind::fadeOut)};
            s.layers.push_back(std::move(l));
        }
        MemoryPreferenceStore prefs;
        EditorState state(doc, prefs);
        state.setTextRefit([](Layer&) {});
        InspectorEngine engine(state);
        OrderedSet<TimelineItemRef> selection;
        // Selects every span of every layer, so the drag fans out across all 200 spans.
        for (const Layer& l : state.activeScene().layers)
            for (const TimeSpan& sp : l.spans)
                selection.insert(TimelineItemRef::span(l.id, sp.id));
        const Layer& first = state.activeScene().layers[0];
        state.setSelectedLayerIDs({first.id});
        state.setTimelineSelection(selection);
        // The editor shows span 0 of the first layer, the first span in the selection.
        SpanEditor editor(state, engine, first.id, 0);
        editor.resize(280, 600);
        editor.show();
        QApplication::processEvents();
        // The row of that span's first effect, the fade-in; its scrub label is what dragMoves
        // drags.
        SpanEffectRow* row = editor.effectRow(first.spans[0].effects[0].id);
        report("Effect duration drag move, 200 spans on 100 layers", dragMoves(row->scrubLabel(), 300), 2000);
    }
    return 0;
}
