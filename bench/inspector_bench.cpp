// Inspector speed, offscreen. Reported: median and 95th percentile of
//  - one label-scrub change of X on 2,000 layers with 50 animated layers selected (goal < 1 ms);
//  - dispatch + in-place refresh of the panel for a selected layer on 1,000 layers (goal < 0.5 ms);
//  - one move of a Duration label drag on 1,000 layers with spans (goal < 2 ms).
// Run on one core: taskset -c 0 ./knt_inspector_bench

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/SceneEditor.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace knt;
using namespace knt::inspector;

namespace {

// Builds one 30 s scene in which every layer has x at its index and one span over the whole
// duration. Only the first `animated` layers get keyframes, so a selection of the lowest indices
// picks exactly the animated ones.
TweenDocument document(int layers, int animated)
{
    TweenDocument doc;
    TweenScene& s = doc.scenes[0];
    s.duration = 30;
    for (int i = 0; i < layers; ++i) {
        Layer l;
        l.name = "Layer " + std::to_string(i);
        l.transform.x = i;
        l.spans = {TimeSpan(0, 30)};
        // Eight x keys at 0, 3, …, 21 s with values 0, 10, …, 70; the playhead of 4.5 s set below
        // falls between the keys at 3 and 6 s.
        if (i < animated)
            for (int k = 0; k < 8; ++k)
                l.keyframes.push_back(Keyframe(AnimatableProperty::x, k * 3.0, KeyValue::number(k * 10)));
        s.layers.push_back(std::move(l));
    }
    return doc;
}

// Takes the samples by value so sorting leaves the caller's vector alone. The median is the
// element at size/2 (index 200 of 400) and p95 the one at size*95/100 (index 380 of 400); only the
// median decides "ok" or "MISSED". Callers always pass at least one sample.
void report(const char* what, std::vector<double> us, double goalUs)
{
    std::sort(us.begin(), us.end());
    const double median = us[us.size() / 2];
    const double p95 = us[us.size() * 95 / 100];
    std::printf("%-58s median %8.1f us   p95 %8.1f us   goal < %.0f us  %s\n", what, median, p95, goalUs,
                median < goalUs ? "ok" : "MISSED");
}

// Calls run(i) for i from 0 to runs-1 and times each call alone, in microseconds (nanoseconds /
// 1000); the index lets a run vary its input.
template <class F>
std::vector<double> timeRuns(int runs, F&& run)
{
    std::vector<double> us;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        run(i);
        us.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    return us;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is built, since the platform plugin is chosen at construction;
    // any value already set is overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryPreferenceStore prefs;

    {
        EditorState state(document(2000, 50), prefs);
        // Installs a refit callback that leaves each layer unchanged.
        state.setTextRefit([](Layer&) {});
        OrderedSet<Uuid> selected;
        for (int i = 0; i < 50; ++i)
            selected.insert(state.activeScene().layers[std::size_t(i)].id);
        state.setSelectedLayerIDs(selected);
        state.setPlayhead(4.5);
        InspectorEngine engine(state);
        auto us =
            timeRuns(400, [&](int i) { engine.scrubNumber(inspector::NumberField::x, "X", 1, i % 80, false, false); });
        // Ends the scrub after the timing loop, outside the samples.
        engine.scrubEnd();
        report("scrub change, 2,000 layers, 50 animated selected", us, 1000);
    }
    {
        EditorState state(document(1000, 100), prefs);
        state.setTextRefit([](Layer&) {});
        InspectorPanel panel(state);
        panel.resize(280, 900);
        panel.show();
        // Layer 500 lies past the 100 animated layers, so it has no keyframes.
        state.setSelectedLayerIDs({state.activeScene().layers[500].id});
        // A first refresh outside the timing, so the timed runs measure refreshes of a panel
        // already built for this layer.
        panel.refreshNow();
        auto us = timeRuns(400, [&](int i) {
            // The playhead steps by 0.1 s through 0 to 29.9 s, inside the scene's 30 s.
            state.setPlayhead((i % 300) * 0.1);
            panel.refreshNow();
        });
        report("dispatch + refresh, 1,000 layers, one selected", us, 500);

        // With nothing selected the panel shows the scene's editor, whose Duration row is dragged
        // below.
        state.setSelectedLayerIDs({});
        panel.refreshNow();
        QWidget* label = panel.sceneEditor()->row(QStringLiteral("Duration (s)"))->label();
        const QPointF start(10, 8);
        QMouseEvent press(QEvent::MouseButtonPress, start, label->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                          {});
        QApplication::sendEvent(label, &press);
        // Each move lands 1 to 40 points right of the press point, cycling, with the left button
        // still held; event construction is inside the timed call.
        auto drag = timeRuns(300, [&](int i) {
            const QPointF at = start + QPointF(1 + i % 40, 0);
            QMouseEvent move(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(label, &move);
        });
        QMouseEvent release(QEvent::MouseButtonRelease, start, label->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                            {});
        // The release after the timing ends the drag before the state is destroyed.
        QApplication::sendEvent(label, &release);
        report("Duration drag move, 1,000 layers", drag, 2000);
    }
    return 0;
}
