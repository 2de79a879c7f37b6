/*
 * Tests the selection move commands against a TimelineContext whose selection, undo stack, posts
 * and stepsAtPost the checks read. collectSelectionMoveTargets turns the selected refs into
 * keyframe targets, retime rows and the selection's start and end bounds. applyMoveDelta,
 * applyMoveAbsolute and moveSelectionToPlayhead shift the selected items within 0 to the scene
 * duration, and applyDilate scales their starts about an anchor. With a ripple mode, unselected
 * items are pushed, and each push is reported as a KNTRippleApplied post with a count, after the
 * undo step.
 */
#include "TimelineFixtures.h"

#include "commands/timeline/SelectionMove.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

using namespace knt;
using namespace knt::test;

TEST(MoveTargets, RowsRangesAndDeduplication)
{
    Layer child = layerNamed("Child");
    child.keyframes = {key(AnimatableProperty::opacity, 2, 1, 1.5), key(AnimatableProperty::x, 4, 0, -0.2)};
    child.spans = {TimeSpan(6, 5)}; // end before start
    Layer group = layerNamed("Group", LayerKind::group);
    group.children = {child};
    Layer rect = layerNamed("Rect");
    rect.pulses = {Pulse(1)};
    TimelineContext ctx({group, rect});
    const Keyframe& k0 = child.keyframes[0];
    // Seven refs: a wait tail and the keyframe of k0, the second keyframe's wait tail, the span,
    // the pulse, the rectangle's video clip and a pulse id that matches nothing.
    ctx.select({TimelineItemRef::waitTail(child.id, k0.id), TimelineItemRef::keyframe(child.id, k0.id),
                TimelineItemRef::waitTail(child.id, child.keyframes[1].id),
                TimelineItemRef::span(child.id, child.spans[0].id), TimelineItemRef::pulse(rect.id, rect.pulses[0].id),
                TimelineItemRef::videoClip(rect.id), TimelineItemRef::pulse(rect.id, Uuid::random())});

    const SelectionMoveTargets t = collectSelectionMoveTargets(ctx);
    ASSERT_EQ(t.keyframeTargets.size(), 2u); // the keyframe and its wait give one target
    // The rows are k0, the second keyframe's wait, the span, the pulse and the clip; the unknown
    // pulse id gives no row.
    ASSERT_EQ(t.retimeRows.size(), 5u);
    EXPECT_EQ(t.allStarts.size(), t.retimeRows.size());
    EXPECT_EQ(t.retimeRows[0].kind, RetimeRow::Kind::wait); // the member met first decides
    // A wait row's duration is the keyframe's stored wait.
    EXPECT_EQ(t.retimeRows[0].duration, 1.5);
    EXPECT_EQ(t.retimeRows[0].layerName, "Child");
    EXPECT_EQ(t.retimeRows[1].duration, -0.2);                   // stored wait, not clamped
    EXPECT_EQ(t.retimeRows[2].duration, 0.0);                    // span end before start
    EXPECT_FALSE(t.retimeRows[3].duration);                      // pulse
    EXPECT_EQ(t.retimeRows[4].kind, RetimeRow::Kind::videoClip); // a non-video layer's default clip
    // The starts are 2, 4, 6, 1 and the rectangle's default clip, so the 0 comes from that clip.
    EXPECT_DOUBLE_EQ(t.minStart, 0);
    EXPECT_DOUBLE_EQ(t.maxEnd, 5); // the span's stored end; the wait 2 + 1.5 = 3.5; negative wait counts 0
    // Each row id is a kind prefix, a colon and a 36-character upper-case UUID.
    const std::regex idForm("^(span|pulse|kf|wait|video):[0-9A-F-]{36}$");
    for (const RetimeRow& r : t.retimeRows)
        EXPECT_TRUE(std::regex_match(r.id, idForm)) << r.id;

    ctx.select({TimelineItemRef::keyframe(child.id, k0.id)});
    const SelectionMoveTargets one = collectSelectionMoveTargets(ctx);
    // A keyframe row's detail names the animated property.
    EXPECT_EQ(one.retimeRows[0].detail, "Opacity");

    ctx.select({TimelineItemRef::span(rect.id, Uuid::random())});
    const SelectionMoveTargets none = collectSelectionMoveTargets(ctx);
    EXPECT_TRUE(none.empty());
    // With no targets, the bounds stay at +∞ and −∞.
    EXPECT_EQ(none.minStart, INFINITY);
    EXPECT_EQ(none.maxEnd, -INFINITY);
}

