// The Qt-free walks: keys at the playhead, the scrub walk in both modes, clamps and typed numbers.

#include "inspector/shared/InspectorEdits.h"
#include "model/LayerLookup.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::inspector;

namespace {

// Builds a layer of the default kind with only its static x set; tests that need a group, zoom or
// other kind overwrite `kind` afterwards.
Layer rect(double x)
{
    Layer l;
    l.transform.x = x;
    return l;
}

// Every key these tests make holds a plain number, so `num` can read it back.
Keyframe key(AnimatableProperty p, double t, double v)
{
    return Keyframe(p, t, KeyValue::number(v));
}

// Reads the number alternative of a key's value; `std::get` throws `std::bad_variant_access` if
// the key holds any other kind of value.
double num(const Keyframe& k)
{
    return std::get<double>(k.value.value);
}

} // namespace

// The two x keys sit 0.0004 and 0.0015 from the playhead at 1.0, which pins the playhead tolerance
// between those two distances. Only the nearer key is replaced. Its replacement carries the new
// value 9 and keeps the old easing and wait, but it gets a different id.
TEST(InspectorEdits, KeyframeAtPlayheadToleranceAndUpsertKeepsEasingWaitButNotId)
{
    Layer l = rect(0);
    Keyframe a = key(AnimatableProperty::x, 1.0004, 5);
    a.easing = Easing::easeIn();
    a.wait = 0.5;
    l.keyframes = {a, key(AnimatableProperty::x, 1.0015, 7)};
    EXPECT_TRUE(keyframeExistsAtPlayhead(l, AnimatableProperty::x, 1.0));
    std::vector<Layer> layers{l};
    upsertHelper(layers, {l.id}, AnimatableProperty::x, KeyValue::number(9), 1.0);
    const auto& ks = layers[0].keyframes;
    ASSERT_EQ(ks.size(), 2u);
    EXPECT_DOUBLE_EQ(ks[0].time, 1.0015); // not at the playhead: kept
    EXPECT_DOUBLE_EQ(num(ks[1]), 9);
    EXPECT_EQ(ks[1].easing.kind, Easing::Kind::easeIn);
    EXPECT_DOUBLE_EQ(ks[1].wait, 0.5);
    EXPECT_NE(ks[1].id, a.id);
    // Not animated: nothing keyed.
    upsertHelper(layers, {l.id}, AnimatableProperty::opacity, KeyValue::number(0.3), 1.0);
    EXPECT_EQ(layers[0].keyframes.size(), 2u);
}

// On a zoom layer the frame properties are keyed as one unit. The single x key at t=0 makes the
// frame animated, so one width upsert at t=2 leaves four keys at that time.
TEST(InspectorEdits, ZoomFrameKeysTogether)
{
    Layer z;
    z.kind = LayerKind::zoom;
    z.keyframes = {key(AnimatableProperty::x, 0, 10)};
    std::vector<Layer> layers{z};
    upsertHelper(layers, {z.id}, AnimatableProperty::width, KeyValue::number(640), 2.0);
    int atTwo = 0;
    for (const Keyframe& k : layers[0].keyframes)
        atTwo += std::abs(k.time - 2.0) < 1e-9;
    EXPECT_EQ(atTwo, 4);
    // Removing one frame property at the playhead removes the four; on a rectangle only the one.
    removeKeyframeAtPlayhead(layers[0], AnimatableProperty::height, 2.0);
    EXPECT_EQ(layers[0].keyframes.size(), 1u);
    // A rectangle has no such grouping: removing height at t=2 leaves the x key at the same time
    // in place.
    Layer r = rect(0);
    r.keyframes = {key(AnimatableProperty::x, 2, 1), key(AnimatableProperty::height, 2, 1)};
    removeKeyframeAtPlayhead(r, AnimatableProperty::height, 2.0);
    EXPECT_EQ(r.keyframes.size(), 1u);
    // On a zoom with no frame keys, x is not animated: nothing happens.
    Layer z2;
    z2.kind = LayerKind::zoom;
    std::vector<Layer> l2{z2};
    upsertHelper(l2, {z2.id}, AnimatableProperty::x, KeyValue::number(5), 1);
    EXPECT_TRUE(l2[0].keyframes.empty());
}

// The keys start out of order (t=2, then t=0). After inserting t=1 the whole list reads 0, 1, 2,
// so this path sorts the existing keys too, not just the new one.
TEST(InspectorEdits, SingleLayerUpsertSortsByTime)
{
    Layer l = rect(0);
    l.keyframes = {key(AnimatableProperty::x, 2, 20), key(AnimatableProperty::x, 0, 0)};
    upsertSingleLayerKeyframeIfAnimated(l, AnimatableProperty::x, KeyValue::number(10), 1);
    ASSERT_EQ(l.keyframes.size(), 3u);
    EXPECT_DOUBLE_EQ(l.keyframes[0].time, 0);
    EXPECT_DOUBLE_EQ(l.keyframes[1].time, 1);
    EXPECT_DOUBLE_EQ(l.keyframes[2].time, 2);
}

