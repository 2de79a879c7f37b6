// Track-area rules: sections and rows, select at playhead, marquee hits and auto-scroll.

#include "timeline/TrackAreaRules.h"

using namespace knt;

namespace {

Layer named(LayerKind kind, std::vector<Layer> children = {})
{
    Layer l;
    l.kind = kind;
    l.children = std::move(children);
    return l;
}

Keyframe keyframeAt(double t, double wait = 0)
{
    Keyframe k;
    k.time = t;
    k.wait = wait;
    return k;
}

} // namespace

TEST(TrackArea, GroupChildAggregateStats)
{
    EXPECT_EQ(groupChildAggregateStats({}), (GroupChildAggregateStats{}));
    Layer deep = named(LayerKind::rectangle);
    deep.keyframes = {keyframeAt(1)};
    const std::vector<Layer> nested{named(LayerKind::group, {named(LayerKind::group, {deep})})};
    EXPECT_EQ(groupChildAggregateStats(nested), (GroupChildAggregateStats{false, false, true}));

    Layer s = named(LayerKind::rectangle);
    s.spans = {TimeSpan(0, 1)};
    Layer p = named(LayerKind::ellipse);
    p.pulses = {Pulse(1)};
    Layer v = named(LayerKind::video); // a clip alone counts for nothing
    EXPECT_EQ(groupChildAggregateStats({v, s, p, deep}), (GroupChildAggregateStats{true, true, true}));
    EXPECT_EQ(groupChildAggregateStats({v}), (GroupChildAggregateStats{}));
}

TEST(TrackArea, CollectSelectedLayersFrontToBack)
{
    const Layer c1 = named(LayerKind::rectangle), c2 = named(LayerKind::rectangle);
    const std::vector<Layer> layers{named(LayerKind::text), named(LayerKind::group, {c1, c2}), named(LayerKind::image)};
    const Layer& a = layers[0];
    const Layer& g = layers[1];
    const Layer& b = layers[2];
    const auto shown = collectSelectedLayers(layers, {a.id, g.id, g.children[0].id, b.id});
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0]->id, b.id);
    EXPECT_EQ(shown[1]->id, g.id);
    EXPECT_EQ(shown[2]->id, g.children[0].id);
    EXPECT_EQ(shown[3]->id, a.id);
    // A selected child without its group; unknown ids count for nothing.
    EXPECT_EQ(collectSelectedLayers(layers, {g.children[1].id, Uuid::random()}).size(), 1u);
    EXPECT_TRUE(collectSelectedLayers(layers, {Uuid::random()}).empty());

    // With their places: each shown layer's child indices from the top, which find it again. The
    // selection and the pins together; a layer in both comes once.
    std::vector<const Layer*> out;
    LayerPaths paths;
    collectSelectedLayers(layers, OrderedSet<Uuid>{a.id, g.children[1].id}, OrderedSet<Uuid>{g.id, a.id}, out, &paths);
    ASSERT_EQ(out.size(), 3u);
    ASSERT_EQ(paths.ends.size(), 3u);
    const std::vector<std::vector<std::uint32_t>> expected{{1}, {1, 1}, {0}};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto path = paths.path(i);
        EXPECT_EQ(std::vector<std::uint32_t>(path.begin(), path.end()), expected[i]) << i;
        const Layer* at = &layers[path[0]];
        for (std::size_t d = 1; d < path.size(); ++d)
            at = &at->children[path[d]];
        EXPECT_EQ(at, out[i]) << i;
    }
    // Answered from the last walk for the same selection: a new layer met where a selected one was
    // met before is looked up, a layer whose id was selected before it existed shows once it is
    // there, a removed one shifts the others, a changed selection is looked up again.
    ShownMemo memo;
    std::vector<Layer> tree = layers;
    const Layer late = named(LayerKind::ellipse);
    const OrderedSet<Uuid> sel{a.id, g.children[1].id, late.id};
    auto ids = [&](const OrderedSet<Uuid>& s) {
        collectSelectedLayers(tree, s, {}, out, nullptr, &memo);
        std::vector<Uuid> got;
        for (const Layer* l : out)
            got.push_back(l->id);
        return got;
    };
    EXPECT_EQ(ids(sel), (std::vector<Uuid>{g.children[1].id, a.id}));
    tree.insert(tree.begin() + 1, named(LayerKind::image)); // met where the selected A was met
    EXPECT_EQ(ids(sel), (std::vector<Uuid>{g.children[1].id, a.id}));
    tree.insert(tree.begin(), late);
    EXPECT_EQ(ids(sel), (std::vector<Uuid>{g.children[1].id, a.id, late.id}));
    tree.erase(tree.begin() + 1);
    EXPECT_EQ(ids(sel), (std::vector<Uuid>{g.children[1].id, late.id}));
    memo.forget();
    EXPECT_EQ(ids(OrderedSet<Uuid>{b.id}), (std::vector<Uuid>{b.id}));

    // Written over: nothing shown leaves no places behind.
    collectSelectedLayers(layers, {}, {}, out, &paths);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(paths.indices.empty() && paths.ends.empty());
}

