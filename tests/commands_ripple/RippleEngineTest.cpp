/*
 * Exercises TimelineRippleState. capture records the items of a scene that lie on the chosen side
 * of an anchor time, minus the referenced selection and any layers outside an optional scope. Each
 * apply sets those items to their captured times plus one shift, clamped at 0, and stretches the
 * scene's duration. clear reports the recorded count through the engine's callback when a shift
 * took place. Because apply works from the capture, repeated applies give the same result as the
 * last one alone.
 */
#include "commands/ripple/TimelineRippleState.h"
#include "model/LayerLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace knt;

namespace {

Keyframe keyAt(double t, double wait = 0)
{
    Keyframe k;
    k.time = t;
    k.wait = wait;
    return k;
}

// Every count the engine reports on clear is appended to reports; the scene starts 10 s long.
struct Fixture {
    TweenScene scene;
    std::vector<int> reports;
    TimelineRippleState engine{[this](int count) { reports.push_back(count); }};

    Fixture() { scene.duration = 10; }

    // The returned reference is only good until the next add, since push_back may reallocate.
    Layer& add(Layer layer = {})
    {
        scene.layers.push_back(std::move(layer));
        return scene.layers.back();
    }
};

} // namespace

TEST(RippleEngine, SideOfTheAnchorDecides)
{
    struct Case {
        TimelineRippleMode mode;
        bool at2Pushed, at1999Pushed, spanFrom1Pushed;
    };
    // With anchor 2.0 and shift 0.5, after takes the keyframe at 2.0 (to 2.5); before takes the
    // one at 1.999 and the span [1, 3], which is sided by its start 1.0; both takes all three.
    for (const Case c :
         {Case{TimelineRippleMode::after, true, false, false}, Case{TimelineRippleMode::before, false, true, true},
          Case{TimelineRippleMode::both, true, true, true}}) {
        Fixture f;
        Layer& l = f.add();
        l.keyframes = {keyAt(2.0), keyAt(1.999)};
        l.spans = {TimeSpan(1.0, 3.0)};
        f.engine.capture(f.scene, {}, c.mode, 2.0);
        f.engine.apply(0.5, f.scene);
        const Layer& r = f.scene.layers[0];
        EXPECT_EQ(r.keyframes[0].time == 2.5, c.at2Pushed) << toRaw(c.mode);
        EXPECT_EQ(r.keyframes[1].time != 1.999, c.at1999Pushed) << toRaw(c.mode);
        EXPECT_EQ(r.spans[0].start == 1.5, c.spanFrom1Pushed) << toRaw(c.mode);
    }
}

TEST(RippleEngine, ShiftsHoldAtZeroAndKeepLengths)
{
    Fixture f;
    Layer& l = f.add();
    l.spans = {TimeSpan(3.0, 5.0)};
    l.pulses = {Pulse(1.0)};
    Layer video;
    video.kind = LayerKind::video;
    video.videoClip = VideoClip(2.0, 6.0, 1.5);
    f.add(video);
    f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
    // Shift −4 from anchor 0: span [3, 5] would start at −1, so it becomes [0, 2] and keeps its
    // length 2; the pulse at 1 goes to 0; the clip [2, 6] becomes [0, 4] with its source start 1.5
    // unchanged; the duration stays 10.
    f.engine.apply(-4.0, f.scene);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].spans[0].start, 0.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].spans[0].end, 2.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].pulses[0].time, 0.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[1].videoClip.sceneStart, 0.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[1].videoClip.sceneEnd, 4.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[1].videoClip.sourceStart, 1.5);
    EXPECT_DOUBLE_EQ(f.scene.duration, 10.0);
}

TEST(RippleEngine, DurationGrowsAndReturnsButNeverBelowOriginal)
{
    Fixture f;
    f.add().spans = {TimeSpan(8.0, 9.5)};
    f.engine.capture(f.scene, {}, TimelineRippleMode::after, 1.0);
    f.engine.apply(2.0, f.scene);
    // The span's end 9.5 + 2 = 11.5 sets the end of the scene.
    EXPECT_DOUBLE_EQ(f.scene.duration, 11.5);
    f.engine.apply(0.5, f.scene);
    // Shift 0.5 gives end 10, so the duration returns to 10.
    EXPECT_DOUBLE_EQ(f.scene.duration, 10.0);
    f.engine.apply(-3.0, f.scene);
    // The span goes to 8 − 3 = 5, but the duration never drops below the 10 seen at capture.
    EXPECT_DOUBLE_EQ(f.scene.duration, 10.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].spans[0].start, 5.0);
}