// In the table, dx is scaled by `step`, Shift multiplies by 10 and Alt divides by 10. Shift and
// Alt together give the plain 7. Drags of ±0.5 and 0.6 still move a whole ±1, keeping their sign.
TEST(InspectorEdits, ScrubDeltaTable)
{
    struct Case {
        double step, dx;
        bool shift, alt;
        double want;
    };
    const Case cases[] = {
        {1, 37, false, false, 37}, {1, 37, true, false, 370}, {1, 37, false, true, 3.7},   {0.1, 37, false, false, 3.7},
        {1, 7, true, true, 7},     {1, 0.5, false, false, 1}, {1, -0.5, false, false, -1}, {1, 0.6, false, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(scrubDelta(c.step, c.dx, c.shift, c.alt), c.want, 1e-9)
            << c.dx << " shift " << c.shift << " alt " << c.alt;
}

TEST(InspectorEdits, ScrubWalkFromSnapshotAndMovePath)
{
    // Keyframe-at-playhead mode: static values from the snapshot, so repeated moves do not add up.
    Layer a = rect(10);
    Layer b = rect(20);
    std::vector<Layer> layers{a, b};
    const std::vector<Layer> snapshot = layers;
    // The fifth field picks the mode: `true` here is keyframe-at-playhead, while `false` at the
    // `path` spec below is move-path.
    ScrubSpec spec{NumberField::x, 5, AnimatableProperty::x, "X", true, 0};
    applyScrubDelta(layers, {a.id, b.id}, spec, &snapshot);
    spec.delta = 7;
    // The second delta of 7 is applied to the snapshot's 10 and 20, not to the 15 and 25 left by
    // the first call: 10 + 7 = 17.
    applyScrubDelta(layers, {a.id, b.id}, spec, &snapshot);
    EXPECT_DOUBLE_EQ(layers[0].transform.x, 17);
    EXPECT_DOUBLE_EQ(layers[1].transform.x, 27);

    // Move-path mode: keyframes 0/50/100 shift by 10 then 15 from the start; static x untouched;
    // a selected child of the layer is not visited.
    Layer child = rect(3);
    Layer p = rect(5);
    p.kind = LayerKind::group;
    p.keyframes = {key(AnimatableProperty::x, 0, 0), key(AnimatableProperty::x, 1, 50),
                   key(AnimatableProperty::x, 2, 100)};
    p.children = {child};
    std::vector<Layer> tree{p};
    const std::vector<Layer> base = tree;
    ScrubSpec path{NumberField::x, 10, AnimatableProperty::x, "X", false, 0};
    // Each call offsets the keys from `base`: 0/50/100 become 10/60/110, and the later delta of 15
    // gives 15/65/115, not 25/75/125.
    applyScrubDelta(tree, {p.id, child.id}, path, &base);
    EXPECT_DOUBLE_EQ(num(tree[0].keyframes[0]), 10);
    EXPECT_DOUBLE_EQ(num(tree[0].keyframes[2]), 110);
    path.delta = 15;
    applyScrubDelta(tree, {p.id, child.id}, path, &base);
    EXPECT_DOUBLE_EQ(num(tree[0].keyframes[0]), 15);
    EXPECT_DOUBLE_EQ(num(tree[0].keyframes[1]), 65);
    EXPECT_DOUBLE_EQ(num(tree[0].keyframes[2]), 115);
    EXPECT_DOUBLE_EQ(tree[0].transform.x, 5);
    EXPECT_DOUBLE_EQ(tree[0].children[0].transform.x, 3);
}

// Opacity is held to [0, 1] and corner radius to at least 0, while x is left unclamped. With no
// property, the label decides: "Group GAP" is clamped, "Pad" is not. A NaN width comes back as 0.
TEST(InspectorEdits, ClampTable)
{
    EXPECT_DOUBLE_EQ(clampForProperty(-0.2, AnimatableProperty::opacity, "Opacity"), 0);
    EXPECT_DOUBLE_EQ(clampForProperty(1.5, AnimatableProperty::opacity, "Opacity"), 1);
    EXPECT_DOUBLE_EQ(clampForProperty(-5, AnimatableProperty::cornerRadius, "Corner"), 0);
    EXPECT_DOUBLE_EQ(clampForProperty(-5, AnimatableProperty::x, "X"), -5);
    EXPECT_DOUBLE_EQ(clampForProperty(-5, std::nullopt, "Group GAP"), 0);
    EXPECT_DOUBLE_EQ(clampForProperty(-5, std::nullopt, "Pad"), -5);
    EXPECT_DOUBLE_EQ(clampForProperty(std::nan(""), AnimatableProperty::width, "Width"), 0);
}

TEST(InspectorEdits, WriteToSelectedReachesEveryDepth)
{
    Layer grandchild = rect(0);
    Layer child = rect(0);
    child.kind = LayerKind::group;
    child.children = {grandchild};
    Layer top = rect(0);
    top.kind = LayerKind::group;
    top.groupLayout = GroupLayout::horizontal;
    top.children = {child};
    std::vector<Layer> layers{top};
    // Only the top layer and the grandchild are selected; the group between them must keep its
    // opacity of 1, so the walk matches by id at every depth.
    writeToSelected(layers, {top.id, grandchild.id}, [](Layer& l) { l.opacity = 0.5; });
    EXPECT_DOUBLE_EQ(layers[0].opacity, 0.5);
    EXPECT_DOUBLE_EQ(layers[0].children[0].opacity, 1);
    EXPECT_DOUBLE_EQ(layers[0].children[0].children[0].opacity, 0.5);
    EXPECT_TRUE(isInAutoLayout(layers, child.id));
    EXPECT_FALSE(isInAutoLayout(layers, grandchild.id));
}
