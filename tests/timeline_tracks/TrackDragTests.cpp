/*
 * Drives each timeline drag controller (span, point, wait, clip) against a fake edit context, and
 * also checks span clipboard paste, layer ordering and wait-tail layout. Each test builds a
 * Fixture that seeds one scene, then calls press, one or more moves and release. A move gives the
 * pointer offset in points and a track width of 600. The test then reads the scene, the context's
 * live-write count, the undo stack and the selection. Ctrl on a move turns snapping off, so
 * offsets map linearly: 600 points over the default 10 s is 60 points per second.
 */
#include "commands/ripple/TimelineRippleState.h"
#include "editor/EditorState.h"
#include "support/FakeEditContext.h"
#include "timeline/tracks/LayerTrackRows.h"
#include "timeline/tracks/SpanClipboard.h"
#include "timeline/tracks/TrackDrags.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

using namespace knt;
using knt::test::FakeEditContext;

namespace {

// A 10-s, 30-fps scene on a 600-point track; snapping reads the context's preferences.
struct Fixture {
    FakeEditContext edit;
    // Holds the snap guide; tests read it through snap.time() to see whether a move snapped and
    // whether release cleared it.
    TimelineSnapState snap;
    TimelineRippleState ripple;
    // Counts calls to the ripple report callback, so a test can check that a whole drag reports
    // once rather than once per move.
    int rippleReports = 0;

    // Puts a single scene into edit.doc, so layer(i) indexes that scene's layers; the caller's
    // Layer values are moved in, and tests read ids back through layer(i).
    explicit Fixture(std::vector<Layer> layers, double duration = 10, std::int64_t fps = 30)
    {
        TweenScene s;
        s.duration = duration;
        s.fps = fps;
        s.layers = std::move(layers);
        edit.doc.scenes = {s};
        // The callback captures this, so the Fixture must stay where it was built; a copy or move
        // would leave ripple calling into the old object.
        ripple.setReport([this](int) { ++rippleReports; });
    }
    // Builds a fresh context on each call and re-reads prefs from edit.prefs, so a preference set
    // after construction (kntRipplePushAfter below) takes effect on the next ctx().
    TimelineContext ctx(bool snapping = true)
    {
        TimelineContext c;
        c.edit = &edit;
        c.snap = &snap;
        c.ripple = &ripple;
        c.prefs = TimelinePrefs::read(edit.prefs);
        if (!snapping)
            c.prefs.playheadSnapRaw = "frame";
        return c;
    }
    Layer& layer(std::size_t i) { return edit.layers().at(i); }
};

// Builds a layer with one span from s to e; its ids are read from the fixture's copy, not from
// this value.
Layer withSpan(double s, double e)
{
    Layer l;
    l.spans = {TimeSpan(s, e)};
    return l;
}

} // namespace

