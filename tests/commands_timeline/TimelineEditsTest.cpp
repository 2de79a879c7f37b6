/*
 * Tests the timeline editing commands against a TimelineContext. These cover span lookup and
 * update across the layer tree, deleting selected items, keying the animatable properties at the
 * playhead, setting a span's in or out point with optional ripple, and cycling the ripple
 * preferences. The commands read the timeline item selection, the selected layer ids or the
 * selected keyframe and span ids from the context. Edits are recorded as a titled undo step whose
 * title the tests check and which they undo, while the ripple cycle only writes preferences.
 */
#include "TimelineFixtures.h"

#include "commands/timeline/TimelineEdits.h"
#include "commands/timeline/TimelineIndex.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

// ---- span lookup and update ----

TEST(SpanLookup, PreOrderPrecedence)
{
    // One id is shared by spans in different layers so that only the search order decides which is
    // found.
    const Uuid s = Uuid::random();
    { // a group's own span comes before its child's span with the same id
        Layer child = layerNamed("child");
        child.spans = {TimeSpan(5, 6, s)};
        Layer group = layerNamed("group", LayerKind::group);
        group.spans = {TimeSpan(1, 2, s)};
        group.children = {child};
        auto found = findSpan({group}, s);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->layerID, group.id);
        EXPECT_EQ(found->span.start, 1);
    }
    { // a subtree comes before the next sibling
        Layer child = layerNamed("child");
        child.spans = {TimeSpan(5, 6, s)};
        Layer first = layerNamed("first", LayerKind::group);
        first.children = {child};
        Layer second = layerNamed("second");
        second.spans = {TimeSpan(1, 2, s)};
        auto found = findSpan({first, second}, s);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->layerID, child.id);
    }
    EXPECT_FALSE(findSpan({}, s));
}

TEST(SpanLookup, UpdateNormalisesOnlyTheHolder)
{
    Layer a = layerNamed("a");
    a.spans = {TimeSpan(0, 3), TimeSpan(4, 4.01)};
    a.spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn, 0.5)};
    a.spans[1].effects = {SpanEffect(SpanEffectKind::fadeOut, 0.3)};
    Layer child = layerNamed("child");
    child.spans = {TimeSpan(0, 0.01)};
    child.spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn, 0.4)};
    a.kind = LayerKind::group;
    a.children = {child};
    Layer b = layerNamed("b");
    b.spans = {TimeSpan(1, 2)};
    // mutateSpan works on this plain vector of layers, so no undo step is involved.
    std::vector<Layer> layers{a, b};

    // A layer that lacks the span: nothing changes, no normalising, although another layer holds it.
    EXPECT_FALSE(mutateSpan(layers, a.id, b.spans[0].id, [](TimeSpan& s) { s.end = 0; }));
    // a's second span keeps its 0.3 s fade although it exceeds the span's 0.01 s length, so
    // clamping runs only after a successful edit.
    EXPECT_DOUBLE_EQ(layers[0].spans[1].effects[0].duration, 0.3);
    EXPECT_DOUBLE_EQ(layers[1].spans[0].end, 2);

    // Shortening to 0.02 s cuts its effects to 0.05 s, and the other span's too; children untouched.
    EXPECT_TRUE(mutateSpan(layers, a.id, a.spans[0].id, [](TimeSpan& s) { s.end = 0.02; }));
    EXPECT_DOUBLE_EQ(layers[0].spans[0].effects[0].duration, 0.05);
    // The 0.01 s span ends with a 0.05 s fade, longer than itself, so the limit is not simply each
    // span's own length.
    EXPECT_DOUBLE_EQ(layers[0].spans[1].effects[0].duration, 0.05);
    EXPECT_DOUBLE_EQ(layers[0].children[0].spans[0].effects[0].duration, 0.4);

    // End before start: the limit is 0.05 s.
    layers[0].spans[0].effects[0].duration = 1;
    // The fade is set back to 1 s first so that the 0.05 s result comes from this edit.
    EXPECT_TRUE(mutateSpan(layers, a.id, a.spans[0].id, [](TimeSpan& s) { s.end = -1; }));
    EXPECT_DOUBLE_EQ(layers[0].spans[0].effects[0].duration, 0.05);
}

