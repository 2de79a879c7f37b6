/*
 * Checks the pure track rules on scenes built in place, with no edit context or controller.
 * Covered: time-to-point mapping, tap and span-click selection, where a span is added at the
 * playhead, span bar placement, effect marks and edge zones. Also covered: row and keyframe
 * snapping, cross-track drag snapshots, layer ordering by start, scene summary folding, and where
 * a clip's tail hatching begins.
 */
#include "timeline/TimeAxis.h"
#include "timeline/tracks/SceneSummaryRow.h"
#include "timeline/tracks/TrackRules.h"

#include <gtest/gtest.h>

using namespace knt;

namespace {

// Builds a detached scene; tests edit its layers directly and pass it by pointer or reference.
TweenScene sceneWith(std::vector<Layer> layers, double duration = 10, std::int64_t fps = 30)
{
    TweenScene s;
    s.duration = duration;
    s.fps = fps;
    s.layers = std::move(layers);
    return s;
}

// Names let the ordering tests read the result by name.
Layer layerNamed(const char* name)
{
    Layer l;
    l.name = name;
    return l;
}

} // namespace

TEST(TrackAxis, MapsTimesAndMovements)
{
    // 10 s over 600 points is 60 pt/s, so 2.5 s maps to 150.
    EXPECT_DOUBLE_EQ(TimeAxis::make(std::nullopt, 10, 0, 600).x(2.5), 150);
    // A viewport starting at 5 and showing 2.5 s gives 240 pt/s, so 2.5 s maps to (2.5 − 5) × 240
    // = −600.
    EXPECT_DOUBLE_EQ(TimeAxis::make(TimelineViewport{5, 2.5}, 10, 0, 600).x(2.5), -600);
    // A zero-length scene maps every time to 0.
    EXPECT_DOUBLE_EQ(TimeAxis::make(std::nullopt, 0, 0, 600).x(3), 0);
    // 10/600 seconds per point; 30 points is 0.5 s.
    EXPECT_DOUBLE_EQ(TimeAxis::make(std::nullopt, 10, 0, 600).secondsPerPoint() * 30, 0.5);
}

TEST(TrackClickRule, SharedTapCases)
{
    const Uuid L = Uuid::random();
    const auto A = TimelineItemRef::keyframe(L, Uuid::random());
    const auto B = TimelineItemRef::keyframe(L, Uuid::random());
    const auto C = TimelineItemRef::pulse(L, Uuid::random());
    const OrderedSet<TimelineItemRef> AB{A, B};
    // A plain tap on A replaces {A, B} with {A}. A plain tap on the only selected item empties the
    // selection. Ctrl toggles the tapped item out or in.
    EXPECT_EQ(applyTimelineTap({A}, AB, Qt::NoModifier), (OrderedSet<TimelineItemRef>{A}));
    EXPECT_TRUE(applyTimelineTap({A}, {A}, Qt::NoModifier).empty());
    EXPECT_EQ(applyTimelineTap({A}, AB, Qt::ControlModifier), (OrderedSet<TimelineItemRef>{B}));
    EXPECT_EQ(applyTimelineTap({C}, AB, Qt::ControlModifier), (OrderedSet<TimelineItemRef>{A, B, C}));
    EXPECT_EQ(applyTimelineTap({A}, AB, Qt::ShiftModifier | Qt::ControlModifier), AB);
}