// A controller that goes away mid-drag (its row dropped) leaves the scene as the press found it, with
// no step, whatever it wrote on the way.
TEST(TrackDrags, EveryDragDroppedMidwayLeavesTheSceneAsThePressFoundIt)
{
    // The keyframe sits at 5 s with a wait of 1 s, so the wait controller has a tail to drag.
    Layer l = withSpan(1, 3);
    l.keyframes = {Keyframe(AnimatableProperty::x, 5, KeyValue::number(0), Easing::easeInOut(), 1)};
    l.pulses = {Pulse(7)};
    Layer v;
    v.kind = LayerKind::video;
    v.videoClip = VideoClip(1, 4);
    Fixture f({l, v});
    const Uuid L = f.layer(0).id, V = f.layer(1).id;
    const Uuid S = f.layer(0).spans[0].id, K = f.layer(0).keyframes[0].id, P = f.layer(0).pulses[0].id;
    // Snapshot of the untouched scene; after every drag the scene must serialize back to exactly
    // this.
    const Json original = f.edit.doc.scenes[0].toJson();
    using Drag = std::function<void(const TimelineContext&)>;
    // Each lambda presses, moves 60 points (1 s) with Ctrl, then returns without release, so the
    // controller is destroyed mid-drag.
    const std::pair<const char*, Drag> drags[] = {
        {"span",
         [&](const TimelineContext& c) {
             SpanDragController d;
             d.press(c, L, S, SpanDragMode::resizeRight);
             d.move(c, 60, Qt::ControlModifier, 600);
         }},
        {"keyframe",
         [&](const TimelineContext& c) {
             PointDragController d;
             d.press(c, PointDragController::Kind::keyframe, L, K);
             d.move(c, 60, 0, Qt::ControlModifier, 600);
         }},
        {"pulse",
         [&](const TimelineContext& c) {
             PointDragController d;
             d.press(c, PointDragController::Kind::pulse, L, P);
             d.move(c, -60, 0, Qt::ControlModifier, 600);
         }},
        {"wait",
         [&](const TimelineContext& c) {
             WaitDragController d;
             d.press(c, L, K);
             d.move(c, 60, Qt::ControlModifier, 600);
         }},
        {"clip",
         [&](const TimelineContext& c) {
             ClipDragController d;
             d.press(c, V, SpanDragMode::move);
             d.move(c, 60, Qt::ControlModifier, 600);
         }},
    };
    // All five drags run on the same fixture in turn, so each one also proves the previous one
    // left nothing behind.
    for (const auto& [what, drag] : drags) {
        const int writes = f.edit.liveWrites;
        drag(f.ctx());
        EXPECT_GE(f.edit.liveWrites, writes + 2) << what; // the drag's write, then the scene put back
        EXPECT_EQ(f.edit.doc.scenes[0].toJson(), original) << what;
        EXPECT_EQ(f.edit.stack.count(), 0) << what;
    }
}

// A 2-point move in move mode stays under the drag threshold, so press and release count only as a
// click.
TEST(SpanDrag, ClickBelowThresholdWritesNothing)
{
    Fixture f({withSpan(1, 3)});
    const Uuid L = f.layer(0).id, S = f.layer(0).spans[0].id;
    // Three clicks in a row toggle the selection: selected, deselected, selected; no click writes
    // or records a step.
    for (int i = 0; i < 3; ++i) {
        SpanDragController d;
        ASSERT_TRUE(d.press(f.ctx(), L, S, SpanDragMode::move));
        d.move(f.ctx(), 2, Qt::ControlModifier, 600);
        d.release(f.ctx(), Qt::NoModifier);
        EXPECT_EQ(f.edit.liveWrites, 0);
        EXPECT_EQ(f.edit.stack.count(), 0);
        EXPECT_DOUBLE_EQ(f.layer(0).spans[0].start, 1);
    }
    // Click, click again (deselects), click: selected.
    EXPECT_EQ(f.edit.timelineItems, (OrderedSet<TimelineItemRef>{TimelineItemRef::span(L, S)}));
    EXPECT_EQ(f.edit.spanID, S);
}

// A resize has no threshold: the press is its first report, so the edge keeps its distance to the
// pointer from the first movement on, however large that movement is.
TEST(SpanDrag, ResizeFollowsThePointerFromItsFirstMovement)
{
    struct Case {
        SpanDragMode mode;
        std::vector<double> moves;
        double start, end;
    };
    // Worked cases at 60 pt/s: resizeRight by 86 gives end 3 + 86/60; {2, 30} gives end 3.5,
    // because the edge follows the latest offset with nothing subtracted; resizeLeft by -30 gives
    // start 0.5.
    const Case cases[] = {
        {SpanDragMode::resizeRight, {86}, 1, 3 + 86 / 60.0},
        {SpanDragMode::resizeRight, {2, 30}, 1, 3.5},
        {SpanDragMode::resizeLeft, {-30}, 0.5, 3},
        {SpanDragMode::resizeLeft, {5, 50}, 1 + 50 / 60.0, 3},
    };
    for (const Case& c : cases) {
        Fixture f({withSpan(1, 3)});
        const Uuid L = f.layer(0).id, S = f.layer(0).spans[0].id;
        SpanDragController d;
        ASSERT_TRUE(d.press(f.ctx(), L, S, c.mode));
        // An offset of 0 stands for the press itself, before the listed moves.
        d.move(f.ctx(), 0, Qt::ControlModifier, 600); // the press
        for (double tx : c.moves)
            d.move(f.ctx(), tx, Qt::ControlModifier, 600);
        d.release(f.ctx(), Qt::NoModifier);
        EXPECT_NEAR(f.layer(0).spans[0].start, c.start, 1e-12) << c.moves.front();
        EXPECT_NEAR(f.layer(0).spans[0].end, c.end, 1e-12) << c.moves.front();
        EXPECT_EQ(f.edit.stack.count(), 1);
        EXPECT_EQ(f.edit.undoTitle(), "Resize Span");
    }
    // A press in an edge zone released where it was is a resize by 0: the edge goes onto the
    // frame grid, one step, and the selection is left alone.
    Fixture f({withSpan(1.01, 3)});
    const Uuid L = f.layer(0).id, S = f.layer(0).spans[0].id;
    SpanDragController d;
    d.press(f.ctx(), L, S, SpanDragMode::resizeLeft);
    d.move(f.ctx(), 0, Qt::NoModifier, 600);
    d.release(f.ctx(), Qt::NoModifier);
    EXPECT_NEAR(f.layer(0).spans[0].start, 1, 1e-9);
    EXPECT_EQ(f.edit.undoTitle(), "Resize Span");
    EXPECT_TRUE(f.edit.timelineItems.empty());
}

