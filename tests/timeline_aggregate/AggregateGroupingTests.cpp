// Grouping by millisecond and the aggregate snap rule, on small layer trees.

#include "AggregateFixture.h"

#include "timeline/tracks/aggregate/AggregateGrouping.h"
#include "timeline/tracks/aggregate/AggregateSnap.h"

#include <gtest/gtest.h>

#include <limits>

using namespace knt;
using namespace knt::aggregate;
using namespace knt::aggtest;

TEST(AggregateTick, RoundsHalvesAwayFromZeroAndRefusesWhatDoesNotFit)
{
    const struct {
        double t;
        std::optional<std::int64_t> tick;
    } cases[] = {
        {1.0004, 1000},
        {1.0005, 1001},
        {0.0005, 1},
        {-0.0004, 0},
        {-0.0005, -1},
        {2.3456, 2346},
        {9.0e15, 9000000000000000000},
        {1e308, std::nullopt},
        {-1e17, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aggregateTick(c.t), c.tick) << c.t;
}

TEST(AggregateGrouping, KeyframesFoldByMillisecondInTreeOrder)
{
    Layer a = layer("A"), b = layer("B"), child = layer("Child"), group = layer("G", LayerKind::group);
    a.keyframes = {keyframe(1.0001), keyframe(2.3456)};
    b.keyframes = {keyframe(1.0004), keyframe(1.0006)};
    child.keyframes = {keyframe(1.0002, AnimatableProperty::y)};
    group.keyframes = {keyframe(-0.0005)};
    group.children = {child};
    group.isHidden = true;
    const std::vector<Layer> layers{a, b, group};

    // Groups come out ordered by time and carry the tick's time. 1.0001, 1.0004 and the child's
    // 1.0002 all round to tick 1000 and fold together, while 1.0006 rounds to 1001. The hidden
    // group's -0.0005 rounds to -1 ms, so hiding drops nothing, and a child is collected after the
    // layers before its parent.
    const auto groups = groupPoints(collectKeyframes(layers));
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_DOUBLE_EQ(groups[0].time, -0.001); // the hidden group's own keyframe
    EXPECT_DOUBLE_EQ(groups[1].time, 1.0);
    ASSERT_EQ(groups[1].refs.size(), 3u); // 1.0001, 1.0004 and the child's 1.0002
    EXPECT_EQ(groups[1].refs[0].layerID, a.id);
    EXPECT_EQ(groups[1].refs[1].layerID, b.id);
    EXPECT_EQ(groups[1].refs[2].layerID, child.id);
    EXPECT_DOUBLE_EQ(groups[2].time, 1.001); // 1.0006 stays apart
    EXPECT_DOUBLE_EQ(groups[3].time, 2.346); // the key's time, not the item's
    EXPECT_DOUBLE_EQ(groups[3].refs[0].time, 2.3456);

    // A group's section shows its children only; a group without children shows nothing.
    EXPECT_EQ(collectKeyframes(layers[2].children).size(), 1u);
    EXPECT_TRUE(groupPoints(collectKeyframes({})).empty());
}

TEST(AggregateGrouping, StableIdentityIsTheSortedIdsWhateverTheLayerOrder)
{
    Layer a = layer("A"), b = layer("B");
    a.pulses = {Pulse(1.0)};
    b.pulses = {Pulse(1.0)};
    // The same two pulses collected in opposite layer orders must give one group with an equal
    // stable identity, while refs still follow collection order.
    const auto forward = groupPoints(collectPulses({a, b}));
    const auto backward = groupPoints(collectPulses({b, a}));
    ASSERT_EQ(forward.size(), 1u);
    ASSERT_EQ(backward.size(), 1u);
    EXPECT_EQ(forward[0].stableID(), backward[0].stableID());
    EXPECT_TRUE(std::is_sorted(forward[0].stableID().begin(), forward[0].stableID().end()));
    EXPECT_EQ(forward[0].refs[0].layerID, a.id); // refs keep collection order
    EXPECT_EQ(backward[0].refs[0].layerID, b.id);
}

TEST(AggregateGrouping, SpansNeedTheSameStartAndEndAndHugeTimesAreLeftOut)
{
    Layer a = layer("A"), b = layer("B"), c = layer("C");
    a.spans = {TimeSpan(1, 2), TimeSpan(1e308, 1e308 + 1)};
    b.spans = {TimeSpan(1, 3)};
    c.spans = {TimeSpan(1.0002, 2.0001)};
    // Spans group only when both ends round to the same millisecond. c's 1.0002–2.0001 joins a's
    // 1–2, b's 1–3 stands apart, and the 1e308 span has no tick and is left out, so three refs
    // share two groups.
    const auto groups = groupSpans(collectSpans({a, b, c}));
    ASSERT_EQ(groups.size(), 2u);
    for (const SpanGroup& g : groups)
        EXPECT_DOUBLE_EQ(g.start, 1.0);
    std::size_t total = 0;
    for (const SpanGroup& g : groups)
        total += g.refs.size();
    EXPECT_EQ(total, 3u);
}

TEST(AggregateGrouping, VideoRowTakesTopLevelVideoLayersOnly)
{
    Layer group = layer("G", LayerKind::group);
    group.children = {videoLayer("Nested", 0, 2, 0, 5)};
    const std::vector<Layer> layers{videoLayer("V1", 1, 3, 0, 5), group, videoLayer("V2", 1, 3, 0.5, 5),
                                    layer("Shape")};
    // Only the two top-level video layers count; they share the 1–3 s range despite different
    // source starts and form one group, while the nested clip and the shape layer are skipped.
    const auto groups = groupClips(collectClips(layers));
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].refs.size(), 2u);
    EXPECT_EQ(groups[0].refs[0].layerID, layers[0].id);
    EXPECT_DOUBLE_EQ(groups[0].refs[0].srcDuration, 5);
}