// ---- deletes ----

TEST(TimelineDeletes, ActionNames)
{
    const Uuid l = Uuid::random(), i = Uuid::random();
    // A single item is named after its kind, and a wait tail clears only the wait; more than one
    // item, even of one kind, gives a count.
    EXPECT_EQ(timelineDeleteActionName({TimelineItemRef::keyframe(l, i)}), "Delete Keyframe");
    EXPECT_EQ(timelineDeleteActionName({TimelineItemRef::pulse(l, i)}), "Delete Pulse");
    EXPECT_EQ(timelineDeleteActionName({TimelineItemRef::span(l, i)}), "Delete Span");
    EXPECT_EQ(timelineDeleteActionName({TimelineItemRef::videoClip(l)}), "Delete Video Clip");
    EXPECT_EQ(timelineDeleteActionName({TimelineItemRef::waitTail(l, i)}), "Clear Wait");
    EXPECT_EQ(timelineDeleteActionName({TimelineItemRef::waitTail(l, i), TimelineItemRef::waitTail(l, Uuid::random())}),
              "Delete 2 Timeline Items");
}

TEST(TimelineDeletes, ItemsAnywhereInTheTree)
{
    Layer child = layerNamed("child");
    child.keyframes = {key(AnimatableProperty::x, 1, 5, 0.7, Easing::linear()), key(AnimatableProperty::y, 2)};
    child.pulses = {Pulse(3)};
    Layer group = layerNamed("group", LayerKind::group);
    group.children = {child};
    Layer video = layerNamed("video", LayerKind::video);
    video.videoClip = VideoClip(2, 6, 1);
    Layer rect = layerNamed("rect");
    rect.videoClip = VideoClip(2, 6);
    TimelineContext ctx({group, video, rect});
    const Uuid oldClip = video.videoClip.id;
    // The keyframe, wait tail and pulse sit inside the group's child; the two clips sit on
    // top-level layers.
    ctx.select({TimelineItemRef::keyframe(child.id, child.keyframes[1].id),
                TimelineItemRef::waitTail(child.id, child.keyframes[0].id),
                TimelineItemRef::pulse(child.id, child.pulses[0].id), TimelineItemRef::videoClip(video.id),
                TimelineItemRef::videoClip(rect.id)});
    // The keyframe id points at the deleted y key and the span id at no span; both are expected to
    // be cleared anyway.
    ctx.keyframeID = child.keyframes[1].id;
    ctx.spanID = Uuid::random();

    EXPECT_TRUE(deleteTimelineItems(ctx));
    const Layer& c = ctx.at(child.id);
    ASSERT_EQ(c.keyframes.size(), 1u);
    // Deleting the wait tail keeps the x keyframe with its linear easing and sets its wait from
    // 0.7 to 0.
    EXPECT_EQ(c.keyframes[0].wait, 0);
    EXPECT_EQ(c.keyframes[0].easing, Easing::linear());
    EXPECT_TRUE(c.pulses.empty());
    const VideoClip& clip = ctx.at(video.id).videoClip;
    // A video layer's clip is reset to zero times with a new id rather than removed.
    EXPECT_EQ(clip.sceneStart, 0);
    EXPECT_EQ(clip.sceneEnd, 0);
    EXPECT_EQ(clip.sourceStart, 0);
    EXPECT_NE(clip.id, oldClip);
    EXPECT_EQ(ctx.at(rect.id).videoClip.sceneEnd, 6); // not a video layer: untouched
    // The untouched rectangle clip still counts among the five items in the title.
    EXPECT_EQ(ctx.undoTitle(), "Delete 5 Timeline Items");
    EXPECT_TRUE(ctx.timelineItems.empty());
    EXPECT_FALSE(ctx.keyframeID || ctx.spanID);

    // One undo restores both the keyframe and the old clip id, so the whole delete is one step.
    ctx.undoOnce();
    EXPECT_EQ(ctx.at(child.id).keyframes.size(), 2u);
    EXPECT_EQ(ctx.at(video.id).videoClip.id, oldClip);
}