TEST(SpanDrag, MoveStartsWithoutJumpClampsAndRecordsOneStep)
{
    Fixture f({withSpan(1, 3)});
    const Uuid L = f.layer(0).id, S = f.layer(0).spans[0].id;
    SpanDragController d;
    ASSERT_TRUE(d.press(f.ctx(), L, S, SpanDragMode::move));
    // The 3-point move is the first to cross the threshold, and it becomes the origin, so later
    // offsets count from 3 points.
    d.move(f.ctx(), 3, Qt::ControlModifier, 600); // starts here, no jump
    EXPECT_DOUBLE_EQ(f.layer(0).spans[0].start, 1);
    d.move(f.ctx(), 63, Qt::ControlModifier, 600); // +60 pt = +1 s
    EXPECT_NEAR(f.layer(0).spans[0].start, 2, 1e-12);
    EXPECT_NEAR(f.layer(0).spans[0].end, 4, 1e-12);
    EXPECT_FALSE(f.snap.time()); // Ctrl: unsnapped, guide cleared
    // -500 points is about -8.3 s from the origin. The span stops at start 0 and keeps its 2-s
    // length instead of shrinking.
    d.move(f.ctx(), -500, Qt::ControlModifier, 600);
    EXPECT_DOUBLE_EQ(f.layer(0).spans[0].start, 0);
    EXPECT_DOUBLE_EQ(f.layer(0).spans[0].end, 2);
    d.move(f.ctx(), 45, Qt::NoModifier, 600); // snapped onto the frame grid
    EXPECT_TRUE(f.snap.time());
    d.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.stack.count(), 1);
    EXPECT_EQ(f.edit.undoTitle(), "Move Span");
    EXPECT_FALSE(f.snap.time());
    // A single undo puts the span back at 1, so every move of the drag went into the one recorded
    // step.
    f.edit.stack.undo();
    EXPECT_DOUBLE_EQ(f.layer(0).spans[0].start, 1);
}

TEST(SpanDrag, ResizeMinimumLengthByFps)
{
    // The minimum span length depends on fps: 0.05 s at 30 fps, 0.1 s at 10 fps.
    for (auto [fps, minLen] : {std::pair<std::int64_t, double>{30, 0.05}, {10, 0.1}}) {
        Fixture f({withSpan(1, 3)}, 10, fps);
        const Uuid L = f.layer(0).id, S = f.layer(0).spans[0].id;
        SpanDragController d;
        d.press(f.ctx(), L, S, SpanDragMode::resizeLeft);
        d.move(f.ctx(), 3, Qt::ControlModifier, 600);
        // 400 points past the origin is about 6.7 s, which would push the left edge past the end
        // at 3. The edge stops at end minus the minimum length instead.
        d.move(f.ctx(), 403, Qt::ControlModifier, 600);
        EXPECT_NEAR(f.layer(0).spans[0].start, 3 - minLen, 1e-12);
        d.release(f.ctx(), Qt::NoModifier);
        EXPECT_EQ(f.edit.undoTitle(), "Resize Span");
        // The second controller starts from the start the first one left. It drags the right edge
        // 400 points left, and the edge stops one minimum length after that start.
        SpanDragController r;
        r.press(f.ctx(), L, S, SpanDragMode::resizeRight);
        r.move(f.ctx(), -3, Qt::ControlModifier, 600);
        r.move(f.ctx(), -403, Qt::ControlModifier, 600);
        EXPECT_NEAR(f.layer(0).spans[0].end, f.layer(0).spans[0].start + minLen, 1e-12);
        r.release(f.ctx(), Qt::NoModifier);
    }
}

