// The drag controllers of the aggregate rows over a real editor state: what a drag writes, what
// moves along, the clamps and the one undo step; what a click selects and which popover item it
// leaves.

#include "AggregateFixture.h"

#include "timeline/tracks/aggregate/AggregateDrags.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::aggregate;
using namespace knt::aggtest;

namespace {

constexpr auto kCtrl = Qt::ControlModifier;

std::vector<PointGroup> keyframeGroups(const Doc& d)
{
    return groupPoints(collectKeyframes(d.scene().layers));
}
std::vector<SpanGroup> spanGroups(const Doc& d)
{
    return groupSpans(collectSpans(d.scene().layers));
}

const PointGroup& groupAt(const std::vector<PointGroup>& gs, double time)
{
    for (const PointGroup& g : gs)
        if (std::abs(g.time - time) < 1e-9)
            return g;
    throw std::runtime_error("no group");
}

const SpanGroup& spanGroupAt(const std::vector<SpanGroup>& gs, double start)
{
    for (const SpanGroup& g : gs)
        if (std::abs(g.start - start) < 1e-9)
            return g;
    throw std::runtime_error("no group");
}

} // namespace

// ---- keyframes and pulses ----

TEST(AggregatePointDrag, MovesByTheTranslationWithinTheScene)
{
    const struct {
        double tx;
        double time;
    } cases[] = {{100, 2.0}, {700, 6.0}, {-200, 0.0}};
    for (const auto& c : cases) {
        Layer a = layer("A");
        a.keyframes = {keyframe(1.0)};
        Doc d({a}, 6);
        AggregatePointDrag drag(AggregateKind::keyframes);
        const auto gs = keyframeGroups(d);
        drag.press(d.ctx(), gs[0].refs, gs[0].time);
        drag.move(d.ctx(), gs, c.tx, kCtrl, 600);
        // The markers' own items wait for the release; the row draws them moved.
        EXPECT_DOUBLE_EQ(d.at(0).keyframes[0].time, 1.0);
        EXPECT_NEAR(drag.displayedTime(gs[0]), c.time, 1e-12);
        EXPECT_NEAR(drag.currentTime(), c.time, 1e-12);
        EXPECT_FALSE(drag.release(d.ctx(), kCtrl));
        EXPECT_NEAR(d.at(0).keyframes[0].time, c.time, 1e-12) << c.tx;
        EXPECT_EQ(d.undo().count(), 1);
    }
}

TEST(AggregatePointDrag, FullySelectedMarkersMoveAlongAndPartlySelectedOnesOnlyTheirSelection)
{
    Layer l1 = layer("L1"), l2 = layer("L2");
    l1.keyframes = {keyframe(1.0), keyframe(3.0), keyframe(5.0)};
    l2.keyframes = {keyframe(1.0), keyframe(3.0), keyframe(5.0)};
    Doc d({l1, l2}, 10);
    // B (3 s): all selected. C (5 s): one of two selected. A (1 s): none.
    d.select({TimelineItemRef::keyframe(l1.id, l1.keyframes[1].id),
              TimelineItemRef::keyframe(l2.id, l2.keyframes[1].id),
              TimelineItemRef::keyframe(l1.id, l1.keyframes[2].id)});
    const auto selectionBefore = d.state->timelineSelection();

    AggregatePointDrag drag(AggregateKind::keyframes);
    const auto gs = keyframeGroups(d);
    drag.press(d.ctx(), groupAt(gs, 1.0).refs, 1.0);
    drag.move(d.ctx(), gs, 30, kCtrl, 600); // +0.5 s
    EXPECT_EQ(drag.movingGroupCount(), 2u);
    EXPECT_TRUE(drag.moves(groupAt(gs, 3.0)));
    EXPECT_FALSE(drag.moves(groupAt(gs, 5.0)));
    // C's selected keyframe follows on every movement; its other one stays.
    EXPECT_DOUBLE_EQ(d.at(0).keyframes[2].time, 5.5);
    EXPECT_DOUBLE_EQ(d.at(1).keyframes[2].time, 5.0);
    drag.release(d.ctx(), kCtrl);

    EXPECT_DOUBLE_EQ(d.at(0).keyframes[0].time, 1.5);
    EXPECT_DOUBLE_EQ(d.at(1).keyframes[0].time, 1.5);
    EXPECT_DOUBLE_EQ(d.at(0).keyframes[1].time, 3.5);
    EXPECT_DOUBLE_EQ(d.at(1).keyframes[1].time, 3.5);
    EXPECT_EQ(d.state->timelineSelection(), selectionBefore);
    ASSERT_EQ(d.undo().count(), 1);
    EXPECT_EQ(d.undo().undoText(), "Move Keyframes");
    d.undo().undo();
    EXPECT_DOUBLE_EQ(d.at(0).keyframes[0].time, 1.0);
    EXPECT_DOUBLE_EQ(d.at(1).keyframes[1].time, 3.0);
    EXPECT_DOUBLE_EQ(d.at(0).keyframes[2].time, 5.0);
}