TEST(TrackClickRule, SpanBarRule)
{
    const Uuid L = Uuid::random(), S = Uuid::random(), T = Uuid::random();
    const auto ref = TimelineItemRef::span(L, S), other = TimelineItemRef::span(L, T);
    // Shift adds the clicked span after the existing one and makes it the selected span.
    auto r = applySpanClick(ref, {other}, std::nullopt, Qt::ShiftModifier);
    EXPECT_EQ(r.selection, (OrderedSet<TimelineItemRef>{other, ref}));
    EXPECT_EQ(r.selectedSpanID, S);
    r = applySpanClick(ref, {ref, other}, S, Qt::NoModifier); // selected among others: only it leaves
    EXPECT_EQ(r.selection, (OrderedSet<TimelineItemRef>{other}));
    EXPECT_FALSE(r.selectedSpanID);
    // A plain click on an unselected span replaces the selection and moves the selected span id to
    // it.
    r = applySpanClick(ref, {other}, T, Qt::NoModifier);
    EXPECT_EQ(r.selection, (OrderedSet<TimelineItemRef>{ref}));
    EXPECT_EQ(r.selectedSpanID, S);
    r = applySpanClick(ref, {ref}, S, Qt::ControlModifier);
    EXPECT_TRUE(r.selection.empty());
    EXPECT_FALSE(r.selectedSpanID);
}

TEST(SpanAdd, AtPlayheadTable)
{
    struct Case {
        std::vector<std::pair<double, double>> spans;
        double playhead;
        std::optional<std::pair<double, double>> expected;
    };
    // Table at a 10-s duration. An empty track fills from the playhead to the end. A playhead in
    // the 3..6 gap fills to the next span. A gap shorter than 0.05 s still gives 0.05 s (0.98 →
    // 1.03, 9.99 → 10.04, even past the end). A playhead at a span's end gives 0..1, the gap
    // before that span. A full track gives nothing.
    const std::vector<Case> cases = {
        {{}, 2, std::pair{2.0, 10.0}},           {{{1, 3}, {6, 8}}, 4, std::pair{4.0, 6.0}},
        {{{1, 3}}, 0.98, std::pair{0.98, 1.03}}, {{}, 9.99, std::pair{9.99, 10.04}},
        {{{1, 3}}, 3, std::pair{0.0, 1.0}},      {{{0, 2}, {5, 6}}, 2, std::pair{2.0, 5.0}},
        {{{0, 10}}, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<TimeSpan> spans;
        for (auto [s, e] : c.spans)
            spans.emplace_back(s, e);
        const auto got = spanToAddAtPlayhead(spans, c.playhead, 10);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.playhead;
        if (got) {
            EXPECT_NEAR(got->start, c.expected->first, 1e-9);
            EXPECT_NEAR(got->end, c.expected->second, 1e-9);
        }
    }
    // Start is clamped to 0 and the length raised to 0.05. A start past the duration is clamped to
    // 10 but still gets 0.05 of length.
    auto a = clampAddedSpan(-1, 0.01, 10);
    EXPECT_NEAR(a.start, 0, 1e-12);
    EXPECT_NEAR(a.end, 0.05, 1e-12);
    a = clampAddedSpan(12, 15, 10);
    EXPECT_NEAR(a.start, 10, 1e-12);
    EXPECT_NEAR(a.end, 10.05, 1e-12);
    EXPECT_TRUE(playheadInsideSpan({TimeSpan(1, 3)}, 1));
    // The end bound is exclusive: a playhead exactly at 3 is not inside 1..3.
    EXPECT_FALSE(playheadInsideSpan({TimeSpan(1, 3)}, 3));
}

TEST(SpanBar, PlacementMarksAndZones)
{
    // View from 5 s, 2.5 s wide, on 500 points, which is 200 pt/s. The span 4..6 is cut at x 0 to
    // the 1 s that shows, 200 points wide, and marked cut on the left.
    auto p = placeSpanBar(TimeSpan(4, 6), 5, 2.5, 500);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->x, 0);
    EXPECT_DOUBLE_EQ(p->w, 200);
    EXPECT_TRUE(p->leftCut);
    EXPECT_FALSE(p->rightCut);
    EXPECT_FALSE(placeSpanBar(TimeSpan(2, 4.5), 5, 2.5, 500));
    // 7..9 starts at x 400 and keeps its full 400-point width past the 500-point track, marked cut
    // on the right.
    p = placeSpanBar(TimeSpan(7, 9), 5, 2.5, 500);
    EXPECT_DOUBLE_EQ(p->x, 400);
    EXPECT_DOUBLE_EQ(p->w, 400);
    EXPECT_TRUE(p->rightCut);
    // A 0.001-s span is 0.05 points at 50 pt/s, and its width is raised to 2.
    EXPECT_DOUBLE_EQ(placeSpanBar(TimeSpan(1, 1.001), 0, 10, 500)->w, 2);

    TimeSpan s(0, 2);
    // 0.4 and 0.4004 give one intro mark, while 0.4006 gives a second one at 0.401: durations are
    // compared at millisecond precision.
    s.effects = {SpanEffect(SpanEffectKind::fadeIn, 0.4), SpanEffect(SpanEffectKind::popIn, 0.4004)};
    EXPECT_EQ(effectIndicatorDurations(s, false).intro.size(), 1u);
    s.effects[1].duration = 0.4006;
    EXPECT_EQ(effectIndicatorDurations(s, false).intro, (std::vector<double>{0.4, 0.401}));
    TimeSpan z(0, 0.6);
    z.zoomEnd = ZoomTransition::none;
    const EffectMarks zm = effectIndicatorDurations(z, true);
    EXPECT_EQ(zm.intro, (std::vector<double>{0.3}));
    EXPECT_TRUE(zm.outro.empty());

    // The edge zone is 4 points on a 12-point bar and 8 points on a 300-point bar; a press inside
    // it on either side resizes, anywhere else moves.
    EXPECT_DOUBLE_EQ(edgeZoneWidth(12), 4);
    EXPECT_DOUBLE_EQ(edgeZoneWidth(300), 8);
    EXPECT_EQ(dragModeAt(3, 300), SpanDragMode::resizeLeft);
    EXPECT_EQ(dragModeAt(295, 300), SpanDragMode::resizeRight);
    EXPECT_EQ(dragModeAt(150, 300), SpanDragMode::move);
    EXPECT_DOUBLE_EQ(minimumSpanLength(30), 0.05);
    EXPECT_DOUBLE_EQ(minimumSpanLength(10), 0.1);
}