TEST(SpanDrag, SelectedItemsFollowAndRippleReportsOnce)
{
    Layer a = withSpan(1, 2), b = withSpan(4, 5), c = withSpan(6, 7);
    // At 9.8 s, a +1 s follow would land past the 10-s duration, which exercises the clamp.
    a.keyframes = {Keyframe(AnimatableProperty::x, 9.8, KeyValue::number(0))};
    Fixture f({a, b, c});
    const Uuid A = f.layer(0).id, SA = f.layer(0).spans[0].id;
    const Uuid B = f.layer(1).id, SB = f.layer(1).spans[0].id;
    const auto kf = TimelineItemRef::keyframe(A, f.layer(0).keyframes[0].id);
    f.edit.timelineItems = {TimelineItemRef::span(A, SA), TimelineItemRef::span(B, SB), kf};
    // Set before the drag's ctx() calls, so ripple push-after is on for this drag. Span c at 6
    // gets pushed to 7.
    f.edit.prefs.setValue("kntRipplePushAfter", true);
    SpanDragController d;
    d.press(f.ctx(), A, SA, SpanDragMode::move);
    d.move(f.ctx(), 3, Qt::ControlModifier, 600);
    d.move(f.ctx(), 63, Qt::ControlModifier, 600);
    EXPECT_NEAR(f.layer(1).spans[0].start, 5, 1e-12);   // the other selected span
    EXPECT_DOUBLE_EQ(f.layer(0).keyframes[0].time, 10); // follower clamped to D
    EXPECT_NEAR(f.layer(2).spans[0].start, 7, 1e-12);   // pushed by ripple
    d.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.undoTitle(), "Move Spans");
    EXPECT_EQ(f.edit.stack.count(), 1);
    EXPECT_EQ(f.rippleReports, 1);
    f.edit.stack.undo();
    EXPECT_DOUBLE_EQ(f.layer(1).spans[0].start, 4);
    EXPECT_DOUBLE_EQ(f.layer(2).spans[0].start, 6);
}

// The scene is 6 s on 600 points, so 100 points is one second for the point drags below.
TEST(PointDrag, KeyframeSlopClickAndMove)
{
    Layer a;
    a.keyframes = {Keyframe(AnimatableProperty::opacity, 1, KeyValue::number(1))};
    Layer g;
    g.kind = LayerKind::group;
    Layer child;
    child.keyframes = {Keyframe(AnimatableProperty::x, 2, KeyValue::number(0))};
    g.children = {child};
    Fixture f({a, g}, 6);
    const Uuid A = f.layer(0).id, K = f.layer(0).keyframes[0].id;
    PointDragController d;
    d.press(f.ctx(), PointDragController::Kind::keyframe, A, K);
    // 2 points is inside the slop, so this is a click: no live write, and the keyframe becomes
    // inspected and selected.
    d.move(f.ctx(), 2.0, 0, Qt::NoModifier, 600);
    d.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.liveWrites, 0);
    EXPECT_EQ(f.edit.keyframeID, K); // a click toggles the inspected keyframe
    EXPECT_EQ(f.edit.timelineItems, (OrderedSet<TimelineItemRef>{TimelineItemRef::keyframe(A, K)}));

    // Two layers' keyframes (one nested) move together.
    const Uuid C = f.layer(1).children[0].id, KC = f.layer(1).children[0].keyframes[0].id;
    f.edit.timelineItems = {TimelineItemRef::keyframe(A, K), TimelineItemRef::keyframe(C, KC)};
    PointDragController m;
    m.press(f.ctx(), PointDragController::Kind::keyframe, A, K);
    // At 2.01 points the drag starts. The offset counts from the press, not from this move: 50
    // points at 100 pt/s gives +0.5 s, so 1 → 1.5 and the nested keyframe 2 → 2.5.
    m.move(f.ctx(), 2.01, 0, Qt::ControlModifier, 600);
    m.move(f.ctx(), 50, 0, Qt::ControlModifier, 600);
    EXPECT_NEAR(f.layer(0).keyframes[0].time, 1.5, 1e-12);
    EXPECT_NEAR(f.layer(1).children[0].keyframes[0].time, 2.5, 1e-12);
    m.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.undoTitle(), "Move Keyframes");
}

