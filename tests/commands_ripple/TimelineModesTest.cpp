/*
 * Covers the timeline mode enums (raw strings, menu labels, case order, JSON coding, snap
 * intervals). It also covers TimelinePrefs reading them from a preference store, with a fallback
 * to defaults for unknown or wrongly typed values, and cycling the ripple mode through its push
 * flags. Last, it checks widening a ripple scope from selected and pinned layers into a set of
 * layer ids.
 */
#include "model/TimelineModes.h"
#include "model/PreferenceStore.h"

#include <gtest/gtest.h>

using namespace knt;

TEST(TimelineModes, RawStringsLabelsAndOrder)
{
    EXPECT_EQ(toRaw(PlayheadSnapMode::sec025), "sec025");
    EXPECT_EQ(label(PlayheadSnapMode::sec010), "0.1 s");
    EXPECT_EQ(label(PlayheadSnapMode::sec100), "1 s");
    EXPECT_EQ(label(TimelineRippleMode::both), "Push Both Before & After");
    EXPECT_EQ(label(TimelineRippleMode::none), "Off");
    EXPECT_EQ(label(RippleScope::current), "Current in Timeline");
    // The same PlayMode case has one label from singleSceneLabel and another from multiSceneLabel:
    // allScenes reads as Don't Loop or Play All Scenes.
    EXPECT_EQ(singleSceneLabel(PlayMode::allScenes), "Don't Loop");
    EXPECT_EQ(multiSceneLabel(PlayMode::loop), "Loop Current Scene");
    EXPECT_EQ(multiSceneLabel(PlayMode::allScenes), "Play All Scenes");
    EXPECT_EQ(allCases<TimelineRippleMode>(),
              (std::array{TimelineRippleMode::none, TimelineRippleMode::before, TimelineRippleMode::after,
                          TimelineRippleMode::both}));
    EXPECT_EQ(allCases<PlayheadSnapMode>().back(), PlayheadSnapMode::sec100);
    // Parsing is exact: no case folding, no trimming.
    EXPECT_EQ(fromRaw<PlayMode>("allScenes"), PlayMode::allScenes);
    EXPECT_FALSE(fromRaw<PlayMode>("Loop").has_value());
    EXPECT_FALSE(fromRaw<RippleScope>(" all").has_value());
}

TEST(TimelineModes, SnapInterval)
{
    EXPECT_DOUBLE_EQ(interval(PlayheadSnapMode::frame, 30), 1.0 / 30);
    // The frame interval is one over the frame rate, so 30 gives 1/30, while a rate of 0 or below
    // falls back to 1 s.
    EXPECT_DOUBLE_EQ(interval(PlayheadSnapMode::frame, 0), 1.0);
    EXPECT_DOUBLE_EQ(interval(PlayheadSnapMode::frame, -24), 1.0);
    EXPECT_DOUBLE_EQ(interval(PlayheadSnapMode::sec050, 30), 0.5);
}

TEST(TimelineModes, JsonCodingOfRippleModeAndScope)
{
    EXPECT_EQ(enumToJson(TimelineRippleMode::after), Json("after"));
    EXPECT_EQ(enumFromJson<RippleScope>(Json("current")), RippleScope::current);
    // Decoding is as exact as fromRaw: a wrong case or a non-string value throws DecodeError.
    EXPECT_THROW(enumFromJson<TimelineRippleMode>(Json("After")), DecodeError);
    EXPECT_THROW(enumFromJson<RippleScope>(Json(3)), DecodeError);
}

