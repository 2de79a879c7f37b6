/*
 * Tests for align, distribute and nudge, each run through a FakeEditContext over a document built
 * with the fixture helpers. A test sets the selection, and sometimes the playhead, calls the
 * command, then checks stored transforms, keyframes, the undo title and the stack count. Where an
 * axis is animated, the result is checked both as the keyframes stored and as the value
 * Interpolation::resolve gives at the playhead, since the command writes a key there instead of
 * moving the stored position.
 */
#include "Fixtures.h"
#include "support/FakeEditContext.h"

#include "commands/Align.h"
#include "commands/Nudge.h"
#include "model/Interpolation.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::test;

namespace {

// Pointers into layer.keyframes, in stored order; they hold only while that layer is not changed.
std::vector<const Keyframe*> keysOf(const Layer& layer, AnimatableProperty p)
{
    std::vector<const Keyframe*> out;
    for (const Keyframe& k : layer.keyframes)
        if (k.property == p)
            out.push_back(&k);
    return out;
}

// A 100 × 100 layer at (0, 100) whose x is keyed at each (time, value) pair, in the order given.
Layer animatedX(std::vector<std::pair<double, double>> keys)
{
    Layer layer = named("moving", 0, 100);
    for (auto [t, v] : keys)
        layer.keyframes.push_back(numberKey(AnimatableProperty::x, t, v));
    return layer;
}

} // namespace

TEST(AlignCommand, SingleLayerAlignsToTheSceneAndManyToTheirUnion)
{
    Layer a = named("A", 100, 100, 100, 50);
    Layer b = named("B", 300, 400, 200, 100);
    Layer cropped = named("img", 500, 0, 400, 300);
    cropped.kind = LayerKind::image;
    cropped.cropMode = CropMode::manual;
    cropped.cropRect = {0.25, 0, 0.5, 1};
    FakeEditContext ctx(documentWith({a, b, cropped}));

    // One layer aligns to the 1920 × 1080 scene: A is 50 tall, so its vertical centre puts y at
    // (1080 − 50) / 2 = 515.
    ctx.selection = {a.id};
    alignSelected(ctx, AlignEdge::vCenter);
    EXPECT_EQ(ctx.layers()[0].transform.y, 515);
    EXPECT_EQ(ctx.undoTitle(), "Align");

    // The crop counts, not the full image: the visible part starts 0.25 × 400 = 100 right of x 500
    // and aligning its left edge to 0 leaves x at −100.
    ctx.selection = {cropped.id};
    alignSelected(ctx, AlignEdge::left);
    EXPECT_EQ(ctx.layers()[2].transform.x, -100);

    // Two layers align to the right edge of their union: B ends at 300 + 200 = 500, so A (100
    // wide) goes to 400 and B stays.
    ctx.selection = {a.id, b.id};
    alignSelected(ctx, AlignEdge::right);
    EXPECT_EQ(ctx.layers()[0].transform.x, 400);
    EXPECT_EQ(ctx.layers()[1].transform.x, 300);
    // A now sits at y 515 and B at 400, so the union's top is 400 and both go there.
    alignSelected(ctx, AlignEdge::top);
    EXPECT_EQ(ctx.layers()[0].transform.y, 400);
    EXPECT_EQ(ctx.layers()[1].transform.y, 400);

    // An empty selection and a distribute over only two layers both return without recording a
    // step.
    const int steps = ctx.stack.count();
    ctx.selection = {};
    alignSelected(ctx, AlignEdge::left);
    ctx.selection = {a.id, b.id};
    distributeSelected(ctx, true); // fewer than three
    EXPECT_EQ(ctx.stack.count(), steps);
}