namespace {

// A 10 s scene: a holds spans [9, 10] and [1, 4], a pulse at 9.5 and a keyframe at 0.5; b holds
// pulses at 2 and 1 and the span [9.5, 10].
struct MoveScene {
    Layer a = layerNamed("a");
    Layer b = layerNamed("b");
    TimelineContext ctx;

    MoveScene()
    {
        a.spans = {TimeSpan(9, 10), TimeSpan(1, 4)};
        a.pulses = {Pulse(9.5)};
        a.keyframes = {key(AnimatableProperty::x, 0.5)};
        b.pulses = {Pulse(2), Pulse(1)};
        b.spans = {TimeSpan(9.5, 10)};
        ctx.load({a, b}, 10);
    }
    // Reads the current layer from the context; the setup copies a and b are never changed by the
    // commands.
    const Layer& A() { return ctx.at(a.id); }
    const Layer& B() { return ctx.at(b.id); }
};

} // namespace

TEST(MoveSelection, DeltaBoundsAndNoOps)
{
    MoveScene m;
    m.ctx.select({TimelineItemRef::span(m.a.id, m.a.spans[0].id)});
    // Shifts within 0.0001 of 0 and non-finite shifts push no undo step; −0.00011 is just past
    // that threshold.
    applyMoveDelta(m.ctx, 0.0001, TimelineRippleMode::none, "Move Selection");
    applyMoveDelta(m.ctx, -0.0001, TimelineRippleMode::none, "Move Selection");
    applyMoveDelta(m.ctx, NAN, TimelineRippleMode::none, "Move Selection");
    applyMoveDelta(m.ctx, INFINITY, TimelineRippleMode::none, "Move Selection");
    EXPECT_EQ(m.ctx.stack.count(), 0);
    applyMoveDelta(m.ctx, -0.00011, TimelineRippleMode::none, "Move Selection");
    EXPECT_EQ(m.ctx.stack.count(), 1);
    EXPECT_NEAR(m.A().spans[0].start, 8.99989, 1e-12);
    m.ctx.undoOnce();

    m.ctx.select({TimelineItemRef::span(m.a.id, m.a.spans[0].id)});
    // Each item is clamped on its own: span [9, 10] moved by 2 would be [11, 12], and both ends
    // are held at 10.
    applyMoveDelta(m.ctx, 2, TimelineRippleMode::none, "Move Selection");
    EXPECT_DOUBLE_EQ(m.A().spans[0].start, 10);
    EXPECT_DOUBLE_EQ(m.A().spans[0].end, 10);
    m.ctx.select(
        {TimelineItemRef::span(m.a.id, m.a.spans[1].id), TimelineItemRef::keyframe(m.a.id, m.a.keyframes[0].id)});
    // Shift −3: span [1, 4] would be [−2, 1], so its start is raised to 0 and its end stays at 1;
    // the keyframe at 0.5 goes to 0.
    applyMoveDelta(m.ctx, -3, TimelineRippleMode::none, "Move Selection");
    EXPECT_DOUBLE_EQ(m.A().spans[1].start, 0);
    EXPECT_DOUBLE_EQ(m.A().spans[1].end, 1);
    EXPECT_DOUBLE_EQ(m.A().keyframes[0].time, 0);
    m.ctx.select({TimelineItemRef::pulse(m.a.id, m.a.pulses[0].id)});
    applyMoveDelta(m.ctx, 1, TimelineRippleMode::none, "Move Selection");
    EXPECT_DOUBLE_EQ(m.A().pulses[0].time, 10);
    EXPECT_EQ(m.ctx.undoTitle(), "Move Selection");
    // Ripple none posts nothing.
    EXPECT_EQ(m.ctx.posts.size(), 0u);
}

TEST(MoveSelection, AbsoluteClampsToTheScene)
{
    MoveScene m;
    m.ctx.select({TimelineItemRef::span(m.a.id, m.a.spans[1].id), TimelineItemRef::pulse(m.b.id, m.b.pulses[1].id),
                  TimelineItemRef::keyframe(m.a.id, m.a.keyframes[0].id)});
    // Absolute 12 puts every selected start at 12, clamped to 10, which cuts the span [1, 4] to
    // [10, 10].
    applyMoveAbsolute(m.ctx, 12, "Move Selection");
    EXPECT_DOUBLE_EQ(m.A().spans[1].start, 10);
    EXPECT_DOUBLE_EQ(m.A().spans[1].end, 10);
    EXPECT_DOUBLE_EQ(m.B().pulses[1].time, 10);
    EXPECT_DOUBLE_EQ(m.A().keyframes[0].time, 10);
    applyMoveAbsolute(m.ctx, -3, "Move Selection");
    EXPECT_DOUBLE_EQ(m.A().spans[1].start, 0);
    EXPECT_DOUBLE_EQ(m.A().spans[1].end, 0);       // its length was cut to 0 at the end
    applyMoveAbsolute(m.ctx, 0, "Move Selection"); // nothing moves, still a step
    EXPECT_EQ(m.ctx.stack.count(), 3);
    applyMoveAbsolute(m.ctx, NAN, "Move Selection");
    EXPECT_EQ(m.ctx.stack.count(), 3);
}