TEST(TimelineDeletes, GoneItemsStillRecordAStep)
{
    TimelineContext ctx({layerNamed("a")});
    // The selected span exists nowhere, yet the delete returns true, records a step with the
    // single-span title and clears the selection.
    ctx.select({TimelineItemRef::span(Uuid::random(), Uuid::random())});
    EXPECT_TRUE(deleteTimelineSelection(ctx));
    EXPECT_EQ(ctx.stack.count(), 1);
    EXPECT_EQ(ctx.undoTitle(), "Delete Span");
    EXPECT_TRUE(ctx.timelineItems.empty());
}

// The selected keyframe or span is deleted wherever its owner sits; one found nowhere records no
// step and stays selected.
TEST(TimelineDeletes, SelectedKeyframeOrSpanFoundAnywhere)
{
    Layer child = layerNamed("child");
    child.keyframes = {key(AnimatableProperty::x, 1)};
    child.spans = {TimeSpan(1, 2)};
    Layer group = layerNamed("group", LayerKind::group);
    group.children = {child};
    Layer other = layerNamed("other");
    TimelineContext ctx({other, group});
    ctx.selection = {other.id}; // the selected layer does not hold the keyframe
    ctx.keyframeID = child.keyframes[0].id;
    // With no timeline items selected, the delete falls back to the selected keyframe id and
    // searches the whole tree.
    EXPECT_TRUE(deleteTimelineItems(ctx));
    EXPECT_TRUE(ctx.at(child.id).keyframes.empty());
    EXPECT_EQ(ctx.undoTitle(), "Delete Keyframe");
    EXPECT_FALSE(ctx.keyframeID);

    ctx.spanID = child.spans[0].id;
    EXPECT_TRUE(deleteTimelineItems(ctx));
    EXPECT_TRUE(ctx.at(child.id).spans.empty());
    EXPECT_EQ(ctx.undoTitle(), "Delete Span");

    const Uuid ghost = Uuid::random();
    ctx.keyframeID = ghost;
    EXPECT_FALSE(deleteSelectedKeyframe(ctx));
    EXPECT_EQ(ctx.keyframeID, ghost);
    EXPECT_EQ(ctx.stack.count(), 2);
}

TEST(TimelineDeletes, SelectedSpanSharedByTwoLayersLeavesTheLaterOne)
{
    const Uuid s = Uuid::random();
    Layer a = layerNamed("a"), b = layerNamed("b");
    a.spans = {TimeSpan(0, 1, s)};
    b.spans = {TimeSpan(0, 1, s)};
    TimelineContext ctx({a, b});
    ctx.spanID = s;
    // Only the first holder in walk order, a, loses the span; b keeps its span with the same id.
    EXPECT_TRUE(deleteSelectedSpan(ctx));
    EXPECT_TRUE(ctx.at(a.id).spans.empty());
    EXPECT_EQ(ctx.at(b.id).spans.size(), 1u);
}

// ---- keyframes at the playhead ----