TEST(TrackSnap, RowRuleCases)
{
    Layer l = layerNamed("A");
    TweenScene scene = sceneWith({l}, 8, 30);
    TrackSnapInputs in;
    in.scene = &scene;
    in.layerID = l.id;
    in.duration = 8;
    in.visibleDuration = 8;
    // 512 points over 8 s is 64 pt/s, so 6 points is 0.09375 s.
    in.trackWidth = 512;
    // Grid only.
    EXPECT_NEAR(*snapTrackTime(1.23, in), 37.0 / 30.0, 1e-12);
    in.prefs.playheadSnapRaw = "sec025";
    // The quarter-second grid rounds halves away from zero: 0.125 → 0.25 and −0.125 → −0.25.
    EXPECT_NEAR(*snapTrackTime(0.125, in), 0.25, 1e-12);
    EXPECT_NEAR(*snapTrackTime(-0.125, in), -0.25, 1e-12);
    in.prefs.playheadSnapRaw = "frame";
    // Playhead inside 6 points wins; exactly 6 points does not.
    in.playhead = 2.0625;
    EXPECT_NEAR(*snapTrackTime(2.0, in), 2.0625, 1e-12);
    in.playhead = 2.09375;
    EXPECT_NEAR(*snapTrackTime(2.0, in), 2.0, 1e-12);
    // Keyframe before pulse at the same distance.
    in.playhead = 5;
    // The keyframe and the pulse are each 0.03125 s (2 points) from 1.0; the keyframe wins the
    // tie.
    scene.layers[0].keyframes.push_back(Keyframe(AnimatableProperty::x, 0.96875, KeyValue::number(0)));
    scene.layers[0].pulses.push_back(Pulse(1.03125));
    EXPECT_NEAR(*snapTrackTime(1.0, in), 0.96875, 1e-12);
    // The dragged span's own edges never attract; another span's do.
    scene.layers[0].keyframes.clear();
    scene.layers[0].pulses.clear();
    scene.layers[0].spans = {TimeSpan(0, 3), TimeSpan(3.01, 4)};
    // 3.02 lies inside the dragged span 3.01..4, whose edges are skipped; the other span's end at
    // 3.0 is 1.28 points away and wins.
    EXPECT_NEAR(*snapTrackTime(3.02, in, scene.layers[0].spans[1].id), 3.0, 1e-12);
    // Ctrl, zero width: no result.
    in.modifiers = Qt::ControlModifier;
    EXPECT_FALSE(snapTrackTime(1.0, in));
    in.modifiers = Qt::NoModifier;
    in.trackWidth = 0;
    EXPECT_FALSE(snapTrackTime(1.0, in));
}