TEST(MoveSelection, RippleAfterPushesAndReportsAfterTheStep)
{
    MoveScene m;
    // Selection starts at 1 (span [1, 4]); items at ≥ 1 outside the selection move by +2.
    m.ctx.select({TimelineItemRef::span(m.a.id, m.a.spans[1].id)});
    applyMoveDelta(m.ctx, 2, TimelineRippleMode::after, "Move Selection");
    EXPECT_DOUBLE_EQ(m.A().spans[1].start, 3);
    EXPECT_DOUBLE_EQ(m.A().spans[0].start, 11); // pushed past the old end
    EXPECT_DOUBLE_EQ(m.B().pulses[0].time, 4);
    EXPECT_DOUBLE_EQ(m.B().pulses[1].time, 3); // at the anchor: after side
    // The keyframe at 0.5 lies before the anchor 1 and stays.
    EXPECT_DOUBLE_EQ(m.A().keyframes[0].time, 0.5);
    // The pulse at 9.5 goes to 11.5, and b's span [9.5, 10] goes to [11.5, 12], which sets the
    // duration to 12.
    EXPECT_DOUBLE_EQ(m.ctx.scene().duration, 12);
    ASSERT_EQ(m.ctx.posts.size(), 1u);
    EXPECT_EQ(m.ctx.posts[0].first, "KNTRippleApplied");
    EXPECT_EQ(m.ctx.posts[0].second.value("count").toLongLong(), 5); // 2 spans, 3 pulses
    EXPECT_EQ(m.ctx.stepsAtPost[0], 1);                              // posted after the undo step

    m.ctx.undoOnce();
    EXPECT_DOUBLE_EQ(m.ctx.scene().duration, 10);
    // Undo takes back the pushed items and the duration together with the moved span.
    EXPECT_DOUBLE_EQ(m.A().spans[0].start, 9);

    // Scope limited to layer b: a's unselected span stays.
    m.ctx.rippleScope = std::set<Uuid>{m.b.id};
    applyMoveDelta(m.ctx, 2, TimelineRippleMode::after, "Move Selection");
    EXPECT_DOUBLE_EQ(m.A().spans[0].start, 9);
    EXPECT_DOUBLE_EQ(m.B().pulses[0].time, 4);
}

TEST(MoveSelection, MoveToPlayhead)
{
    MoveScene m;
    m.ctx.select({TimelineItemRef::span(m.a.id, m.a.spans[1].id), TimelineItemRef::pulse(m.b.id, m.b.pulses[0].id)});
    m.ctx.playheadSeconds = 5;
    moveSelectionToPlayhead(m.ctx); // delta 5 − 1
    EXPECT_DOUBLE_EQ(m.A().spans[1].start, 5);
    EXPECT_DOUBLE_EQ(m.B().pulses[0].time, 6);
    EXPECT_EQ(m.ctx.undoTitle(), "Move to Playhead");
    m.ctx.playheadSeconds = 6.0003; // the pulse is there already: absolute
    moveSelectionToPlayhead(m.ctx);
    // Both items land on 6.0003, as in an absolute move; a shift of 6.0003 − 5 would have sent the
    // pulse to 7.0003.
    EXPECT_DOUBLE_EQ(m.A().spans[1].start, 6.0003);
    EXPECT_DOUBLE_EQ(m.B().pulses[0].time, 6.0003);
}

namespace {

// A 20 s scene with a keyframe at 1, a pulse at 3 and the span [5, 6], all selected, so the
// selection runs from 1 to 6.
struct DilateScene {
    Layer a = layerNamed("a");
    TimelineContext ctx;
    DilateScene()
    {
        a.keyframes = {key(AnimatableProperty::x, 1)};
        a.pulses = {Pulse(3)};
        a.spans = {TimeSpan(5, 6)};
        ctx.load({a}, 20);
        ctx.select({TimelineItemRef::keyframe(a.id, a.keyframes[0].id), TimelineItemRef::pulse(a.id, a.pulses[0].id),
                    TimelineItemRef::span(a.id, a.spans[0].id)});
    }
    const Layer& A() { return ctx.at(a.id); }
};

} // namespace