TEST(KeyframesAtPlayhead, ReplacesNearbyKeysKeepingEasingAndWait)
{
    // At playhead 2, keys within a millisecond are replaced: x at 2.0005 and y at 1.9995 and
    // 2.0002. The fill key at exactly 2 survives, so fill is not among the nine properties keyed.
    const Easing spring = Easing::spring(200, 12);
    Layer a = layerNamed("a");
    a.transform.x = 40;
    a.keyframes = {key(AnimatableProperty::x, 2.0005, 100, 0.3, spring),
                   key(AnimatableProperty::y, 1.9995, 5, 0.2, Easing::linear()),
                   key(AnimatableProperty::y, 2.0002, 6, 0.9, Easing::easeIn()), key(AnimatableProperty::fill, 2)};
    a.keyframes.back().value = KeyValue::color(ColorRGBA::white());
    Layer zoom = layerNamed("zoom", LayerKind::zoom);
    TimelineContext ctx({a, zoom}, 10);
    // The zoom layer is keyed with four properties; the random id matches no layer and is skipped.
    ctx.selection = {a.id, zoom.id, Uuid::random()};
    ctx.playheadSeconds = 2;
    const Uuid oldX = a.keyframes[0].id;

    addKeyframesAtPlayhead(ctx);
    EXPECT_EQ(ctx.undoTitle(), "Add Keyframes");
    const Layer& r = ctx.at(a.id);
    auto at2 = [&](AnimatableProperty p) {
        std::vector<const Keyframe*> out;
        for (const Keyframe& k : r.keyframes)
            if (k.property == p && k.time == 2.0)
                out.push_back(&k);
        return out;
    };
    ASSERT_EQ(at2(AnimatableProperty::x).size(), 1u);
    const Keyframe& x = *at2(AnimatableProperty::x)[0];
    EXPECT_NE(x.id, oldX);
    // The replacement gets a new id but carries over the old key's spring easing and 0.3 s wait.
    EXPECT_EQ(x.easing, spring);
    EXPECT_DOUBLE_EQ(x.wait, 0.3);
    ASSERT_EQ(at2(AnimatableProperty::y).size(), 1u);
    // Of the two y keys, the one at 1.9995, earlier in time and in the array, lends its linear
    // easing and 0.2 s wait.
    EXPECT_EQ(at2(AnimatableProperty::y)[0]->easing, Easing::linear());
    EXPECT_DOUBLE_EQ(at2(AnimatableProperty::y)[0]->wait, 0.2);
    EXPECT_EQ(at2(AnimatableProperty::fill).size(), 1u); // untouched
    // 4 originals − x − 2·y + 9 new
    EXPECT_EQ(r.keyframes.size(), 4u - 3u + 9u);
    // New keys follow the kept ones, with shadow last.
    EXPECT_EQ(r.keyframes.back().property, AnimatableProperty::shadow);
    EXPECT_EQ(ctx.at(zoom.id).keyframes.size(), 4u);

    // A second run adds nothing and renews every id.
    std::vector<Uuid> ids;
    for (const Keyframe& k : ctx.at(a.id).keyframes)
        ids.push_back(k.id);
    // Every new key now sits at 2, so each is replaced: the count holds, the last nine get fresh
    // ids, and x, first of the nine, keeps the spring easing.
    addKeyframesAtPlayhead(ctx);
    const Layer& again = ctx.at(a.id);
    ASSERT_EQ(again.keyframes.size(), r.keyframes.size());
    EXPECT_EQ(again.keyframes[again.keyframes.size() - 9].easing, spring);
    for (std::size_t i = again.keyframes.size() - 9; i < again.keyframes.size(); ++i)
        EXPECT_EQ(std::find(ids.begin(), ids.end(), again.keyframes[i].id), ids.end());
    EXPECT_EQ(ctx.stack.count(), 2);
}