TEST(TrackSnap, KeyframeRuleCases)
{
    Layer l = layerNamed("A");
    l.pulses.push_back(Pulse(2.1));
    TweenScene scene = sceneWith({l}, 6, 30);
    TrackSnapInputs in;
    in.scene = &scene;
    in.layerID = l.id;
    in.duration = 6;
    in.visibleDuration = 6;
    // 600 points over 6 s is 100 pt/s, so the pulse at 2.1 is 5 points from 2.05.
    in.trackWidth = 600;
    auto r = snapKeyframeTime(2.05, in, Uuid::random());
    EXPECT_NEAR(r.first, 2.1, 1e-12);
    EXPECT_TRUE(r.second);
    // Equally near: the playhead (a fixed candidate) wins over the pulse.
    scene.layers[0].pulses = {Pulse(1.25)};
    in.playhead = 0.75;
    // At 120 points, 20 pt/s: the playhead at 0.75 and the pulse at 1.25 are both 5 points from
    // 1.0.
    in.trackWidth = 120;
    r = snapKeyframeTime(1.0, in, Uuid::random());
    EXPECT_DOUBLE_EQ(r.first, 0.75);
    EXPECT_TRUE(r.second);
    // The dragged keyframe never attracts itself.
    scene.layers[0].keyframes = {Keyframe(AnimatableProperty::x, 3.0, KeyValue::number(0))};
    in.playhead = 0;
    in.trackWidth = 600;
    // The only keyframe is the dragged one, so it is not a candidate and the flag stays false.
    r = snapKeyframeTime(3.02, in, scene.layers[0].keyframes[0].id);
    EXPECT_FALSE(r.second);
    in.modifiers = Qt::ControlModifier;
    r = snapKeyframeTime(2.05, in, Uuid::random());
    // With Ctrl the time comes back unchanged and the flag is false.
    EXPECT_DOUBLE_EQ(r.first, 2.05);
    EXPECT_FALSE(r.second);
}

