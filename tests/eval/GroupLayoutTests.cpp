#include "EvalFixtures.h"

#include "render/eval/GroupLayout.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::evaltest;

namespace {

std::vector<Layer> threeChildren()
{
    // Widths 100, 50, 80 and heights 40, 60, 20; stored positions other than the first are ignored.
    return {box(5, 5, 100, 40), box(999, -7, 50, 60), box(3, 3, 80, 20)};
}

struct LayoutCase {
    GroupLayout layout;
    GroupAlignment alignment;
    std::vector<Point> expected;
};

class Layout : public testing::TestWithParam<LayoutCase> { };

TEST_P(Layout, PlacesChildrenInARowOrColumn)
{
    const LayoutCase& c = GetParam();
    const std::vector<Layer> out = layoutChildren(threeChildren(), c.layout, 10, c.alignment, 0);
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_DOUBLE_EQ(out[i].transform.x, c.expected[i].x) << "child " << i;
        EXPECT_DOUBLE_EQ(out[i].transform.y, c.expected[i].y) << "child " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Layout,
    testing::Values(LayoutCase{GroupLayout::horizontal, GroupAlignment::center, {{5, 15}, {115, 5}, {175, 25}}},
                    LayoutCase{GroupLayout::horizontal, GroupAlignment::end, {{5, 25}, {115, 5}, {175, 45}}},
                    LayoutCase{GroupLayout::horizontal, GroupAlignment::start, {{5, 5}, {115, 5}, {175, 5}}},
                    // Column: cross size is the widest (100); y stacks from the first child's y with the gap.
                    LayoutCase{GroupLayout::vertical, GroupAlignment::start, {{5, 5}, {5, 55}, {5, 125}}},
                    LayoutCase{GroupLayout::vertical, GroupAlignment::center, {{5, 5}, {30, 55}, {15, 125}}},
                    LayoutCase{GroupLayout::vertical, GroupAlignment::end, {{5, 5}, {55, 55}, {25, 125}}},
                    LayoutCase{GroupLayout::freeform, GroupAlignment::end, {{5, 5}, {999, -7}, {3, 3}}}));

TEST(GroupLayout, LaidOutCopiesLoseOnlyTheirPositionKeyframes)
{
    std::vector<Layer> children = threeChildren();
    // The first child moves: the whole row follows it.
    children[0].keyframes = {numberKey(AnimatableProperty::x, 0, 0), numberKey(AnimatableProperty::x, 2, 100),
                             numberKey(AnimatableProperty::opacity, 0, 1)};
    children[1].keyframes = {numberKey(AnimatableProperty::y, 0, 500), numberKey(AnimatableProperty::width, 0, 70)};

    const std::vector<Layer> out = layoutChildren(children, GroupLayout::horizontal, 0, GroupAlignment::start, 1);
    EXPECT_DOUBLE_EQ(out[0].transform.x, 50);
    EXPECT_DOUBLE_EQ(out[1].transform.x, 150); // 50 + 100
    EXPECT_DOUBLE_EQ(out[2].transform.x, 220); // the resolved (keyframed) width 70 counts
    ASSERT_EQ(out[0].keyframes.size(), 1u);
    EXPECT_EQ(out[0].keyframes[0].property, AnimatableProperty::opacity);
    ASSERT_EQ(out[1].keyframes.size(), 1u);
    EXPECT_EQ(out[1].keyframes[0].property, AnimatableProperty::width);
    EXPECT_EQ(out[1].size.width, 50); // sizes stay as stored
    EXPECT_EQ(children[0].keyframes.size(), 3u);
}

TEST(GroupLayout, NaNExtentNeverWinsTheCrossSize)
{
    std::vector<Layer> children{box(0, 0, 10, std::nan("")), box(0, 0, 10, 30), box(0, 0, 10, 20)};
    const std::vector<Layer> out = layoutChildren(children, GroupLayout::horizontal, 0, GroupAlignment::end, 0);
    EXPECT_DOUBLE_EQ(out[2].transform.y, 10);
}

TEST(GroupLayout, VisualBounds)
{
    // Dynamic, scale 2, children spanning (0, 0, 100, 50), group at (200, 100).
    Layer g = group(200, 100, {box(0, 0, 60, 50), box(40, 10, 60, 20)});
    g.transform.scaleX = 2;
    g.transform.scaleY = 2;
    EXPECT_EQ(groupVisualAABB(g, 0), (Rect{150, 75, 200, 100}));

    // Rotation does not enter the bounds.
    g.transform.rotation = 45;
    EXPECT_EQ(groupVisualAABB(g, 0), (Rect{150, 75, 200, 100}));

    // All descendants hidden or outside their spans: null. Fixed: always its own rectangle, unscaled.
    g.children[0].isHidden = true;
    g.children[1].spans = {span(5, 6)};
    EXPECT_FALSE(groupVisualAABB(g, 0).has_value());
    g.groupSizeMode = GroupSizeMode::fixed;
    g.size = {30, 40};
    EXPECT_EQ(groupVisualAABB(g, 0), (Rect{200, 100, 30, 40}));
}

TEST(GroupLayout, VisualBoundsFollowTheLayoutAndNestedGroups)
{
    // A row with gap 10: 40 + 10 + 30 wide.
    Layer row = group(0, 0, {box(0, 0, 40, 20), box(0, 0, 30, 30)});
    row.groupLayout = GroupLayout::horizontal;
    row.groupGap = 10;
    EXPECT_EQ(groupVisualAABB(row, 0), (Rect{0, 0, 80, 30}));

    // A hidden nested group still contributes its visible children, offset by its position.
    Layer inner = group(100, 100, {box(5, 5, 10, 10)});
    inner.isHidden = true;
    Layer outer = group(0, 0, {box(0, 0, 10, 10), inner});
    EXPECT_EQ(groupVisualAABB(outer, 0), (Rect{0, 0, 115, 115}));

    // The inner group is laid out with its own (resolved) settings.
    inner.children = {box(0, 0, 10, 10), box(0, 0, 10, 10)};
    inner.groupLayout = GroupLayout::vertical;
    inner.groupGap = 5;
    inner.keyframes = {numberKey(AnimatableProperty::groupGap, 0, 20)};
    outer.children = {inner};
    EXPECT_EQ(laidOutDescendantsAABBFree(outer.children, 0), (Rect{100, 100, 10, 40}));
}

TEST(GroupLayout, AabbIsAPlainUnion)
{
    EXPECT_FALSE(aabb({}, 0).has_value());
    Layer hiddenBox = box(3, 4, 10, 20);
    hiddenBox.isHidden = true;
    hiddenBox.spans = {span(5, 6)};
    EXPECT_EQ(aabb({hiddenBox}, 0), (Rect{3, 4, 10, 20}));
    EXPECT_EQ(aabb({hiddenBox, box(-10, 50, 5, 5)}, 0), (Rect{-10, 4, 23, 51}));
    // Groups are not descended into: their own stored frame counts.
    EXPECT_EQ(aabb({group(7, 8, {box(100, 100, 5, 5)})}, 0), (Rect{7, 8, 0, 0}));
}

TEST(GroupLayout, ApplyGroupTransform)
{
    // Rotation 90 about (0, 0) maps an anchor point at (10, 0) to (0, 10).
    Layer l = box(0, -5, 20, 10);
    Layer out = applyGroupTransform(l, {1, 1}, 90, {0, 0}, {0, 0});
    EXPECT_NEAR(out.transform.x + 10, 0, 1e-12);
    EXPECT_NEAR(out.transform.y + 5, 10, 1e-12);
    EXPECT_EQ(out.transform.rotation, 90);

    // Scale about an anchor, then offset; scale composes, size stays.
    l = box(10, 10, 20, 20); // anchor point (20, 20)
    l.transform.scaleX = 1.5;
    out = applyGroupTransform(l, {2, 3}, 0, {0, 0}, {100, 200});
    EXPECT_DOUBLE_EQ(out.transform.x, 40 + 100 - 10);
    EXPECT_DOUBLE_EQ(out.transform.y, 60 + 200 - 10);
    EXPECT_DOUBLE_EQ(out.transform.scaleX, 3);
    EXPECT_DOUBLE_EQ(out.transform.scaleY, 3);
    EXPECT_EQ(out.size, l.size);

    // The identity context changes nothing, bit for bit.
    EXPECT_EQ(applyGroupTransform(l, GroupContext::identity()), l);
}

} // namespace