TEST(RippleEngine, ExclusionsAndDegenerateClips)
{
    Fixture f;
    Layer& l = f.add();
    l.keyframes = {keyAt(3.0, 1.0), keyAt(4.0)};
    Layer v1;
    v1.kind = LayerKind::video;
    v1.videoClip = VideoClip(3.0, 5.0);
    Layer v2;
    v2.kind = LayerKind::video;
    v2.videoClip = VideoClip(4.0, 4.0); // empty clip: never recorded
    Layer v3;
    v3.kind = LayerKind::video;
    v3.videoClip = VideoClip(3.0, 4.0);
    f.add(v1);
    f.add(v2);
    f.add(v3);
    const Layer& l0 = f.scene.layers[0];
    f.engine.capture(f.scene,
                     {TimelineItemRef::waitTail(l0.id, l0.keyframes[0].id),
                      TimelineItemRef::keyframe(l0.id, l0.keyframes[1].id),
                      TimelineItemRef::videoClip(f.scene.layers[1].id)},
                     TimelineRippleMode::after, 0);
    f.engine.apply(1.0, f.scene);
    // The wait tail ref leaves its keyframe recorded (3 → 4), the keyframe ref and the clip ref
    // exclude theirs, and the empty clip [4, 4] is never recorded, so only the first keyframe and
    // the clip [3, 4] count: 2.
    EXPECT_DOUBLE_EQ(f.scene.layers[0].keyframes[0].time, 4.0); // a wait tail excludes nothing
    EXPECT_DOUBLE_EQ(f.scene.layers[0].keyframes[1].time, 4.0); // excluded
    EXPECT_DOUBLE_EQ(f.scene.layers[1].videoClip.sceneStart, 3.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[2].videoClip.sceneStart, 4.0);
    EXPECT_DOUBLE_EQ(f.scene.layers[3].videoClip.sceneStart, 4.0);
    EXPECT_EQ(f.engine.rippledItemCount(), 2);
}

TEST(RippleEngine, ScopeLimitsOwnItemsNotDescent)
{
    Fixture f;
    Layer child, other, group;
    child.keyframes = {keyAt(2)};
    other.keyframes = {keyAt(2)};
    group.kind = LayerKind::group;
    group.keyframes = {keyAt(2)};
    group.children = {child, other};
    f.add(group);
    // The scope names only the child: the group's own keyframe and its other child stay at 2,
    // while capture still descends into the group to reach the child.
    f.engine.setScopeLayerIDs(std::set<Uuid>{child.id});
    f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
    f.engine.setScopeLayerIDs(std::set<Uuid>{}); // read once, at capture
    f.engine.apply(1, f.scene);
    const Layer& g = f.scene.layers[0];
    EXPECT_DOUBLE_EQ(g.keyframes[0].time, 2);
    EXPECT_DOUBLE_EQ(g.children[0].keyframes[0].time, 3);
    EXPECT_DOUBLE_EQ(g.children[1].keyframes[0].time, 2);

    // An empty scope records nothing; an absent one records every layer.
    f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
    EXPECT_EQ(f.engine.rippledItemCount(), 0);
    f.engine.setScopeLayerIDs(std::nullopt);
    f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
    // The group's, the child's and the other child's keyframes: 3.
    EXPECT_EQ(f.engine.rippledItemCount(), 3);
}

TEST(RippleEngine, ReportOnClear)
{
    { // there and back still reports every recorded item
        Fixture f;
        f.add().pulses = {Pulse(0.0), Pulse(5.0)};
        f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
        // Going to +1 and back to 0 still counts as a shift; clear reports both pulses and then
        // drops the snapshot.
        f.engine.apply(1.0, f.scene);
        f.engine.apply(0.0, f.scene);
        EXPECT_TRUE(f.engine.didShift());
        f.engine.clear();
        EXPECT_EQ(f.reports, std::vector<int>{2});
        EXPECT_FALSE(f.engine.didShift());
        EXPECT_FALSE(f.engine.snapshot());
    }
    { // nothing recorded: no report
        Fixture f;
        f.add().pulses = {Pulse(1.0)};
        // With before at anchor 0.5, the pulse at 1 is on the after side, so nothing is recorded.
        f.engine.capture(f.scene, {}, TimelineRippleMode::before, 0.5);
        f.engine.apply(2.0, f.scene);
        f.engine.clear();
        EXPECT_TRUE(f.reports.empty());
    }
    { // a shift within 0.0001 s is no shift
        Fixture f;
        f.add().pulses = {Pulse(1.0)};
        f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
        f.engine.apply(0.0001, f.scene);
        f.engine.clear();
        EXPECT_TRUE(f.reports.empty());
    }
    { // mode none leaves no snapshot and changes nothing
        Fixture f;
        f.add().pulses = {Pulse(1.0)};
        f.engine.capture(f.scene, {}, TimelineRippleMode::none, 0);
        const TweenScene before = f.scene;
        f.engine.apply(20.0, f.scene);
        EXPECT_FALSE(f.engine.snapshot());
        EXPECT_EQ(f.scene.layers[0].pulses, before.layers[0].pulses);
        EXPECT_EQ(f.scene.duration, before.duration);
    }
}