TEST(AlignCommand, AnimatedAxisIsKeyedAtThePlayhead)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> keys;
        double playhead;
        std::vector<std::pair<double, double>> expected; // x keyframes (time, value) in stored order
    };
    // The first key of every case is made linear with a wait of 0.25 below. Between keys a new key
    // at the playhead is appended. On an existing key, that key is removed and a replacement
    // appended at the end. Before the first key, a key at 0 holding the first key's value (80) is
    // added as well, so earlier times keep showing 80.
    const Case cases[] = {
        {"between keys", {{0, 0}, {2, 200}}, 1, {{0, 0}, {2, 200}, {1, 0}}},
        {"on the first key", {{0, 50}, {2, 200}}, 0, {{2, 200}, {0, 0}}},
        {"keys start later", {{1, 80}, {2, 200}}, 1.5, {{1, 80}, {2, 200}, {0, 80}, {1.5, 0}}},
    };
    for (const Case& c : cases) {
        Layer layer = animatedX(c.keys);
        layer.keyframes[0].easing = Easing::linear();
        layer.keyframes[0].wait = 0.25;
        FakeEditContext ctx(documentWith({layer}));
        ctx.selection = {layer.id};
        ctx.playheadSeconds = c.playhead;
        alignSelected(ctx, AlignEdge::left);
        const Layer& out = ctx.layers()[0];
        EXPECT_EQ(out.transform.x, 0) << c.what; // stored value untouched
        const auto keys = keysOf(out, AnimatableProperty::x);
        ASSERT_EQ(keys.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            EXPECT_DOUBLE_EQ(keys[i]->time, c.expected[i].first) << c.what;
            EXPECT_NEAR(*keys[i]->value.asNumber(), c.expected[i].second, 1e-9) << c.what;
        }
        // Whatever keys were written, the layer must show the aligned left edge, 0, at the
        // playhead.
        EXPECT_NEAR(Interpolation::resolve(out, c.playhead).transform.x, 0, 1e-9) << c.what;
        if (c.playhead == 0) {
            // The replaced key's easing and wait are kept, under a new id.
            EXPECT_EQ(keys.back()->easing, Easing::linear());
            EXPECT_EQ(keys.back()->wait, 0.25);
            EXPECT_NE(keys.back()->id, layer.keyframes[0].id);
        }
    }
}

TEST(AlignCommand, ZeroDisplacementLeavesAnAnimatedLayerAlone)
{
    // Already at the top: dy = 0. Its y is animated; writing a key would pin the animation.
    Layer layer = named("top", 10, 0);
    layer.keyframes.push_back(numberKey(AnimatableProperty::y, 0, 0));
    layer.keyframes.push_back(numberKey(AnimatableProperty::y, 2, 0));
    FakeEditContext ctx(documentWith({layer}));
    ctx.selection = {layer.id};
    ctx.playheadSeconds = 1;
    alignSelected(ctx, AlignEdge::top);
    // The layer compares equal to the original, yet the undo title shows an Align step was still
    // recorded.
    EXPECT_EQ(ctx.layers()[0], layer);
    EXPECT_EQ(ctx.undoTitle(), "Align");
}

TEST(AlignCommand, GroupFramesAndNestedSelections)
{
    Layer hidden = named("hidden", 50, 50);
    hidden.isHidden = true;
    Layer emptyLooking = groupOf("G", {hidden});
    emptyLooking.transform.x = 30;
    emptyLooking.transform.y = 40;
    // With its only child hidden the group has no visible content, so its frame is zero-sized at
    // the group's own position.
    EXPECT_EQ(groupVisualFrame(emptyLooking, 0), (Rect{30, 40, 0, 0}));

    Layer c1 = named("c1", 0, 0, 100, 100);
    Layer c2 = named("c2", 100, 0, 100, 100);
    Layer scaled = groupOf("S", {c1, c2});
    scaled.transform.x = 10;
    scaled.transform.scaleX = 2;
    // The children span 0 to 200; scaled by 2 about their centre at 10 + 100 = 110 they cover 400
    // points starting at 110 − 200 = −90.
    EXPECT_EQ(groupVisualFrame(scaled, 0), (Rect{10 - 100, 0, 400, 100}));

    Layer fixed = scaled;
    fixed.groupSizeMode = GroupSizeMode::fixed;
    fixed.size = {7, 8};
    // In fixed size mode the frame is the stored size at the transform's position, whatever the
    // children cover.
    EXPECT_EQ(layerVisualFrame(fixed, 0), (Rect{10, 0, 7, 8}));

    // A group and one of its children: the group moves by its frame, the child inside it by its own.
    Layer child = named("child", 20, 30, 50, 50);
    Layer group = groupOf("P", {child, named("other", 100, 100, 50, 50)});
    group.transform.x = 500;
    FakeEditContext ctx(documentWith({group}));
    ctx.selection = {group.id, child.id};
    // The union's left is min(520, 20) = 20, so the group moves by 20 − 520 = −500 to x 0 and the
    // child, already at 20, stays.
    alignSelected(ctx, AlignEdge::left);
    // Frames compared as they are: the group's (520…) and the child's in group space (20…).
    EXPECT_EQ(ctx.layers()[0].transform.x, 0);
    EXPECT_EQ(ctx.layers()[0].children[0].transform.x, 20);
}