TEST(TimelinePrefs, DefaultsAndTolerantReads)
{
    MemoryPreferenceStore store;
    const TimelinePrefs d = TimelinePrefs::read(store);
    EXPECT_EQ(d, TimelinePrefs{});
    EXPECT_EQ(d.playheadSnap(), PlayheadSnapMode::frame);
    EXPECT_TRUE(d.snapToSpans && d.snapToKeyframes && d.snapToPulses);
    EXPECT_EQ(d.rippleMode(), TimelineRippleMode::none);
    EXPECT_EQ(d.rippleScope(), RippleScope::all);
    EXPECT_EQ(d.playMode(), PlayMode::once);

    store.setValue(timelinekeys::playheadSnap, std::string("sec05")); // a digit missing
    store.setValue(timelinekeys::playMode, std::string("LOOP"));
    store.setValue(timelinekeys::rippleScope, std::string("Current"));
    store.setValue(timelinekeys::snapToPulses, false);
    store.setValue(timelinekeys::ripplePushAfter, true);
    // Each unknown string falls back to its default, and the ripple mode is derived from the two
    // push flags: only pushAfter set gives after.
    const TimelinePrefs p = TimelinePrefs::read(store);
    EXPECT_EQ(p.playheadSnap(), PlayheadSnapMode::frame);
    EXPECT_EQ(p.playheadSnapRaw, "sec05"); // kept as stored, so no choice matches it
    EXPECT_EQ(p.playMode(), PlayMode::once);
    EXPECT_EQ(p.rippleScope(), RippleScope::all);
    EXPECT_FALSE(p.snapToPulses);
    EXPECT_EQ(p.rippleMode(), TimelineRippleMode::after);
    // The single-key readers apply the same fallbacks as TimelinePrefs::read.
    EXPECT_EQ(readPlayheadSnap(store), PlayheadSnapMode::frame);
    EXPECT_EQ(readRippleScope(store), RippleScope::all);

    store.setValue(timelinekeys::rippleScope, std::string("current"));
    store.setValue(timelinekeys::playMode, std::string("allScenes"));
    store.setValue(timelinekeys::playheadSnap, std::int64_t{3}); // not a string: default
    EXPECT_EQ(readRippleScope(store), RippleScope::current);
    EXPECT_EQ(readPlayMode(store), PlayMode::allScenes);
    EXPECT_EQ(readPlayheadSnap(store), PlayheadSnapMode::frame);
}

TEST(TimelinePrefs, RippleCycleStepsThroughFourModes)
{
    MemoryPreferenceStore store;
    const std::vector<std::pair<bool, bool>> expected{{true, false}, {false, true}, {true, true}, {false, false}};
    const std::vector<TimelineRippleMode> modes{TimelineRippleMode::before, TimelineRippleMode::after,
                                                TimelineRippleMode::both, TimelineRippleMode::none};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Starting from an empty store, each call writes the next pair of push flags and returns
        // it: before, after, both, then none again.
        const RipplePushFlags f = cycleRippleMode(store);
        EXPECT_EQ(f.pushBefore, expected[i].first) << i;
        EXPECT_EQ(f.pushAfter, expected[i].second) << i;
        EXPECT_EQ(readRippleMode(store), modes[i]) << i;
    }
}

namespace {

// A layer of the given kind holding the given children.
Layer layerOf(LayerKind kind, std::vector<Layer> children = {})
{
    Layer l;
    l.kind = kind;
    l.children = std::move(children);
    return l;
}

} // namespace

TEST(RippleScopeExpansion, GroupsBringInAllDescendants)
{
    // top: group G { a, group H { b } }, c; group K { d }
    Layer b = layerOf(LayerKind::rectangle);
    Layer h = layerOf(LayerKind::group, {b});
    Layer a = layerOf(LayerKind::rectangle);
    Layer g = layerOf(LayerKind::group, {a, h});
    Layer c = layerOf(LayerKind::rectangle);
    Layer d = layerOf(LayerKind::rectangle);
    Layer k = layerOf(LayerKind::group, {d});
    const std::vector<Layer> layers{g, c, k};

    // A selected group brings every descendant, so selecting g gives g, a, h and b.
    auto s = currentTimelineLayerIDs({g.id}, {}, layers);
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (std::set<Uuid>{g.id, a.id, h.id, b.id}));

    // A nested group selected on its own brings only its own children; pinned layers join.
    s = currentTimelineLayerIDs({h.id}, {c.id}, layers);
    EXPECT_EQ(*s, (std::set<Uuid>{h.id, b.id, c.id}));

    // Nothing selected or pinned: every layer.
    EXPECT_FALSE(currentTimelineLayerIDs({}, {}, layers).has_value());
    // The all scope gives nullopt, meaning every layer, whatever is selected; only current expands
    // the selection.
    EXPECT_FALSE(rippleScopeLayerIDs(RippleScope::all, {g.id}, {}, layers).has_value());
    EXPECT_EQ(rippleScopeLayerIDs(RippleScope::current, {k.id}, {}, layers), (std::set<Uuid>{k.id, d.id}));
}