TEST(DilateSelection, AnchorTable)
{
    struct Case {
        double scale;
        DilateAnchor anchor;
        double kf, pulse, spanStart;
    };
    // The start anchor is the first start 1, end is the last end 6, and center is 3.5. Each start
    // t goes to a + scale × (t − a), clamped at 0, and spans keep their length 1. For scale 2 at
    // end: keyframe 6 − 10 = −4 becomes 0, pulse 6 − 6 = 0, span start 6 − 2 = 4.
    const Case cases[] = {
        {2, DilateAnchor::start, 1, 5, 9},
        {2, DilateAnchor::end, 0, 0, 4},
        {2, DilateAnchor::center, 0, 2.5, 6.5},
        {0.5, DilateAnchor::start, 1, 2, 3},
    };
    for (const Case& c : cases) {
        DilateScene d;
        applyDilate(d.ctx, c.scale, c.anchor, TimelineRippleMode::none, "Dilate Selection");
        EXPECT_DOUBLE_EQ(d.A().keyframes[0].time, c.kf) << c.scale << toRaw(c.anchor);
        EXPECT_DOUBLE_EQ(d.A().pulses[0].time, c.pulse) << c.scale << toRaw(c.anchor);
        EXPECT_DOUBLE_EQ(d.A().spans[0].start, c.spanStart) << c.scale << toRaw(c.anchor);
        EXPECT_DOUBLE_EQ(d.A().spans[0].end, c.spanStart + 1) << c.scale << toRaw(c.anchor);
        EXPECT_EQ(d.ctx.undoTitle(), "Dilate Selection");
    }
    DilateScene d;
    // Scales within 0.0001 of 1, and NaN, push no undo step.
    applyDilate(d.ctx, 1.0001, DilateAnchor::start, TimelineRippleMode::none, "Dilate Selection");
    applyDilate(d.ctx, NAN, DilateAnchor::start, TimelineRippleMode::none, "Dilate Selection");
    EXPECT_EQ(d.ctx.stack.count(), 0);
    applyDilate(d.ctx, 1.00011, DilateAnchor::start, TimelineRippleMode::none, "Dilate Selection");
    EXPECT_EQ(d.ctx.stack.count(), 1);
}

TEST(DilateSelection, BothSidesPushAndReportBeforeFirst)
{
    Layer sel = layerNamed("sel"), other = layerNamed("other");
    sel.pulses = {Pulse(4), Pulse(6)};
    other.pulses = {Pulse(1), Pulse(8), Pulse(9)};
    TimelineContext ctx({sel, other}, 10);
    ctx.select({TimelineItemRef::pulse(sel.id, sel.pulses[0].id), TimelineItemRef::pulse(sel.id, sel.pulses[1].id)});
    applyDilate(ctx, 2, DilateAnchor::center, TimelineRippleMode::both, "Dilate Selection");
    // a = 5; the first start moves −1, the last end +1.
    EXPECT_DOUBLE_EQ(ctx.at(sel.id).pulses[0].time, 3);
    EXPECT_DOUBLE_EQ(ctx.at(sel.id).pulses[1].time, 7);
    // The before side moves with the first start, so the pulse at 1 goes to 0; the after side
    // moves with the last end, so 8 → 9 and 9 → 10.
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[0].time, 0);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[1].time, 9);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[2].time, 10);
    ASSERT_EQ(ctx.posts.size(), 2u);
    EXPECT_EQ(ctx.posts[0].second.value("count").toLongLong(), 1); // the before side first
    EXPECT_EQ(ctx.posts[1].second.value("count").toLongLong(), 2);
    // Both posts come after the single undo step.
    EXPECT_EQ(ctx.stepsAtPost, (std::vector<int>{1, 1}));
    ctx.undoOnce();
    // Undo takes back the pushes together with the dilation.
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[2].time, 9);
}