TEST(KeyframesAtPlayhead, ExactlyOneMillisecondAwayStays)
{
    Layer a = layerNamed("a");
    a.keyframes = {key(AnimatableProperty::rotation, 0.001, 45)};
    TimelineContext ctx({a});
    ctx.selection = {a.id};
    // With the playhead at 0, a new rotation key with the default easeInOut joins the old one,
    // giving 1 + 9 keys with rotation third among the new.
    addKeyframesAtPlayhead(ctx);
    const Layer& r = ctx.at(a.id);
    ASSERT_EQ(r.keyframes.size(), 10u);
    EXPECT_EQ(r.keyframes[0].time, 0.001);
    EXPECT_EQ(r.keyframes[3].property, AnimatableProperty::rotation);
    EXPECT_EQ(r.keyframes[3].time, 0);
    EXPECT_EQ(r.keyframes[3].easing, Easing::easeInOut());
}

TEST(KeyframesAtPlayhead, NothingSelectedNoStep)
{
    TimelineContext ctx({layerNamed("a")});
    addKeyframesAtPlayhead(ctx);
    EXPECT_EQ(ctx.stack.count(), 0);
    ctx.selection = {Uuid::random()};
    // A selected id matching no layer still records a step; an empty selection records none.
    addKeyframesAtPlayhead(ctx);
    EXPECT_EQ(ctx.stack.count(), 1);
}

// ---- span in and out ----

TEST(SpanInOut, EdgeRules)
{
    struct Case {
        bool in;
        double s0, e0, P, D;
        double start, end;
    };
    // Rows give in or out, span [s0, e0], playhead P, duration D and the expected span. In at 2
    // trims to [2, 3]; at 4, past the end, it moves the span keeping 2 s to [4, 6], or [3, 5] when
    // D is 5. Out at 0.5 would give [-1.5, 0.5] and shifts to [0, 2]. A playhead 0.0004 s before
    // the end moves the span too. P is clamped to [0, D] first.
    const Case cases[] = {
        {true, 1, 3, 2, 10, 2, 3},  {false, 1, 3, 2, 10, 1, 2},   {true, 1, 3, 4, 10, 4, 6},
        {true, 1, 3, 4, 5, 3, 5},   {false, 1, 3, 0.5, 10, 0, 2}, {true, 1, 3, 2.9996, 10, 2.9996, 4.9996},
        {true, 1, 3, -1, 10, 0, 3}, {false, 1, 3, 12, 10, 1, 10},
    };
    for (const Case& c : cases) {
        Layer a = layerNamed("a");
        a.spans = {TimeSpan(c.s0, c.e0)};
        TimelineContext ctx({a}, c.D);
        ctx.select({TimelineItemRef::span(a.id, a.spans[0].id)});
        ctx.playheadSeconds = c.P;
        applySpanInOut(ctx, c.in);
        const TimeSpan& s = ctx.at(a.id).spans[0];
        EXPECT_NEAR(s.start, c.start, 1e-9) << c.in << " P=" << c.P << " D=" << c.D;
        EXPECT_NEAR(s.end, c.end, 1e-9) << c.in << " P=" << c.P << " D=" << c.D;
        EXPECT_EQ(ctx.undoTitle(), c.in ? "Set In" : "Set Out");
    }
}

TEST(SpanInOut, VideoClipSourceFollowsAnInTrim)
{
    struct Case {
        double P;
        double start, end, source;
    };
    // Source 1 plays at scene 2. An in at 3 skips 1 s of source, giving 2. An in at 1 lowers it to
    // 0, and at 0.5 it stops at 0. At 8, past the end 6, the clip moves to [6, 10] and keeps its
    // source.
    for (const Case c : {Case{3, 3, 6, 2}, Case{1, 1, 6, 0}, Case{0.5, 0.5, 6, 0}, Case{8, 6, 10, 1}}) {
        Layer v = layerNamed("v", LayerKind::video);
        v.videoClip = VideoClip(2, 6, 1, VideoEndBehavior::loop);
        TimelineContext ctx({v}, 10);
        ctx.select({TimelineItemRef::videoClip(v.id)});
        ctx.playheadSeconds = c.P;
        applySpanInOut(ctx, true);
        const VideoClip& clip = ctx.at(v.id).videoClip;
        EXPECT_DOUBLE_EQ(clip.sceneStart, c.start) << c.P;
        EXPECT_DOUBLE_EQ(clip.sceneEnd, c.end) << c.P;
        EXPECT_DOUBLE_EQ(clip.sourceStart, c.source) << c.P;
        EXPECT_EQ(clip.endBehavior, VideoEndBehavior::loop);
    }
}