TEST(CrossTrack, CaptureAndApplyTable)
{
    Layer a = layerNamed("A"), b = layerNamed("B"), c = layerNamed("C"), g = layerNamed("G"), v = layerNamed("V");
    a.spans = {TimeSpan(1, 2)};
    b.keyframes = {Keyframe(AnimatableProperty::x, 1.0, KeyValue::number(0), Easing::easeInOut(), 0.5)};
    c.pulses = {Pulse(9.8)};
    Layer child = layerNamed("child");
    child.spans = {TimeSpan(0.2, 9.5)};
    g.kind = LayerKind::group;
    g.children = {child};
    v.kind = LayerKind::video;
    v.videoClip = VideoClip(5, 9);
    TweenScene scene = sceneWith({a, b, c, g, v});
    const auto dragged = TimelineItemRef::span(a.id, a.spans[0].id);
    const OrderedSet<TimelineItemRef> sel{dragged,
                                          TimelineItemRef::keyframe(b.id, b.keyframes[0].id),
                                          TimelineItemRef::waitTail(b.id, b.keyframes[0].id),
                                          TimelineItemRef::pulse(c.id, c.pulses[0].id),
                                          TimelineItemRef::span(child.id, child.spans[0].id),
                                          TimelineItemRef::videoClip(v.id)};
    // The dragged span is passed separately and left out. The selection's keyframe and its wait
    // tail together yield one keyframe entry.
    const CrossTrackDragSnapshot snap = captureCrossTrackSnapshot(sel, {dragged}, scene);
    EXPECT_EQ(snap.spans.size(), 1u); // the child's; the dragged one is left out
    EXPECT_EQ(snap.keyframes.size(), 1u);
    EXPECT_EQ(snap.pulses.size(), 1u);
    EXPECT_EQ(snap.videoClips.size(), 1u);

    // Delta +0.5 on a 10-s duration: the keyframe goes 1 → 1.5, the pulse 9.8 stops at 10, the
    // child span's end 9.5 stops at 10, and the clip start 5 → 5.5.
    applyCrossTrackDrag(snap, 0.5, 10, scene);
    EXPECT_DOUBLE_EQ(scene.layers[1].keyframes[0].time, 1.5);
    EXPECT_DOUBLE_EQ(scene.layers[2].pulses[0].time, 10.0);
    EXPECT_DOUBLE_EQ(scene.layers[3].children[0].spans[0].end, 10.0);
    EXPECT_DOUBLE_EQ(scene.layers[4].videoClip.sceneStart, 5.5);
    // Each apply starts from the captured times rather than adding to the last one, so delta 0
    // brings the pulse back to 9.8.
    applyCrossTrackDrag(snap, 0, 10, scene);
    EXPECT_DOUBLE_EQ(scene.layers[2].pulses[0].time, 9.8);
    // At −0.5 the child span's start stops at 0 while its end moves to 9.3, so the span gets
    // shorter.
    applyCrossTrackDrag(snap, -0.5, 10, scene);
    EXPECT_DOUBLE_EQ(scene.layers[3].children[0].spans[0].start, 0);
    EXPECT_NEAR(scene.layers[3].children[0].spans[0].end, 9.3, 1e-12);
    // At +2 the 4-s clip would run 7..11; it is held against the end at 6..10, keeping its length.
    applyCrossTrackDrag(snap, 2, 10, scene);
    EXPECT_DOUBLE_EQ(scene.layers[4].videoClip.sceneStart, 6);
    EXPECT_DOUBLE_EQ(scene.layers[4].videoClip.sceneEnd, 10);
    applyCrossTrackDrag(snap, -6, 10, scene);
    EXPECT_DOUBLE_EQ(scene.layers[4].videoClip.sceneStart, 0);
}

TEST(LayerOrder, ByEarliestSelectedStart)
{
    Layer a = layerNamed("A"), x = layerNamed("X"), b = layerNamed("B"), c = layerNamed("C");
    a.spans = {TimeSpan(1, 2)};
    b.spans = {TimeSpan(3, 4)};
    c.spans = {TimeSpan(2, 3)};
    TweenScene scene = sceneWith({a, b, c});
    OrderedSet<TimelineItemRef> sel{TimelineItemRef::span(a.id, a.spans[0].id),
                                    TimelineItemRef::span(b.id, b.spans[0].id),
                                    TimelineItemRef::span(c.id, c.spans[0].id)};
    // Starts A 1, B 3, C 2 sort with later starts first, giving B, C, A. A second pass finds
    // nothing to change and returns false.
    EXPECT_TRUE(orderLayersByStartTime(scene.layers, earliestSelectedStarts(sel, scene)));
    EXPECT_EQ(scene.layers[0].name, "B");
    EXPECT_EQ(scene.layers[1].name, "C");
    EXPECT_EQ(scene.layers[2].name, "A");
    EXPECT_FALSE(orderLayersByStartTime(scene.layers, earliestSelectedStarts(sel, scene)));

    // X keeps its index; groups sort inside.
    TweenScene s2 = sceneWith({a, x, b});
    // X has no entry and keeps index 1 while A and B swap around it; inside a group the children
    // are sorted the same way.
    std::map<Uuid, double> m{{a.id, 2}, {b.id, 5}};
    EXPECT_TRUE(orderLayersByStartTime(s2.layers, m));
    EXPECT_EQ(s2.layers[0].name, "B");
    EXPECT_EQ(s2.layers[1].name, "X");
    Layer g = layerNamed("G");
    g.kind = LayerKind::group;
    g.children = {a, b};
    TweenScene s3 = sceneWith({g});
    EXPECT_TRUE(orderLayersByStartTime(s3.layers, m));
    EXPECT_EQ(s3.layers[0].children[0].name, "B");
    // Ties: nothing changes.
    std::map<Uuid, double> tie{{a.id, 1}, {b.id, 1}};
    TweenScene s4 = sceneWith({a, b});
    EXPECT_FALSE(orderLayersByStartTime(s4.layers, tie));
}