TEST(PointDrag, PulsesClampAndName)
{
    Layer a;
    a.pulses = {Pulse(1), Pulse(9)};
    Fixture f({a});
    const Uuid A = f.layer(0).id, P = f.layer(0).pulses[0].id;
    PointDragController d;
    d.press(f.ctx(), PointDragController::Kind::pulse, A, P);
    // 1000 points is about 16.7 s, and the pulse stops at the 10-s duration.
    d.move(f.ctx(), 1000, 0, Qt::ControlModifier, 600);
    EXPECT_DOUBLE_EQ(f.layer(0).pulses[0].time, 10);
    d.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.undoTitle(), "Move Pulse");
}

TEST(ClipDrag, MoveTrimAndGrowth)
{
    Layer v;
    v.kind = LayerKind::video;
    v.videoDuration = 4;
    // Clip from 5 to 9.7 in the scene with source offset 0; the 4-s video length feeds the
    // end-behaviour limits below.
    v.videoClip = VideoClip(5, 9.7, 0);
    Fixture f({v});
    const Uuid V = f.layer(0).id;
    ClipDragController d;
    d.press(f.ctx(), V, SpanDragMode::move);
    d.move(f.ctx(), 1, Qt::ControlModifier, 600); // inside the 1-pt slop: nothing
    EXPECT_EQ(f.edit.liveWrites, 0);
    // 1.5 points is 0.025 s, so the end moves to 9.725 and the scene grows to ceil(9.725 + 0.5) =
    // 11.
    d.move(f.ctx(), 1.5, Qt::ControlModifier, 600);
    EXPECT_DOUBLE_EQ(f.edit.scene().duration, 11); // ceil(end + 0.5)
    d.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.undoTitle(), "Move Clip");

    // End behaviour end: the right edge stops where the source ends; a start past it keeps end ≥ start.
    VideoClip c(2, 3, 1);
    // With a 4-s source and source start 1, only 3 s of footage remains after scene start 2, so
    // the right edge can reach at most 5.
    EXPECT_DOUBLE_EQ(draggedClip(c, SpanDragMode::resizeRight, 5, std::nullopt, 4, 30).sceneEnd, 5);
    VideoClip late(2, 3, 6);
    // Source start 6 already lies past the 4-s source, so the right edge is held at the scene
    // start, 2.
    EXPECT_DOUBLE_EQ(draggedClip(late, SpanDragMode::resizeRight, 1, std::nullopt, 4, 30).sceneEnd, 2);
    VideoClip left(2, 6, 0);
    // Trimming the left edge in moves scene start and source start by the same 1.5 s: 2 → 3.5 and
    // 0 → 1.5.
    const VideoClip l2 = draggedClip(left, SpanDragMode::resizeLeft, 1.5, std::nullopt, 10, 30);
    EXPECT_DOUBLE_EQ(l2.sourceStart, 1.5);
    EXPECT_DOUBLE_EQ(l2.sceneStart, 3.5);
}