TEST(TrackArea, SectionRows)
{
    using R = SectionRow;
    Layer rect = named(LayerKind::rectangle);
    EXPECT_EQ(sectionRows(rect, 1), (std::vector<R>{R::spans, R::keyframes}));
    rect.pulses = {Pulse(1)};
    EXPECT_EQ(sectionRows(rect, 2), (std::vector<R>{R::spans, R::pulses, R::keyframes}));
    Layer hotspot = named(LayerKind::hotspot);
    hotspot.pulses = {Pulse(1)};
    EXPECT_EQ(sectionRows(hotspot, 1), (std::vector<R>{R::spans, R::keyframes}));
    EXPECT_EQ(sectionRows(named(LayerKind::video), 1), (std::vector<R>{R::video, R::spans, R::keyframes}));

    Layer inner = named(LayerKind::rectangle);
    inner.keyframes = {keyframeAt(2)};
    const Layer group = named(LayerKind::group, {inner});
    EXPECT_EQ(sectionRows(group, 1), (std::vector<R>{R::spans, R::keyframes, R::aggregateKeyframes}));
    EXPECT_EQ(sectionRows(group, 2), (std::vector<R>{R::spans, R::keyframes}));
    EXPECT_EQ(sectionRows(named(LayerKind::group, {named(LayerKind::rectangle)}), 1),
              (std::vector<R>{R::spans, R::keyframes}));

    EXPECT_TRUE(showsSceneSummary(1, false));
    EXPECT_FALSE(showsSceneSummary(1, true));
    EXPECT_FALSE(showsSceneSummary(2, false));
}

TEST(TrackArea, SelectAllAtPlayhead)
{
    Layer l = named(LayerKind::video);
    l.keyframes = {keyframeAt(2.125), keyframeAt(2.016), keyframeAt(5)}; // 0.016 s at 30 fps: in
    l.pulses = {Pulse(2.01)};
    l.spans = {TimeSpan(1, 2), TimeSpan(2, 3), TimeSpan(0, 1.9998)};
    l.videoClip = VideoClip(0, 2.5);
    Layer locked = named(LayerKind::rectangle);
    locked.isLocked = true;
    locked.keyframes = {keyframeAt(2)};
    Layer child = named(LayerKind::rectangle);
    child.keyframes = {keyframeAt(2)};
    locked.children = {child};
    const std::vector<Layer> layers{l, locked};

    const auto all = selectAllAtPlayhead(layers, 2, 30, 0, 10, std::nullopt);
    const OrderedSet<TimelineItemRef> expected{TimelineItemRef::keyframe(l.id, l.keyframes[1].id),
                                               TimelineItemRef::pulse(l.id, l.pulses[0].id),
                                               TimelineItemRef::span(l.id, l.spans[0].id),
                                               TimelineItemRef::span(l.id, l.spans[1].id),
                                               TimelineItemRef::videoClip(l.id),
                                               TimelineItemRef::keyframe(child.id, child.keyframes[0].id)};
    EXPECT_EQ(all.items(), expected.items());

    // Playhead outside the zoomed window: point items no, containing spans reaching in yes.
    const auto zoomed = selectAllAtPlayhead(layers, 2, 30, 2.5, 5, std::nullopt);
    EXPECT_EQ(
        zoomed.items(),
        (std::vector<TimelineItemRef>{TimelineItemRef::span(l.id, l.spans[1].id), TimelineItemRef::videoClip(l.id)}));
    // Exactly half a frame away (4 fps: 0.125 s) is out.
    EXPECT_FALSE(selectAllAtPlayhead(layers, 2, 4, 0, 10, std::nullopt)
                     .contains(TimelineItemRef::keyframe(l.id, l.keyframes[0].id)));
    // The filter; fps 0 counts as 1 (tolerance 0.5 s).
    const auto filtered = selectAllAtPlayhead(layers, 2, 30, 0, 10, std::set<Uuid>{child.id});
    EXPECT_EQ(filtered.size(), 1u);
    EXPECT_TRUE(selectAllAtPlayhead(layers, 4.6, 0, 0, 10, std::set<Uuid>{l.id})
                    .contains(TimelineItemRef::keyframe(l.id, l.keyframes[2].id)));
}

namespace {

// Axis: content from x 138, 500 points for 10 s (50 points per second).
const TimeAxis kAxis{138, 500, 0, 10};

std::vector<Layer> marqueeScene()
{
    Layer a = named(LayerKind::rectangle);
    a.spans = {TimeSpan(1, 2)}; // x 188 … 238
    a.keyframes = {keyframeAt(4, 0.001), keyframeAt(6, 0.5)};
    a.pulses = {Pulse(8)};
    Layer v = named(LayerKind::video);
    v.videoClip = VideoClip(3, 5);
    Layer inner = named(LayerKind::rectangle);
    inner.keyframes = {keyframeAt(4)};
    return {a, v, named(LayerKind::group, {inner})};
}

} // namespace