// A span that starts before the selection and ends past the scene, pushed by the before side,
// keeps the scene long enough to hold it when the after side pushes too.
TEST(DilateSelection, AfterPushNeverCutsWhatTheBeforePushLengthened)
{
    Layer sel = layerNamed("sel"), other = layerNamed("other");
    sel.pulses = {Pulse(4), Pulse(6)};
    other.spans = {TimeSpan(3, 9.5)};
    other.pulses = {Pulse(8)};
    TimelineContext ctx({sel, other}, 10);
    ctx.select({TimelineItemRef::pulse(sel.id, sel.pulses[0].id), TimelineItemRef::pulse(sel.id, sel.pulses[1].id)});
    applyDilate(ctx, 0.5, DilateAnchor::start, TimelineRippleMode::both, "Dilate Selection");
    // anchor start: no before push; scale 0.5 pulls the after side in by 1.
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[0].time, 7);
    // Pulling the after side in does not shorten the scene.
    EXPECT_DOUBLE_EQ(ctx.scene().duration, 10);

    ctx.undoOnce();
    applyDilate(ctx, 3, DilateAnchor::end, TimelineRippleMode::both, "Dilate Selection");
    // a = 6: the first start moves −4; the span [3, 9.5] starts before 4 and is pushed to [0, 6.5];
    // the pulse at 8 is on the after side, shiftAfter 0.
    EXPECT_DOUBLE_EQ(ctx.at(other.id).spans[0].start, 0);

    ctx.undoOnce();
    applyDilate(ctx, 3, DilateAnchor::start, TimelineRippleMode::both, "Dilate Selection");
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[0].time, 12); // after side +4
    // The pushed pulse at 12 lengthens the scene to 12.
    EXPECT_DOUBLE_EQ(ctx.scene().duration, 12);

    // Before side pushing a long span past the end, after side pushing little.
    Layer s2 = layerNamed("s2"), o2 = layerNamed("o2");
    s2.pulses = {Pulse(5), Pulse(5.5)};
    o2.spans = {TimeSpan(4, 9.9)};
    o2.pulses = {Pulse(6)};
    TimelineContext c2({s2, o2}, 10);
    c2.select({TimelineItemRef::pulse(s2.id, s2.pulses[0].id), TimelineItemRef::pulse(s2.id, s2.pulses[1].id)});
    applyDilate(c2, -1, DilateAnchor::center, TimelineRippleMode::both, "Dilate Selection");
    // a = 5.25, scale −1: shiftBefore = −2 × (5 − 5.25) = 0.5 → span to [4.5, 10.4], duration 10.4;
    // shiftAfter = −2 × (5.5 − 5.25) = −0.5 → pulse 6 → 5.5; the after side alone would end at 10.
    EXPECT_DOUBLE_EQ(c2.at(o2.id).spans[0].end, 10.4);
    EXPECT_DOUBLE_EQ(c2.at(o2.id).pulses[0].time, 5.5);
    EXPECT_DOUBLE_EQ(c2.scene().duration, 10.4);
}

TEST(DilateSelection, SingleSpanStaysButPushesTheAfterSide)
{
    Layer a = layerNamed("a"), other = layerNamed("other");
    a.spans = {TimeSpan(2, 5)};
    other.pulses = {Pulse(5), Pulse(4.9)};
    TimelineContext ctx({a, other}, 10);
    ctx.select({TimelineItemRef::span(a.id, a.spans[0].id)});
    // A lone span [2, 5] scales only its start about itself, so it stays put, but its end moves 5
    // → 2 + 2 × 3 = 8 for the after side: the pulse at 5 goes to 8, and the one at 4.9, before the
    // old end, stays.
    applyDilate(ctx, 2, DilateAnchor::start, TimelineRippleMode::after, "Dilate Selection");
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[0].start, 2);
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[0].end, 5);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[0].time, 8);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[1].time, 4.9);
    // One push gives one report.
    EXPECT_EQ(ctx.rippleReports(), 1);
}

// A keyframe selected only through its wait is not kept out of the ripple: the engine writes it
// again from its time at capture, past the old end, with its wait unchanged.
TEST(MoveSelection, WaitTailMovesItsKeyframeAndRipplesWithIt)
{
    Layer a = layerNamed("a");
    a.keyframes = {key(AnimatableProperty::x, 9, 0, 0.5)};
    a.pulses = {Pulse(9.5)};
    TimelineContext ctx({a}, 10);
    ctx.select({TimelineItemRef::waitTail(a.id, a.keyframes[0].id)});
    applyMoveDelta(ctx, 2, TimelineRippleMode::after, "Move Selection");
    EXPECT_DOUBLE_EQ(ctx.at(a.id).keyframes[0].time, 11);
    EXPECT_DOUBLE_EQ(ctx.at(a.id).keyframes[0].wait, 0.5);
    // The pulse at 9.5 is at or after the anchor 9 and moves to 11.5, which also becomes the
    // duration; the report counts the keyframe and the pulse.
    EXPECT_DOUBLE_EQ(ctx.at(a.id).pulses[0].time, 11.5);
    EXPECT_DOUBLE_EQ(ctx.scene().duration, 11.5);
    EXPECT_EQ(ctx.posts.at(0).second.value("count").toLongLong(), 2);
}