TEST(SpanClipboardEdits, PasteAndOrder)
{
    Layer a = withSpan(1, 2.5), b = withSpan(3, 3.2);
    a.spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn, 0.4)};
    Fixture f({a, b});
    SpanClipboard::shared().setSnapshot(std::nullopt);
    // Clears the shared clipboard first, because it is a process-wide singleton and could still
    // hold another test's snapshot.
    ASSERT_TRUE(SpanClipboard::shared().copyFrom(f.edit, f.layer(0).id, f.layer(0).spans[0].id));
    ASSERT_TRUE(SpanClipboard::shared().pasteOnto(f.edit, f.layer(1).id, f.layer(1).spans[0].id));
    // The target keeps its own start, 3, and takes the copied 1.5-s length, so its end becomes
    // 4.5. The fade effect keeps the id it had on the source span.
    EXPECT_DOUBLE_EQ(f.layer(1).spans[0].start, 3);
    EXPECT_DOUBLE_EQ(f.layer(1).spans[0].end, 4.5);
    EXPECT_EQ(f.layer(1).spans[0].effects.at(0).id, a.spans[0].effects[0].id);
    EXPECT_EQ(f.edit.undoTitle(), "Paste Span");

    // Pasting a 2-s length onto a span at 9 in a 10-s scene clamps the end to 10. The 1.5-s fade
    // is then cut to the 1-s span.
    SpanSnapshot two{2.0, {SpanEffect(SpanEffectKind::fadeIn, 1.5)}};
    Layer c = withSpan(9, 9.5);
    Fixture g({c});
    pasteSpanSnapshot(g.edit, two, g.layer(0).id, g.layer(0).spans[0].id);
    EXPECT_DOUBLE_EQ(g.layer(0).spans[0].end, 10);
    EXPECT_DOUBLE_EQ(g.layer(0).spans[0].effects[0].duration, 1);

    // Order: one step when the order changes, none for a tie.
    f.edit.timelineItems = {TimelineItemRef::span(f.layer(0).id, f.layer(0).spans[0].id),
                            TimelineItemRef::span(f.layer(1).id, f.layer(1).spans[0].id)};
    const int before = f.edit.stack.count();
    // Layers start at 1 and 3 and the sort puts later starts first, so the order changes and one
    // undo step is recorded.
    EXPECT_TRUE(orderSelectedLayersByStartTime(f.edit));
    EXPECT_EQ(f.edit.stack.count(), before + 1);
    EXPECT_EQ(f.edit.undoTitle(), "Order Layers by Start Time");
    f.edit.stack.undo();
    EXPECT_DOUBLE_EQ(f.layer(0).spans[0].start, 1);
}

TEST(WaitDrag, DeadZoneClampFollowersAndRipple)
{
    // Keyframes at 1 s and 2 s, each with a 0.5-s wait, plus a span on layer b at 3 for ripple to
    // push.
    Layer a, b;
    a.keyframes = {Keyframe(AnimatableProperty::x, 1, KeyValue::number(0), Easing::easeInOut(), 0.5),
                   Keyframe(AnimatableProperty::y, 2, KeyValue::number(0), Easing::easeInOut(), 0.5)};
    b.spans = {TimeSpan(3, 4)};
    Fixture f({a, b}, 6);
    const Uuid A = f.layer(0).id, K = f.layer(0).keyframes[0].id, K2 = f.layer(0).keyframes[1].id;
    // 3 pt is still a click: selects the tail, no write.
    WaitDragController c;
    c.press(f.ctx(), A, K);
    c.move(f.ctx(), 3, Qt::ControlModifier, 600);
    c.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.liveWrites, 0);
    EXPECT_EQ(f.edit.timelineItems, (OrderedSet<TimelineItemRef>{TimelineItemRef::waitTail(A, K)}));

    f.edit.timelineItems = {TimelineItemRef::waitTail(A, K), TimelineItemRef::waitTail(A, K2)};
    f.edit.prefs.setValue("kntRipplePushAfter", true);
    WaitDragController d;
    d.press(f.ctx(), A, K);
    // 3.5 points starts the drag. As with keyframes, the offset counts from the press: 30 points
    // at 100 pt/s is +0.3 s, so both selected waits go from 0.5 to 0.8 and the span is pushed 3 →
    // 3.3.
    d.move(f.ctx(), 3.5, Qt::ControlModifier, 600);
    d.move(f.ctx(), 30, Qt::ControlModifier, 600); // +0.3 s
    EXPECT_NEAR(f.layer(0).keyframes[0].wait, 0.8, 1e-12);
    EXPECT_NEAR(f.layer(0).keyframes[1].wait, 0.8, 1e-12);
    EXPECT_NEAR(f.layer(1).spans[0].start, 3.3, 1e-12);
    // The wait of the keyframe at 1 s can grow only to the 6-s duration minus its time, which is
    // 5.
    d.move(f.ctx(), 1000, Qt::ControlModifier, 600); // clamped to D − time
    EXPECT_NEAR(f.layer(0).keyframes[0].wait, 5, 1e-12);
    d.release(f.ctx(), Qt::NoModifier);
    EXPECT_EQ(f.edit.undoTitle(), "Resize Wait");
    EXPECT_EQ(f.edit.stack.count(), 1);
}