TEST(DistributeCommand, CentresSpreadEvenlyByStoredPosition)
{
    // Distribute keeps the outer centres and spaces the middle one evenly: b's centre goes to 50,
    // so x = 45.
    Layer a = named("a", -5, 0, 10, 10); // centre 0
    Layer b = named("b", 5, 0, 10, 10);  // centre 10
    Layer c = named("c", 95, 0, 10, 10); // centre 100
    b.keyframes.push_back(numberKey(AnimatableProperty::x, 0, 5));
    // The document holds c, a, b in that order, which is why indices 0, 1, 2 below are c, a and b.
    FakeEditContext ctx(documentWith({c, a, b}));
    ctx.selection = {a.id, b.id, c.id};
    distributeSelected(ctx, true);
    EXPECT_EQ(ctx.undoTitle(), "Distribute Horizontally");
    EXPECT_EQ(ctx.layers()[0].transform.x, 95);
    EXPECT_EQ(ctx.layers()[1].transform.x, -5);
    EXPECT_EQ(ctx.layers()[2].transform.x, 45);
    EXPECT_EQ(*ctx.layers()[2].keyframes[0].value.asNumber(), 5); // keyframes untouched

    distributeSelected(ctx, false);
    EXPECT_EQ(ctx.undoTitle(), "Distribute Vertically");
}

TEST(NudgeCommand, StepsKeysAndSelectionWalk)
{
    Layer plain = named("plain", 10, 10);
    Layer moving = animatedX({{0, 0}, {2, 100}});
    Layer child = named("child", 1, 1);
    Layer group = groupOf("G", {child});
    FakeEditContext ctx(documentWith({plain, moving, group}));

    ctx.selection = {plain.id};
    // One plain step moves x by 1 (10 to 11); the larger step moves y by 10 (10 to 20).
    nudgeSelected(ctx, nudgeStep(false), 0);
    EXPECT_EQ(ctx.layers()[0].transform.x, 11);
    nudgeSelected(ctx, 0, nudgeStep(true));
    EXPECT_EQ(ctx.layers()[0].transform.y, 20);
    EXPECT_EQ(ctx.undoTitle(), "Nudge");
    ctx.stack.undo();
    EXPECT_EQ(ctx.layers()[0].transform.y, 10);

    // Animated x, playhead 1 s, shown at 50: Right keys 51 there, so the layer moves by one point.
    ctx.selection = {moving.id};
    ctx.playheadSeconds = 1;
    nudgeSelected(ctx, 1, 0);
    const Layer& m = ctx.layers()[1];
    const auto keys = keysOf(m, AnimatableProperty::x);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_DOUBLE_EQ(keys[2]->time, 1);
    EXPECT_NEAR(*keys[2]->value.asNumber(), 51, 1e-9);
    EXPECT_NEAR(Interpolation::resolve(m, 1).transform.x, 51, 1e-9);

    // A vertical or zero step keys nothing on x, and still records one step.
    const std::vector<Keyframe> before = m.keyframes;
    const int steps = ctx.stack.count();
    // The moving layer stands at y 100, so the vertical step gives 101; the zero step changes
    // nothing, and both are still recorded.
    nudgeSelected(ctx, 0, 1);
    nudgeSelected(ctx, 0, 0);
    EXPECT_EQ(ctx.layers()[1].keyframes, before);
    EXPECT_EQ(ctx.layers()[1].transform.y, 101);
    EXPECT_EQ(ctx.stack.count(), steps + 2);

    // A group with its selected child moves once, as a whole.
    ctx.selection = {group.id, child.id};
    // The group moves from 0 to 5 while the child keeps x 1 inside it, so it is not moved a second
    // time.
    nudgeSelected(ctx, 5, 0);
    EXPECT_EQ(ctx.layers()[2].transform.x, 5);
    EXPECT_EQ(ctx.layers()[2].children[0].transform.x, 1);

    const int count = ctx.stack.count();
    // With nothing selected, nudging records no step.
    ctx.selection = {};
    nudgeSelected(ctx, 1, 0);
    EXPECT_EQ(ctx.stack.count(), count);
}