TEST(SpanInOut, TargetsNamesAndRipple)
{
    Layer a = layerNamed("a"), other = layerNamed("other");
    a.spans = {TimeSpan(1, 3), TimeSpan(5, 8)};
    other.pulses = {Pulse(3.5), Pulse(0.5)};
    other.spans = {TimeSpan(4, 6)};
    TimelineContext ctx({a, other}, 10);
    // Ripple after is on, so edits shift later items on every layer, not only the edited one.
    ctx.prefs.setValue("kntRipplePushAfter", true);
    ctx.playheadSeconds = 2;

    // Only keyframes selected and no selected span: nothing.
    ctx.select({TimelineItemRef::keyframe(a.id, Uuid::random())});
    applySpanInOut(ctx, false);
    EXPECT_EQ(ctx.stack.count(), 0);

    // The selected span id alone is the target; ripple after from its end (3 → 2) pulls items at ≥ 3.
    ctx.timelineItems.clear();
    ctx.spanID = a.spans[0].id;
    applySpanInOut(ctx, false);
    EXPECT_EQ(ctx.undoTitle(), "Set Out");
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[0].end, 2);
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[1].start, 4); // unselected span of the same layer pushed
    // The out moves by -1, so pulse 3.5 goes to 2.5, the other span starts at 3, and the pulse at
    // 0.5, before 3, stays.
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[0].time, 2.5);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[1].time, 0.5);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).spans[0].start, 3);
    EXPECT_EQ(ctx.rippleReports(), 0); // Set In and Set Out post no ripple report
    ctx.undoOnce();
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[0].end, 3);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[0].time, 3.5);

    // Two spans: the plural name; each follows the rules on its own, the first drives the ripple.
    ctx.select({TimelineItemRef::span(a.id, a.spans[0].id), TimelineItemRef::span(a.id, a.spans[1].id)});
    ctx.playheadSeconds = 4;
    // A playhead past a span's end moves the span, while one before its start trims the start back
    // to the playhead.
    applySpanInOut(ctx, true);
    EXPECT_EQ(ctx.undoTitle(), "Set In (Multiple)");
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[0].start, 4); // moved: [4, 6]
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[0].end, 6);
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[1].start, 4); // trimmed: [4, 8]
    EXPECT_DOUBLE_EQ(ctx.at(a.id).spans[1].end, 8);
    EXPECT_DOUBLE_EQ(ctx.at(other.id).pulses[0].time, 6.5); // +3 from the first span's start
    EXPECT_EQ(ctx.rippleReports(), 0);
}

// ---- ripple cycle ----

TEST(RippleCycle, FourPressesReturnAndLayersAloneDoNothing)
{
    TimelineContext ctx({layerNamed("a")});
    ctx.selection = {ctx.layers()[0].id};
    // With only a layer selected there is nothing to ripple, so the cycle refuses and writes no
    // preference.
    EXPECT_FALSE(cycleRippleSettings(ctx));
    EXPECT_FALSE(ctx.prefs.contains("kntRipplePushBefore"));

    ctx.spanID = Uuid::random();
    // Presses step push-before and push-after through before only, after only, both, then neither.
    const std::pair<bool, bool> expected[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (auto [before, after] : expected) {
        EXPECT_TRUE(cycleRippleSettings(ctx));
        EXPECT_EQ(ctx.prefs.boolValue("kntRipplePushBefore"), before);
        EXPECT_EQ(ctx.prefs.boolValue("kntRipplePushAfter"), after);
    }
    EXPECT_EQ(ctx.stack.count(), 0);
}