TEST(ClipDrag, TrimShowsReadoutUntilReleaseAndNestedClipMoves)
{
    Layer v;
    v.kind = LayerKind::video;
    v.videoDuration = 12;
    v.videoURL = "/tmp/clip.mp4";
    v.videoClip = VideoClip(1, 3, 0);
    Layer g;
    g.kind = LayerKind::group;
    g.children = {v};
    Fixture f({g});
    int shown = 0, cleared = 0;
    double lastSrc = -1;
    TimelineContext ctx = f.ctx();
    // Counts overlay shows and clears. A null state means clear; a non-null one records the source
    // time it shows.
    ctx.trimOverlay = [&](const VideoTrimOverlayState* s) {
        if (s) {
            ++shown;
            lastSrc = s->srcSeconds;
        } else {
            ++cleared;
        }
    };
    const Uuid V = f.layer(0).children[0].id;
    ClipDragController d;
    d.press(ctx, V, SpanDragMode::resizeRight);
    // -60 points is -1 s at 60 pt/s. The end moves from 3 to 2, so the readout shows source time 1
    // (source offset 0 plus the 1-s clip).
    d.move(ctx, -60, Qt::ControlModifier, 600); // end 3 → 2
    EXPECT_GT(shown, 0);
    EXPECT_NEAR(lastSrc, 1.0, 1e-12);
    d.release(ctx, Qt::NoModifier);
    EXPECT_GT(cleared, 0);
    EXPECT_EQ(f.edit.undoTitle(), "Trim Clip");
    EXPECT_NEAR(f.layer(0).children[0].videoClip.sceneEnd, 2, 1e-12);

    const int before = shown;
    ClipDragController m;
    m.press(ctx, V, SpanDragMode::move);
    m.move(ctx, 60, Qt::ControlModifier, 600);
    m.release(ctx, Qt::NoModifier);
    EXPECT_EQ(shown, before); // a body drag shows no readout
    EXPECT_EQ(f.edit.undoTitle(), "Move Clip");
    EXPECT_NEAR(f.layer(0).children[0].videoClip.sceneStart, 2, 1e-12);
}

TEST(WaitTailShapes, LineAndHandleOnTheAxis)
{
    Layer a;
    a.keyframes = {Keyframe(AnimatableProperty::x, 1, KeyValue::number(0), Easing::easeInOut(), 0.5),
                   Keyframe(AnimatableProperty::x, 3, KeyValue::number(0), Easing::easeInOut(), 0.005),
                   Keyframe(AnimatableProperty::x, 5, KeyValue::number(0), Easing::easeInOut(), 1.0)};
    Fixture f({a}, 6);
    // No second argument is passed here; layoutWaitTails uses the axis and context given to it.
    KeyframeTracks rows(f.layer(0).id, nullptr);
    // The axis maps 6 s onto 600 points, so 100 points per second.
    const TimeAxis axis = TimeAxis::make(std::nullopt, 6, 0, 600);
    const auto tails = rows.layoutWaitTails(axis, f.ctx());
    ASSERT_EQ(tails.size(), 2u); // 0.005 s is under a point: nothing
    // The first tail runs from the keyframe at 1 s (x 100) to the end of its 0.5-s wait (x 150).
    EXPECT_DOUBLE_EQ(tails[0].x0, 100);
    EXPECT_DOUBLE_EQ(tails[0].x1, 150);
    ASSERT_TRUE(tails[0].handle);
    EXPECT_EQ(tails[0].handle->center(), QPointF(150, 9));
    // 5 s plus a 1-s wait ends at 6 s, which is x 600, the track's right edge, so no handle is
    // laid out.
    EXPECT_FALSE(tails[1].handle); // reaches the track's right edge
}