TEST(SceneSummary, WalksTheWholeTreeAndStripesCount)
{
    Layer g = layerNamed("G");
    g.kind = LayerKind::group;
    Layer hidden = layerNamed("hidden");
    hidden.isHidden = true;
    hidden.spans = {TimeSpan(3, 2)};
    hidden.pulses = {Pulse(1.0)};
    hidden.keyframes = {Keyframe(AnimatableProperty::x, 1.0, KeyValue::number(0)),
                        Keyframe(AnimatableProperty::y, 1.0, KeyValue::number(0))};
    Layer locked = layerNamed("locked");
    locked.isLocked = true;
    locked.spans = {TimeSpan(0, 1)};
    g.children = {hidden};
    const TweenScene s = sceneWith({g, locked});
    // Hidden, locked and nested layers all count: two spans in all.
    EXPECT_EQ(allSpans(s).size(), 2u);
    // Pulses and keyframes both give ticks, and equal times are kept: three entries at 1.0.
    EXPECT_EQ(allTickTimes(s), (std::vector<double>{1.0, 1.0, 1.0}));
    // The fold counts equal items across the tree (0 and -0 alike) and lists them by time.
    Layer late = layerNamed("late");
    late.spans = {TimeSpan(0, 1), TimeSpan(3, 2)};
    late.pulses = {Pulse(4.0), Pulse(-0.0)};
    late.keyframes = {Keyframe(AnimatableProperty::x, 0.0, KeyValue::number(0))};
    // Folding late, G and locked: 0..1 appears twice and 3..2 twice. Keyframe 0.0 and pulse −0.0
    // merge into one tick counted 2, 1.0 is counted 3 and 4.0 once.
    const SceneSummaryRow::Folded folded = SceneSummaryRow::fold(sceneWith({late, g, locked}));
    using Span = std::pair<double, double>;
    EXPECT_EQ(folded.spans, (std::vector<std::pair<Span, std::uint32_t>>{{{0, 1}, 2}, {{3, 2}, 2}}));
    EXPECT_EQ(folded.ticks, (std::vector<std::pair<double, std::uint32_t>>{{0.0, 2}, {1.0, 3}, {4.0, 1}}));
    EXPECT_EQ(diagonalStripes(100, 18).elementCount() / 5, 23);
    // A zero size, or a zero third argument, gives an empty path.
    EXPECT_TRUE(diagonalStripes(0, 0).isEmpty());
    EXPECT_TRUE(diagonalStripes(100, 18, 0).isEmpty());
}

TEST(ClipTail, LoopHatchesAfterTheTrimmedFootage)
{
    // Looping clip from 1 to 9 with 3 s of trimmed footage: hatching starts at 1 + 3 = 4.
    VideoClip c(1, 9, 0, VideoEndBehavior::loop);
    c.sourceTrimLength = 3;
    EXPECT_DOUBLE_EQ(*clipTailStart(c, 20), 4);
    c.endBehavior = VideoEndBehavior::freezeFrame;
    c.sourceTrimLength.reset();
    // With no trim length, the 5-s source is used: a freeze frame starts hatching at 1 + 5 = 6.
    EXPECT_DOUBLE_EQ(*clipTailStart(c, 5), 6); // the source runs out after 5 s
    c.endBehavior = VideoEndBehavior::end;
    EXPECT_FALSE(clipTailStart(c, 5));
    c.endBehavior = VideoEndBehavior::loop;
    // A 20-s source outlasts the 8-s clip, so there is no tail to hatch.
    EXPECT_FALSE(clipTailStart(c, 20)); // footage fills the clip
}