TEST(RippleEngine, NonFiniteShiftIsIgnored)
{
    Fixture f;
    f.add().pulses = {Pulse(1.0)};
    f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
    // Infinite and NaN shifts leave the scene as it was.
    f.engine.apply(std::numeric_limits<double>::infinity(), f.scene);
    f.engine.apply(std::nan(""), f.scene);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].pulses[0].time, 1.0);
    EXPECT_DOUBLE_EQ(f.scene.duration, 10.0);
}

TEST(RippleEngine, ItemsDeletedAfterCaptureAreSkipped)
{
    Fixture f;
    f.add().spans = {TimeSpan(1, 2)};
    f.add().pulses = {Pulse(3)};
    f.engine.capture(f.scene, {}, TimelineRippleMode::both, 0);
    // The erased layer's span is skipped, and the pulse on the remaining layer still moves 3 → 4.
    f.scene.layers.erase(f.scene.layers.begin());
    f.engine.apply(1, f.scene);
    EXPECT_DOUBLE_EQ(f.scene.layers[0].pulses[0].time, 4);
}

// Many applies on one capture equal one apply of the last shift; lengths are kept, points stay in
// 0…D and D never ends below the duration at capture.
TEST(RippleEngine, SeededPropertyManyAppliesEqualTheLast)
{
    // A fixed seed makes each of the 200 rounds repeat exactly.
    std::mt19937_64 rng(20261212);
    std::uniform_real_distribution<double> time(0, 10), shift(-8, 8); // items lie inside the scene
    std::uniform_int_distribution<int> count(0, 4), modePick(1, 3);
    for (int round = 0; round < 200; ++round) {
        TweenScene scene;
        scene.duration = 10;
        auto makeLayer = [&](LayerKind kind) {
            Layer l;
            l.kind = kind;
            for (int i = count(rng); i > 0; --i) {
                const double s = time(rng);
                // Span lengths range from 0 up to 2.5.
                l.spans.push_back(TimeSpan(s, s + time(rng) / 4));
            }
            for (int i = count(rng); i > 0; --i)
                l.pulses.push_back(Pulse(time(rng)));
            for (int i = count(rng); i > 0; --i)
                l.keyframes.push_back(keyAt(time(rng)));
            if (kind == LayerKind::video) {
                const double s = time(rng);
                l.videoClip = VideoClip(s, s + 1.5);
            }
            return l;
        };
        Layer group = makeLayer(LayerKind::group);
        group.children = {makeLayer(LayerKind::video), makeLayer(LayerKind::rectangle)};
        scene.layers = {makeLayer(LayerKind::rectangle), group, makeLayer(LayerKind::video)};

        const auto mode = static_cast<TimelineRippleMode>(modePick(rng));
        const double anchor = time(rng);
        TimelineRippleState many, once;
        many.capture(scene, {}, mode, anchor);
        once.capture(scene, {}, mode, anchor);
        TweenScene a = scene, b = scene;
        double last = 0;
        // Twelve random shifts on one capture are compared, as JSON, with a single apply of the
        // last one.
        for (int i = 0; i < 12; ++i) {
            last = shift(rng);
            many.apply(last, a);
        }
        once.apply(last, b);
        ASSERT_EQ(a.toJson(), b.toJson()) << "round " << round;

        const double D = a.duration;
        EXPECT_GE(D, scene.duration);
        std::vector<const Layer*> all, orig;
        forEachLayer(a.layers, [&](const Layer& l, int) { all.push_back(&l); });
        forEachLayer(scene.layers, [&](const Layer& l, int) { orig.push_back(&l); });
        // forEachLayer walks both trees in the same order, so all[i] and orig[i] are the same
        // layer after and before.
        for (std::size_t i = 0; i < all.size(); ++i) {
            for (std::size_t s = 0; s < all[i]->spans.size(); ++s) {
                EXPECT_NEAR(all[i]->spans[s].end - all[i]->spans[s].start,
                            orig[i]->spans[s].end - orig[i]->spans[s].start, 1e-9);
                // Spans are checked for kept length and a start at or above 0; pulses and
                // keyframes must also stay within the final duration D.
                EXPECT_GE(all[i]->spans[s].start, 0);
            }
            for (const Pulse& p : all[i]->pulses) {
                EXPECT_GE(p.time, 0);
                EXPECT_LE(p.time, D);
            }
            for (const Keyframe& k : all[i]->keyframes) {
                EXPECT_GE(k.time, 0);
                EXPECT_LE(k.time, D);
            }
            EXPECT_NEAR(all[i]->videoClip.sceneEnd - all[i]->videoClip.sceneStart,
                        orig[i]->videoClip.sceneEnd - orig[i]->videoClip.sceneStart, 1e-9);
        }
    }
}