TEST(Marquee, AggregateHitsByBandAndSlop)
{
    const auto layers = marqueeScene();
    const Layer& a = layers[0];
    const AggregateBands bands;
    // Spans band, rectangle's left edge on the span's end: taken.
    EXPECT_EQ(aggregateMarqueeHits(layers, MarqueeRect::from(238, 5, 300, 10), kAxis, bands),
              (std::vector<TimelineItemRef>{TimelineItemRef::span(a.id, a.spans[0].id)}));
    // Keyframes band: 6 points of slop, nested layers included; x(4) = 338.
    const auto at6 = aggregateMarqueeHits(layers, MarqueeRect::from(344, 50, 360, 55), kAxis, bands);
    EXPECT_EQ(at6,
              (std::vector<TimelineItemRef>{
                  TimelineItemRef::keyframe(a.id, a.keyframes[0].id),
                  TimelineItemRef::keyframe(layers[2].children[0].id, layers[2].children[0].keyframes[0].id)}));
    EXPECT_TRUE(aggregateMarqueeHits(layers, MarqueeRect::from(344.5, 50, 360, 55), kAxis, bands).empty());
    // Wait tails: 0.001 has none (above); 0.5 is tested at time + wait, on its own: x(6.5) = 463.
    EXPECT_EQ(aggregateMarqueeHits(layers, MarqueeRect::from(450, 50, 470, 55), kAxis, bands),
              (std::vector<TimelineItemRef>{TimelineItemRef::waitTail(a.id, a.keyframes[1].id)}));
    // Video band: only video layers; the gap between bands covers no row.
    EXPECT_EQ(aggregateMarqueeHits(layers, MarqueeRect::from(100, 25, 700, 30), kAxis, bands),
              (std::vector<TimelineItemRef>{TimelineItemRef::videoClip(layers[1].id)}));
    EXPECT_TRUE(aggregateMarqueeHits(layers, MarqueeRect::from(100, 18.5, 700, 21.5), kAxis, bands).empty());
    // Bands counted from the spans row's top.
    AggregateBands lowered;
    lowered.spansTop = 20;
    lowered.videoTop = 42;
    lowered.keyframesTop = 64;
    lowered.pulsesTop = 86;
    EXPECT_TRUE(aggregateMarqueeHits(layers, MarqueeRect::from(238, 5, 300, 10), kAxis, lowered).empty());
    // A scene without duration maps nothing.
    EXPECT_TRUE(
        aggregateMarqueeHits(layers, MarqueeRect::from(0, 0, 1000, 100), TimeAxis{138, 500, 0, 0}, bands).empty());
}

TEST(Marquee, PerLayerHitsByReportedBands)
{
    auto layers = marqueeScene();
    Layer hotspot = named(LayerKind::hotspot);
    hotspot.pulses = {Pulse(8)};
    layers.push_back(hotspot);
    const Layer& a = layers[0];
    const std::vector<const Layer*> shown{&layers[0], &layers[3]};
    const std::vector<PerLayerTrackBand> bands{
        {a.id, PerLayerTrackBand::Kind::spans, 20, 38},
        {a.id, PerLayerTrackBand::Kind::pulses, 42, 60},
        {a.id, PerLayerTrackBand::Kind::keyframes, 64, 82},
        {hotspot.id, PerLayerTrackBand::Kind::spans, 120, 138},
    };
    // Bottom edge exactly on the pulses band's top: covered.
    EXPECT_EQ(perLayerMarqueeHits(shown, MarqueeRect::from(500, 30, 560, 42), TimeAxis{138, 500, 0, 10}, bands),
              (std::vector<TimelineItemRef>{TimelineItemRef::pulse(a.id, a.pulses[0].id)}));
    // The hotspot has no pulses row: its pulses are never taken, whatever the rectangle covers.
    EXPECT_TRUE(perLayerMarqueeHits(shown, MarqueeRect::from(500, 90, 560, 200), kAxis, bands).empty());
    // A layer that reported no band at all: every row it shows counts as covered.
    const std::vector<const Layer*> unreported{&layers[0]};
    EXPECT_EQ(perLayerMarqueeHits(unreported, MarqueeRect::from(500, 500, 560, 501), kAxis, {}).size(), 1u);
}

TEST(Marquee, AutoScrollSpeedNearTheEnds)
{
    // Zoomed window 2.5 s: full speed 2.5 / 1.5 per second; 18 points inside the left end: half.
    EXPECT_DOUBLE_EQ(marqueeAutoScrollSpeed(true, 2.5, 138 + 18, 138, 500), -2.5 / 3);
    EXPECT_DOUBLE_EQ(marqueeAutoScrollSpeed(true, 2.5, 0, 138, 500), -2.5 / 1.5);
    EXPECT_DOUBLE_EQ(marqueeAutoScrollSpeed(true, 2.5, 638 - 27, 138, 500), 2.5 / 1.5 / 4);
    EXPECT_DOUBLE_EQ(marqueeAutoScrollSpeed(true, 2.5, 400, 138, 500), 0);
    EXPECT_DOUBLE_EQ(marqueeAutoScrollSpeed(false, 2.5, 0, 138, 500), 0);
}