TEST(AggregateGrouping, GroupSectionsReadTheGroupsChildrenLive)
{
    Layer group = layer("G", LayerKind::group);
    group.children = {layer("Inside")};
    TweenScene scene;
    scene.layers = {layer("Outside"), group};
    // aggregateRoots yields a pointer into the scene itself: the group's children for a group id,
    // the top-level layers for no id, and null for an id it cannot find.
    ASSERT_NE(aggregateRoots(scene, group.id), nullptr);
    EXPECT_EQ(aggregateRoots(scene, group.id), &scene.layers[1].children);
    EXPECT_EQ(aggregateRoots(scene, std::nullopt), &scene.layers);
    EXPECT_EQ(aggregateRoots(scene, Uuid::random()), nullptr);
}

// ---- snapping ----

namespace {

// Quarter-second grid by default, a 64 s scene at 30 fps and the playhead at 100 s, far from the
// times searched here, so it attracts only where a test moves it.
struct SnapCase {
    AggregateSnapInputs in;
    TweenScene scene;
    SnapCase(double width, double visible, const char* mode = "sec025")
    {
        scene.fps = 30;
        in.duration = 64;
        in.visibleDuration = visible;
        in.trackWidth = width;
        in.playhead = 100;
        in.prefs.playheadSnapRaw = mode;
        in.scene = &scene;
    }
};

} // namespace

TEST(AggregateSnap, GridWhenNothingIsNear)
{
    SnapCase c(600, 10);
    c.in.prefs.snapToKeyframes = c.in.prefs.snapToPulses = c.in.prefs.snapToSpans = false;
    // With every item switch off only the grid remains: 1.12 and 1.13 fall to the nearer quarter,
    // and the ties 1.125 and -0.125 go away from zero.
    EXPECT_DOUBLE_EQ(snapAggTime(1.12, c.in, AggregateKind::keyframes), 1.0);
    EXPECT_DOUBLE_EQ(snapAggTime(1.13, c.in, AggregateKind::keyframes), 1.25);
    EXPECT_DOUBLE_EQ(snapAggTime(1.125, c.in, AggregateKind::keyframes), 1.25);
    EXPECT_DOUBLE_EQ(snapAggTime(-0.125, c.in, AggregateKind::keyframes), -0.25);

    c.in.prefs.playheadSnapRaw = "frame";
    c.scene.fps = 25;
    // In frame mode 0.51 s is 12.75 frames at 25 fps, rounding to 13 or 0.52 s, and 15.3 frames at
    // 30 fps, rounding to 15 or 0.5 s. With fps 0 the result is the whole second 1.0, and an
    // unknown mode gives the same 0.5.
    EXPECT_NEAR(snapAggTime(0.51, c.in, AggregateKind::pulses), 0.52, 1e-12);
    c.scene.fps = 30;
    EXPECT_NEAR(snapAggTime(0.51, c.in, AggregateKind::pulses), 0.5, 1e-12);
    c.scene.fps = 0;
    EXPECT_DOUBLE_EQ(snapAggTime(0.51, c.in, AggregateKind::pulses), 1.0);
    c.scene.fps = 30;
    c.in.prefs.playheadSnapRaw = "bogus";
    EXPECT_NEAR(snapAggTime(0.51, c.in, AggregateKind::pulses), 0.5, 1e-12);

    // Off switches: Ctrl, no duration, no width.
    c.in.off = true;
    EXPECT_DOUBLE_EQ(snapAggTime(1.13, c.in, AggregateKind::spans), 1.13);
    c.in.off = false;
    c.in.duration = 0;
    EXPECT_DOUBLE_EQ(snapAggTime(1.13, c.in, AggregateKind::spans), 1.13);
    c.in.duration = 64;
    c.in.trackWidth = 0;
    EXPECT_DOUBLE_EQ(snapAggTime(1.13, c.in, AggregateKind::spans), 1.13);
}