TEST(AggregatePointDrag, ItemsOfOneMarkerLandTogetherAndNestedPulsesMove)
{
    Layer a = layer("A"), b = layer("B");
    a.keyframes = {keyframe(1.2341)};
    b.keyframes = {keyframe(1.2344)};
    Doc d({a, b}, 10);
    AggregatePointDrag drag(AggregateKind::keyframes);
    auto gs = keyframeGroups(d);
    ASSERT_EQ(gs.size(), 1u);
    drag.press(d.ctx(), gs[0].refs, gs[0].time);
    drag.move(d.ctx(), gs, 30, kCtrl, 600);
    drag.release(d.ctx(), kCtrl);
    EXPECT_NEAR(d.at(0).keyframes[0].time, 1.734, 1e-12);
    EXPECT_NEAR(d.at(1).keyframes[0].time, 1.734, 1e-12);

    Layer group = layer("G", LayerKind::group), child = layer("Child");
    child.pulses = {Pulse(2.0)};
    group.children = {child};
    Doc p({group}, 10);
    AggregatePointDrag pulses(AggregateKind::pulses);
    // The group's own section: its children.
    const auto pg = groupPoints(collectPulses(p.scene().layers[0].children));
    pulses.press(p.ctx(), pg[0].refs, pg[0].time);
    pulses.move(p.ctx(), pg, -60, kCtrl, 600);
    pulses.release(p.ctx(), kCtrl);
    EXPECT_DOUBLE_EQ(p.at(0).children[0].pulses[0].time, 1.0);
    EXPECT_EQ(p.undo().undoText(), "Move Pulses");
}

