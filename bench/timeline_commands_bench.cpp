// Timeline commands on 1,000 layers with 10 keyframes, 2 spans and 2 pulses each, every command
// through the editor state's mutate (snapshot, tidy passes, undo step). Goal: each under 50 ms;
// one stagger preview re-plan under 5 ms. Prints the median of several runs.

#include "commands/timeline/SelectionMove.h"
#include "commands/timeline/SpanArrangement.h"
#include "commands/timeline/TimelineEdits.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace knt;

namespace {

// Each layer's base is (i % 50) s, so 20 layers share each timing. Keyframes alternate y and x
// every 0.5 s with values 0 to 90. For example, layer 57 has base 7, keyframes from 7.0 to 11.5,
// spans 7–9 and 10–12, and pulses at 8 and 11.
TweenDocument makeDocument()
{
    TweenDocument doc;
    TweenScene& scene = doc.scenes.at(0);
    scene.duration = 60;
    for (int i = 0; i < 1000; ++i) {
        Layer l;
        l.name = "Layer " + std::to_string(i);
        const double base = (i % 50) * 1.0;
        for (int k = 0; k < 10; ++k)
            l.keyframes.emplace_back(k % 2 ? AnimatableProperty::x : AnimatableProperty::y, base + k * 0.5,
                                     KeyValue::number(k * 10));
        l.spans = {TimeSpan(base, base + 2), TimeSpan(base + 3, base + 5)};
        l.pulses = {Pulse(base + 1), Pulse(base + 4)};
        scene.layers.push_back(std::move(l));
    }
    return doc;
}

// Takes the vector by value, so sorting leaves the caller's samples alone. For an even count it
// returns the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Uses the steady clock, so wall-clock adjustments cannot distort a sample.
double timeOnce(const std::function<void()>& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* name, double ms, double goal)
{
    std::printf("%-44s %8.2f ms  (goal %5.1f ms) %s\n", name, ms, goal, ms <= goal ? "ok" : "OVER");
}

// Runs `command` `runs` times on `state`, undoing after each, and reports the median.
void benchCommand(EditorState& state, const char* name, const std::function<void()>& command, int runs = 7)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        // Undoes only when the command pushed an undo step, so each run starts from the same
        // document. A command that changed nothing leaves the stack untouched.
        const int before = state.undoStack().count();
        times.push_back(timeOnce(command));
        if (state.undoStack().count() > before)
            state.undoStack().undo();
    }
    // Every command is judged against the same 50 ms goal, using the median of the runs (the 4th
    // of 7 by default).
    report(name, median(times), 50);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    MemoryPreferenceStore prefs;
    EditorState state(makeDocument(), prefs);
    // A copy of the scene, so the ids gathered below stay available while commands change and undo
    // the document.
    const TweenScene scene = state.document().scene();

    // 5,000 items: both spans, both pulses and one keyframe of every layer.
    OrderedSet<TimelineItemRef> five;
    {
        std::vector<TimelineItemRef> items;
        for (const Layer& l : scene.layers) {
            items.push_back(TimelineItemRef::span(l.id, l.spans[0].id));
            items.push_back(TimelineItemRef::span(l.id, l.spans[1].id));
            items.push_back(TimelineItemRef::pulse(l.id, l.pulses[0].id));
            items.push_back(TimelineItemRef::pulse(l.id, l.pulses[1].id));
            // Five items per layer across 1,000 layers make the 5,000 selected items; the keyframe
            // is each layer's fourth.
            items.push_back(TimelineItemRef::keyframe(l.id, l.keyframes[3].id));
        }
        five = OrderedSet<TimelineItemRef>(items.begin(), items.end());
    }
    OrderedSet<TimelineItemRef> halfSpans, allSpans;
    {
        std::vector<TimelineItemRef> half, all;
        for (std::size_t i = 0; i < scene.layers.size(); ++i) {
            const Layer& l = scene.layers[i];
            // Only even-indexed layers contribute their second span, giving 500 spans. allSpans
            // takes the first span of all 1,000 layers.
            if (i % 2 == 0)
                half.push_back(TimelineItemRef::span(l.id, l.spans[1].id));
            all.push_back(TimelineItemRef::span(l.id, l.spans[0].id));
        }
        halfSpans = OrderedSet<TimelineItemRef>(half.begin(), half.end());
        allSpans = OrderedSet<TimelineItemRef>(all.begin(), all.end());
    }
    OrderedSet<Uuid> allLayers;
    {
        std::vector<Uuid> ids;
        for (const Layer& l : scene.layers)
            ids.push_back(l.id);
        allLayers = OrderedSet<Uuid>(ids.begin(), ids.end());
    }

    std::printf("1,000 layers x (10 keyframes, 2 spans, 2 pulses)\n");
    state.setTimelineSelection(five);
    benchCommand(state, "Move 5,000 items, ripple after",
                 [&] { applyMoveDelta(state, 0.75, TimelineRippleMode::after, "Move Selection"); });
    benchCommand(state, "Dilate 5,000 items, ripple both",
                 [&] { applyDilate(state, 1.5, DilateAnchor::center, TimelineRippleMode::both, "Dilate Selection"); });
    state.setTimelineSelection(halfSpans);
    state.setPlayhead(20.25);
    // Set In runs with the push-after preference on, and the preference is turned off again before
    // the following commands.
    prefs.setValue("kntRipplePushAfter", true);
    benchCommand(state, "Set In on 500 spans, ripple after", [&] { applySpanInOut(state, true); });
    prefs.setValue("kntRipplePushAfter", false);
    state.setSelectedLayerIDs(allLayers);
    state.setPlayhead(3.3);
    benchCommand(state, "Add Keyframes on 1,000 layers", [&] { addKeyframesAtPlayhead(state); });
    state.setTimelineSelection(allSpans);
    benchCommand(state, "Stagger 1,000 spans (by layer)",
                 [&] { staggerSelectedSpans(state, 0.1, 0.05, StaggerOrder::layerTopDown); });

    // Resolved once, outside the loops, so each of the 21 timed calls measures only the re-plan;
    // the plans themselves are discarded.
    const std::vector<ResolvedSpanRef> resolved = resolveSelectedSpans(state);
    std::vector<double> plans;
    // 21 samples make the median the 11th fastest.
    for (int r = 0; r < 21; ++r)
        plans.push_back(
            timeOnce([&] { (void)previewStaggerSpans(state, 0.1, 0.05, StaggerOrder::layerTopDown, resolved); }));
    report("Stagger preview re-plan, 1,000 spans", median(plans), 5);
    plans.clear();
    for (int r = 0; r < 21; ++r)
        plans.push_back(timeOnce([&] { (void)previewDistributeSpans(0.2, resolved); }));
    report("Distribute preview re-plan, 1,000 spans", median(plans), 5);
    return 0;
}