TEST(AggregateSnap, CandidatesWithinSixPointsNearestFirstInListOrder)
{
    // 384 points over 64 s: a reach of 1 s.
    SnapCase c(384, 64);
    Layer first = layer("First"), second = layer("Second");
    first.spans = {TimeSpan(2.9, 10)};
    c.scene.layers = {first};
    // The span start 2.9 is 0.9 s, or 5.4 points, from 2.0, inside the reach, so it wins over the
    // grid; the reach is strict.
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::spans), 2.9);
    c.scene.layers[0].spans = {TimeSpan(3.0, 10)};
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::spans), 2.0); // exactly 6 points: the grid

    // Ties: the playhead before a keyframe; a pulse of the first layer before a span of the second.
    c.in.playhead = 2.5;
    first.spans.clear();
    first.keyframes = {keyframe(1.5)};
    c.scene.layers = {first};
    // Playhead 2.5 and keyframe 1.5 both sit 0.5 s from 2.0, and the playhead takes the tie; the
    // spans row is drawn to keyframes too.
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::spans), 2.5);
    c.in.playhead = 100;
    first.keyframes.clear();
    first.pulses = {Pulse(1.75)};
    second.spans = {TimeSpan(2.25, 9)};
    c.scene.layers = {first, second};
    // The pulse at 1.75 and the span starting at 2.25 are both 0.25 s away; the earlier layer's
    // pulse wins, and the video row still snaps to these items.
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::video), 1.75);
}

TEST(AggregateSnap, WhichLayersAndItemsEachRowSearches)
{
    SnapCase c(384, 64);
    Layer group = layer("G", LayerKind::group), child = layer("Child"), top = layer("Top");
    child.keyframes = {keyframe(2.4)};
    group.children = {child};
    c.scene.layers = {group};
    // Nested items attract on the keyframes row only.
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::keyframes), 2.4);
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::pulses), 2.0);

    // Left-out keyframes never attract; another at the same time and the layer's spans still do.
    Keyframe dragged = keyframe(2.3), twin = keyframe(2.3);
    top.keyframes = {dragged};
    c.scene.layers = {top};
    // Ids passed last are left out: the dragged keyframe alone gives the grid's 2.0, but an
    // unlisted twin at the same time attracts, and so does a span start of the same layer.
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::keyframes, {dragged.id}), 2.0);
    c.scene.layers[0].keyframes.push_back(twin);
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::keyframes, {dragged.id}), 2.3);
    c.scene.layers[0].keyframes = {dragged};
    c.scene.layers[0].spans = {TimeSpan(2.35, 9)};
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::keyframes, {dragged.id}), 2.35);

    // The spans row leaves out the spans it drags.
    const Uuid spanID = c.scene.layers[0].spans[0].id;
    c.scene.layers[0].keyframes.clear();
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::spans, {spanID}), 2.0);
    // Video clips never attract.
    c.scene.layers = {videoLayer("V", 2.2, 3, 0, 5)};
    EXPECT_DOUBLE_EQ(snapAggTime(2.0, c.in, AggregateKind::video), 2.0);
}