TEST(AggregatePointDrag, AClickSelectsAndNamesThePopoverWithoutWriting)
{
    Layer a = layer("A");
    a.keyframes = {keyframe(1.0), keyframe(1.0, AnimatableProperty::y)};
    Doc d({a}, 10);
    const Json before = d.scene().toJson();
    AggregatePointDrag drag(AggregateKind::keyframes);
    const auto gs = keyframeGroups(d);
    drag.press(d.ctx(), gs[0].refs, gs[0].time);
    drag.move(d.ctx(), gs, 3, {}, 600); // exactly 3 points: still a click
    drag.move(d.ctx(), gs, -2, {}, 600);
    const auto item = drag.release(d.ctx(), {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, gs[0].stableID());
    EXPECT_EQ(item->layerIDs, (std::vector<Uuid>{a.id, a.id}));
    EXPECT_FALSE(item->overlapGroups);
    EXPECT_EQ(d.scene().toJson(), before);
    EXPECT_EQ(d.undo().count(), 0);
    EXPECT_EQ(d.state->timelineSelection().size(), 2u);
    // The same click again empties the selection (the click rule).
    drag.press(d.ctx(), gs[0].refs, gs[0].time);
    EXPECT_TRUE(drag.release(d.ctx(), {}));
    EXPECT_TRUE(d.state->timelineSelection().empty());
}

TEST(AggregatePointDrag, RipplePushesOthersButNeverTheMovingOrCarriedItems)
{
    Layer a = layer("A"), b = layer("B");
    a.keyframes = {keyframe(1.0)};
    b.keyframes = {keyframe(4.0)};
    b.pulses = {Pulse(6.0), Pulse(0.5)};
    Doc d({a, b}, 10);
    d.timelinePrefs.pushAfter = true;
    d.select({TimelineItemRef::pulse(b.id, b.pulses[0].id)}); // carried along, not pushed twice
    AggregatePointDrag drag(AggregateKind::keyframes);
    const auto gs = keyframeGroups(d);
    drag.press(d.ctx(), groupAt(gs, 1.0).refs, 1.0);
    drag.move(d.ctx(), gs, 60, kCtrl, 600);           // +1 s
    EXPECT_DOUBLE_EQ(d.at(1).keyframes[0].time, 5.0); // pushed
    EXPECT_DOUBLE_EQ(d.at(1).pulses[0].time, 7.0);    // carried once
    EXPECT_DOUBLE_EQ(d.at(1).pulses[1].time, 0.5);    // before the anchor
    drag.release(d.ctx(), kCtrl);
    EXPECT_DOUBLE_EQ(d.at(0).keyframes[0].time, 2.0);
    EXPECT_EQ(d.reported, (std::vector<int>{1}));
    EXPECT_FALSE(d.ripple.snapshot());
}

// ---- span bars ----

namespace {

// Press the bar of the group starting at `start` at `pressX` (content coordinates) on a 600-point,
// 10-second row (60 points a second), move by each translation and release.
std::optional<AggregateLayerPopoverItem> dragSpan(Doc& d, double start, double pressX, std::vector<double> moves,
                                                  Qt::KeyboardModifiers mods = kCtrl, AggregateSpanDrag* keep = nullptr)
{
    AggregateSpanDrag local;
    AggregateSpanDrag& drag = keep ? *keep : local;
    const auto gs = spanGroups(d);
    const SpanGroup& g = spanGroupAt(gs, start);
    const double x = g.start * 60, w = std::max((g.end - g.start) * 60, 2.0);
    drag.press(d.ctx(), g.refs, g.start, g.end, x + pressX, x, w);
    for (double tx : moves)
        drag.move(d.ctx(), gs, tx, mods, 600);
    auto item = drag.release(d.ctx(), spanGroups(d), mods);
    QCoreApplication::processEvents(); // steps of one event-loop turn join
    return item;
}

} // namespace

TEST(AggregateSpanDrag, MovesKeepLengthsFromZeroWithoutAnUpperBound)
{
    Layer a = layer("A"), b = layer("B");
    a.spans = {TimeSpan(1, 2), TimeSpan(8, 9)};
    b.spans = {TimeSpan(1, 2)};
    Doc d({a, b}, 10);
    // The first counting change (4 points) gives dt = 0: the bar does not jump.
    dragSpan(d, 1.0, 30, {4, 4 - 90});
    EXPECT_DOUBLE_EQ(d.at(0).spans[0].start, 0.0);
    EXPECT_DOUBLE_EQ(d.at(0).spans[0].end, 1.0);
    EXPECT_DOUBLE_EQ(d.at(1).spans[0].end, 1.0);
    dragSpan(d, 8.0, 30, {4, 4 + 180});
    EXPECT_DOUBLE_EQ(d.at(0).spans[1].start, 11.0);
    EXPECT_DOUBLE_EQ(d.at(0).spans[1].end, 12.0);
    EXPECT_EQ(d.undo().count(), 2);
    EXPECT_EQ(d.undo().undoText(), "Move Spans");
}

// A group section's row: a bar stands for every span inside the group, at any depth, that starts
// and ends with it; a drag moves all of them, and only them (staggered spans are bars of their own).
TEST(AggregateSpanDrag, AGroupsBarMovesEveryChildSpanOfItsRangeAtAnyDepth)
{
    Layer a = layer("A"), b = layer("B"), c = layer("C"), sub = layer("Sub", LayerKind::group);
    a.spans = {TimeSpan(1, 2)};
    b.spans = {TimeSpan(1, 2)};
    c.spans = {TimeSpan(1.5, 2)};
    sub.children = {b};
    Layer group = layer("Group", LayerKind::group);
    group.spans = {TimeSpan(1, 2)}; // the group's own span belongs to its own row
    group.children = {a, sub, c};
    Doc d({group}, 10);
    const auto gs = groupSpans(collectSpans(d.at(0).children));
    const SpanGroup& bar = spanGroupAt(gs, 1.0);
    ASSERT_EQ(bar.refs.size(), 2u);
    AggregateSpanDrag drag;
    drag.press(d.ctx(), bar.refs, bar.start, bar.end, 60 + 30, 60, 60);
    drag.move(d.ctx(), gs, 4, kCtrl, 600);
    drag.move(d.ctx(), gs, 4 + 60, kCtrl, 600);
    drag.release(d.ctx(), gs, kCtrl);
    const Layer& g = d.at(0);
    EXPECT_DOUBLE_EQ(g.children[0].spans[0].start, 2.0);             // A
    EXPECT_DOUBLE_EQ(g.children[1].children[0].spans[0].start, 2.0); // B, one level down
    EXPECT_DOUBLE_EQ(g.children[2].spans[0].start, 1.5);             // C: a bar of its own
    EXPECT_DOUBLE_EQ(g.spans[0].start, 1.0);                         // the group's own span
    EXPECT_EQ(d.undo().count(), 1);
}

TEST(AggregateSpanDrag, LeftEdgeStopsAMinimumLengthBeforeTheEnd)
{
    const struct {
        std::int64_t fps;
        double start;
    } cases[] = {{30, 2.95}, {10, 2.9}, {1, 2.0}};
    for (const auto& c : cases) {
        Layer a = layer("A");
        a.spans = {TimeSpan(2, 3)};
        Doc d({a}, 10, c.fps);
        dragSpan(d, 2.0, 2, {4, 4 + 120});
        EXPECT_NEAR(d.at(0).spans[0].start, c.start, 1e-12) << c.fps;
        EXPECT_DOUBLE_EQ(d.at(0).spans[0].end, 3.0);
        EXPECT_EQ(d.undo().undoText(), "Resize Spans");
    }
}

TEST(AggregateSpanDrag, EdgeZonesComeFromThePressPoint)
{
    // 120-point bar: 8 points from the left resizes, 9 moves, 8 from the right resizes the right.
    const struct {
        double pressX;
        SpanDragMode mode;
    } cases[] = {{8, SpanDragMode::resizeLeft}, {9, SpanDragMode::move}, {112, SpanDragMode::resizeRight}};
    for (const auto& c : cases) {
        Layer a = layer("A");
        a.spans = {TimeSpan(2, 4)};
        Doc d({a}, 10);
        AggregateSpanDrag drag;
        dragSpan(d, 2.0, c.pressX, {4, 10}, kCtrl, &drag);
        EXPECT_EQ(drag.mode(), c.mode) << c.pressX;
    }
}

TEST(AggregateSpanDrag, CompanionBarsAndOtherSelectedItemsMoveWithTheBar)
{
    Layer a = layer("A"), b = layer("B"), c = layer("C", LayerKind::video);
    a.spans = {TimeSpan(1, 2), TimeSpan(0.5, 1.0)};
    b.spans = {TimeSpan(4, 5)};
    b.keyframes = {keyframe(9.6)};
    b.pulses = {Pulse(0.2)};
    c.videoClip = VideoClip(3, 4);
    c.spans = {TimeSpan(6, 7)};
    Doc d({a, b, c}, 10);
    d.timelinePrefs.pushAfter = true;
    // The companion at 0.5–1.0 is fully selected; the clip, a keyframe and a pulse are selected too.
    d.select({TimelineItemRef::span(a.id, a.spans[1].id), TimelineItemRef::videoClip(c.id),
              TimelineItemRef::keyframe(b.id, b.keyframes[0].id), TimelineItemRef::pulse(b.id, b.pulses[0].id)});
    dragSpan(d, 1.0, 30, {4, 4 - 90}); // −1.5 s, held at 0 (delta −1)
    EXPECT_DOUBLE_EQ(d.at(0).spans[0].start, 0.0);
    EXPECT_DOUBLE_EQ(d.at(0).spans[1].start, 0.0);
    EXPECT_DOUBLE_EQ(d.at(0).spans[1].end, 0.5);
    EXPECT_DOUBLE_EQ(d.at(1).keyframes[0].time, 8.6);
    EXPECT_DOUBLE_EQ(d.at(1).pulses[0].time, 0.0);
    // The selected clip moves with the bar and is not pushed on top of it.
    EXPECT_DOUBLE_EQ(d.at(2).videoClip.sceneStart, 2.0);
    // Unselected items after the anchor are pushed by the delta.
    EXPECT_DOUBLE_EQ(d.at(1).spans[0].start, 3.0);
    EXPECT_DOUBLE_EQ(d.at(2).spans[0].start, 5.0);
    d.undo().undo();
    EXPECT_DOUBLE_EQ(d.at(0).spans[1].start, 0.5);
    EXPECT_DOUBLE_EQ(d.at(2).videoClip.sceneStart, 3.0);
}

TEST(AggregateSpanDrag, ABarDraggedInSmallStepsNeverSticksToItsOwnEdges)
{
    Layer a = layer("A"), b = layer("B");
    a.spans = {TimeSpan(2, 3)};
    b.spans = {TimeSpan(2, 3)};
    Doc d({a, b}, 10);
    d.state->setPlayhead(9.5);
    d.timelinePrefs.playheadSnapRaw = "frame";
    AggregateSpanDrag drag;
    const auto gs = spanGroups(d);
    drag.press(d.ctx(), gs[0].refs, 2, 3, 150, 120, 60);
    double last = 2.0;
    drag.move(d.ctx(), gs, 4, {}, 600);
    for (int i = 1; i <= 100; ++i) { // 0.01 s steps (0.6 points)
        drag.move(d.ctx(), gs, 4 + 0.6 * i, {}, 600);
        const double now = d.at(0).spans[0].start;
        EXPECT_GE(now, last - 1e-9);
        last = now;
    }
    EXPECT_NEAR(d.at(0).spans[0].start, 3.0, 1e-9);
    EXPECT_NEAR(d.at(1).spans[0].end, 4.0, 1e-9);
    drag.release(d.ctx(), gs, {});
}

TEST(AggregateSpanDrag, AClickListsTheBarsNearItsRange)
{
    Layer a = layer("A"), b = layer("B"), c = layer("C");
    a.spans = {TimeSpan(2.0, 3.0), TimeSpan(3.05, 4.0)};
    b.spans = {TimeSpan(1.0, 1.95), TimeSpan(3.2, 4.0), TimeSpan(2.0, 3.0)};
    c.spans = {TimeSpan(0.5, 1.85)};
    Doc d({a, b, c}, 10);
    const auto item = dragSpan(d, 2.0, 30, {2}, Qt::ShiftModifier);
    ASSERT_TRUE(item && item->overlapGroups);
    std::vector<std::pair<double, double>> ranges;
    for (const OverlapGroup& g : *item->overlapGroups)
        ranges.emplace_back(g.start, g.end);
    EXPECT_EQ(ranges, (std::vector<std::pair<double, double>>{{1.0, 1.95}, {2.0, 3.0}, {3.05, 4.0}}));
    EXPECT_EQ((*item->overlapGroups)[1].layerIDs, (std::vector<Uuid>{a.id, b.id}));
    EXPECT_EQ(d.state->timelineSelection().size(), 2u); // Shift adds the bar's spans
    EXPECT_EQ(d.undo().count(), 0);
}

// ---- video clips ----

namespace {

struct ClipSetting {
    Layer l1 = videoLayer("L1", 2, 4, 1, 8);
    Layer l2 = videoLayer("L2", 2, 4, 1, 5);
    Layer other = layer("Other");
    Doc d;
    ClipSetting() : d(make()) { }
    std::vector<Layer> make()
    {
        other.spans = {TimeSpan(5, 6)};
        return {l1, l2, other};
    }
    // Bar 2–4 s on a 600-point, 10-s row: x 120, 120 points wide; the first counting change at 5.
    void drag(double pressX, std::vector<double> moves, AggregateClipDrag& drag)
    {
        const auto gs = groupClips(collectClips(d.scene().layers));
        drag.press(d.ctx(), gs.at(0).refs, gs.at(0).start, 120 + pressX, 120, 120);
        drag.move(d.ctx(), 5, kCtrl, 600);
        for (double tx : moves)
            drag.move(d.ctx(), tx, kCtrl, 600);
    }
    const VideoClip& clip(std::size_t i) const { return d.at(i).videoClip; }
};

} // namespace

// A move keeps the clips' source starts: the frames travel with the clips, so only the scene
// bounds it (the source's length limits trims).
TEST(AggregateClipDrag, MoveKeepsTheSourceStartWithinTheScene)
{
    const struct {
        double tx, start, end;
    } cases[] = {{65, 3, 5}, {185, 5, 7}, {-295, 0, 2}, {2000, 8, 10}};
    for (const auto& c : cases) {
        ClipSetting s;
        AggregateClipDrag drag;
        s.drag(60, {c.tx}, drag);
        for (std::size_t i : {0u, 1u}) {
            EXPECT_NEAR(s.clip(i).sceneStart, c.start, 1e-9) << c.tx;
            EXPECT_NEAR(s.clip(i).sceneEnd, c.end, 1e-9) << c.tx;
            EXPECT_DOUBLE_EQ(s.clip(i).sourceStart, 1);
        }
        drag.release(s.d.ctx(), kCtrl);
        EXPECT_EQ(s.d.undo().undoText(), "Move Clips");
    }
}

// A clip as it comes from an import (from 0, the whole source) moves by a drag in its middle; a
// clip that already ends past the scene does not jump at the press.
TEST(AggregateClipDrag, AnImportedClipMovesAndNoneJumpsAtThePress)
{
    {
        Doc d({videoLayer("Movie", 0, 3, 0, 3)});
        AggregateClipDrag drag;
        const auto gs = groupClips(collectClips(d.scene().layers));
        // Bar 0–3 s on a 600-point, 10-s row: 180 points wide, pressed in its middle.
        drag.press(d.ctx(), gs.at(0).refs, gs.at(0).start, 90, 0, 180);
        drag.move(d.ctx(), 5, kCtrl, 600);
        drag.move(d.ctx(), 65, kCtrl, 600);
        EXPECT_NEAR(d.at(0).videoClip.sceneStart, 1, 1e-9);
        EXPECT_NEAR(d.at(0).videoClip.sceneEnd, 4, 1e-9);
        EXPECT_DOUBLE_EQ(d.at(0).videoClip.sourceStart, 0);
        drag.release(d.ctx(), kCtrl);
        EXPECT_EQ(d.undo().undoText(), "Move Clips");
    }
    {
        Doc d({videoLayer("Long", 8, 12, 0, 20)});
        AggregateClipDrag drag;
        const auto gs = groupClips(collectClips(d.scene().layers));
        drag.press(d.ctx(), gs.at(0).refs, gs.at(0).start, 540, 480, 240);
        drag.move(d.ctx(), 5, kCtrl, 600);
        EXPECT_NEAR(d.at(0).videoClip.sceneStart, 8, 1e-9);
        drag.move(d.ctx(), -55, kCtrl, 600);
        EXPECT_NEAR(d.at(0).videoClip.sceneStart, 7, 1e-9);
        drag.release(d.ctx(), kCtrl);
    }
}

TEST(AggregateClipDrag, TrimsFollowTheSourceAndTheMinimumLength)
{
    {
        ClipSetting s;
        AggregateClipDrag drag;
        s.drag(5, {-55}, drag);
        EXPECT_NEAR(s.clip(0).sceneStart, 1, 1e-9);
        EXPECT_NEAR(s.clip(0).sourceStart, 0, 1e-9);
        EXPECT_DOUBLE_EQ(s.clip(0).sceneEnd, 4);
        drag.move(s.d.ctx(), -200, kCtrl, 600);
        EXPECT_NEAR(s.clip(1).sceneStart, 1, 1e-9);
        drag.move(s.d.ctx(), 245, kCtrl, 600);
        EXPECT_NEAR(s.clip(1).sceneStart, 3.95, 1e-9);
        EXPECT_NEAR(s.clip(1).sourceStart, 2.95, 1e-9);
        drag.release(s.d.ctx(), kCtrl);
        EXPECT_EQ(s.d.undo().undoText(), "Trim Clips");
    }
    {
        ClipSetting s;
        AggregateClipDrag drag;
        s.drag(115, {185}, drag);
        EXPECT_NEAR(s.clip(0).sceneEnd, 7, 1e-9);
        EXPECT_NEAR(s.clip(1).sceneEnd, 6, 1e-9);
        drag.move(s.d.ctx(), -295, kCtrl, 600);
        EXPECT_NEAR(s.clip(0).sceneEnd, 2.05, 1e-9);
        drag.release(s.d.ctx(), kCtrl);
    }
}

TEST(AggregateClipDrag, RippleOnlyOnAMoveAndUndoTakesBothBack)
{
    for (const bool trim : {false, true}) {
        ClipSetting s;
        s.d.timelinePrefs.pushAfter = true;
        AggregateClipDrag drag;
        s.drag(trim ? 115 : 60, {65}, drag);
        EXPECT_DOUBLE_EQ(s.d.at(2).spans[0].start, trim ? 5.0 : 6.0);
        EXPECT_DOUBLE_EQ(s.d.at(2).spans[0].end, trim ? 6.0 : 7.0);
        drag.release(s.d.ctx(), kCtrl);
        s.d.undo().undo();
        EXPECT_DOUBLE_EQ(s.d.at(2).spans[0].start, 5.0);
        EXPECT_DOUBLE_EQ(s.clip(0).sceneStart, 2.0);
    }
}

TEST(AggregateClipDrag, ARightTrimOfAClipPastTheSceneEndNeverEndsBeforeItsStart)
{
    Layer late = videoLayer("Late", 12, 14, 0, 0);
    Doc d({late}, 10);
    AggregateClipDrag drag;
    const auto gs = groupClips(collectClips(d.scene().layers));
    ASSERT_EQ(gs.size(), 1u);
    // The bar lies beyond a 10-s row; press its right edge all the same.
    drag.press(d.ctx(), gs[0].refs, gs[0].start, 839, 720, 120);
    drag.move(d.ctx(), 5, kCtrl, 600);
    drag.move(d.ctx(), 20, kCtrl, 600);
    EXPECT_EQ(drag.mode(), SpanDragMode::resizeRight);
    EXPECT_GE(d.at(0).videoClip.sceneEnd, d.at(0).videoClip.sceneStart);
    drag.release(d.ctx(), kCtrl);
}

TEST(AggregateClipDrag, AClickSelectsTheClipsAndNamesTheBarByLayer)
{
    ClipSetting s;
    AggregateClipDrag drag;
    const auto gs = groupClips(collectClips(s.d.scene().layers));
    drag.press(s.d.ctx(), gs[0].refs, gs[0].start, 180, 120, 120);
    drag.move(s.d.ctx(), 3, {}, 600);
    const auto item = drag.release(s.d.ctx(), {});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, gs[0].stableID());
    EXPECT_EQ(item->layerIDs, (std::vector<Uuid>{s.l1.id, s.l2.id}));
    EXPECT_TRUE(s.d.state->timelineSelection().contains(TimelineItemRef::videoClip(s.l2.id)));
    EXPECT_EQ(s.d.undo().count(), 0);
}

// ---- a drag that goes away ----

// A controller that goes away mid-drag (its row dropped) leaves the scene as the drag found it and
// records no step.
TEST(AggregateDrags, ADragDroppedMidwayLeavesTheSceneAsItWas)
{
    {
        ClipSetting s;
        const Json original = s.d.scene().toJson();
        {
            AggregateClipDrag drag;
            s.drag(60, {65}, drag);
            EXPECT_DOUBLE_EQ(s.clip(0).sceneStart, 3);
        }
        EXPECT_EQ(s.d.scene().toJson(), original);
        EXPECT_EQ(s.d.undo().count(), 0);
    }
    Layer a = layer("A");
    a.spans = {TimeSpan(1, 2)};
    Doc d({a}, 10);
    const Json original = d.scene().toJson();
    {
        AggregateSpanDrag drag;
        const auto gs = spanGroups(d);
        drag.press(d.ctx(), gs.at(0).refs, 1, 2, 90, 60, 60);
        drag.move(d.ctx(), gs, 4, kCtrl, 600);
        drag.move(d.ctx(), gs, 64, kCtrl, 600);
        EXPECT_DOUBLE_EQ(d.at(0).spans[0].start, 2);
    }
    EXPECT_EQ(d.scene().toJson(), original);
    EXPECT_EQ(d.undo().count(), 0);
}
