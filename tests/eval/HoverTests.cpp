#include "EvalFixtures.h"

#include "render/eval/HoverOverride.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::evaltest;

namespace {

Layer cursorAt(double x, double y)
{
    Layer c = box(x, y, 20, 30, LayerKind::cursor);
    c.cursorVariant = CursorVariant::arrow;
    return c;
}

Layer button(double x, double y, double w, double h, CursorVariant v)
{
    Layer b = box(x, y, w, h);
    b.cursorHoverOverride = v;
    return b;
}

CursorVariant hoverAt(const TweenScene& scene, const Layer& cursor, double t = 0, Point origin = {0, 0})
{
    return applyHoverOverride(cursor, origin, scene, t).cursorVariant;
}

TEST(HoverOverride, FrontMostTargetWins)
{
    const Layer cursor = cursorAt(50, 50);
    const TweenScene scene = sceneWith(
        {button(0, 0, 100, 100, CursorVariant::pointer), button(40, 40, 100, 100, CursorVariant::ibeam), cursor});
    EXPECT_EQ(hoverAt(scene, cursor), CursorVariant::ibeam);

    // Layers without an override never change the cursor, even on top.
    TweenScene covered = scene;
    covered.layers.insert(covered.layers.begin() + 2, box(0, 0, 500, 500));
    EXPECT_EQ(hoverAt(covered, cursor), CursorVariant::ibeam);

    // Touching the edge counts; a gap does not.
    EXPECT_EQ(hoverAt(sceneWith({button(70, 50, 10, 10, CursorVariant::grab)}), cursor), CursorVariant::grab);
    EXPECT_EQ(hoverAt(sceneWith({button(70.5, 50, 10, 10, CursorVariant::grab)}), cursor), CursorVariant::arrow);
}

TEST(HoverOverride, IgnoredTargets)
{
    const Layer cursor = cursorAt(50, 50);
    Layer hiddenButton = button(0, 0, 100, 100, CursorVariant::pointer);
    hiddenButton.isHidden = true;
    Layer lateButton = button(0, 0, 100, 100, CursorVariant::pointer);
    lateButton.spans = {span(3, 4)};
    Layer zoom = button(0, 0, 100, 100, CursorVariant::pointer);
    zoom.kind = LayerKind::zoom;
    Layer otherCursor = button(0, 0, 100, 100, CursorVariant::pointer);
    otherCursor.kind = LayerKind::cursor;
    for (const Layer& l : {hiddenButton, lateButton, zoom, otherCursor})
        EXPECT_EQ(hoverAt(sceneWith({l, cursor}), cursor), CursorVariant::arrow);
    EXPECT_EQ(hoverAt(sceneWith({lateButton, cursor}), cursor, 3.5), CursorVariant::pointer);
}

TEST(HoverOverride, ChildBeatsItsGroupAndHiddenGroupsAreNotSearched)
{
    const Layer cursor = cursorAt(50, 50);
    Layer g = group(20, 20, {button(20, 20, 20, 20, CursorVariant::ibeam), box(0, 0, 200, 200)});
    g.cursorHoverOverride = CursorVariant::pointer;
    EXPECT_EQ(hoverAt(sceneWith({g}), cursor), CursorVariant::ibeam);

    // Only the group's rectangle (20…220) touches the cursor: the group's variant.
    g.children[0].transform.x = 100;
    EXPECT_EQ(hoverAt(sceneWith({g}), cursor), CursorVariant::pointer);

    // Children are tested at their own positions within the group, no layout applied.
    Layer plain = group(20, 20, {box(0, 0, 10, 10), button(20, 20, 20, 20, CursorVariant::ibeam)});
    plain.groupLayout = GroupLayout::horizontal;
    EXPECT_EQ(hoverAt(sceneWith({plain}), cursor), CursorVariant::ibeam);

    // A hidden group is not a target and its children are not searched.
    plain.isHidden = true;
    plain.cursorHoverOverride = CursorVariant::grab;
    EXPECT_EQ(hoverAt(sceneWith({plain}), cursor), CursorVariant::arrow);
}

TEST(HoverOverride, EmptyDynamicGroupIsAPointAtItsPosition)
{
    const Layer cursor = cursorAt(50, 50);
    Layer g = group(60, 60, {});
    g.cursorHoverOverride = CursorVariant::grabbing;
    EXPECT_EQ(hoverAt(sceneWith({g}), cursor), CursorVariant::grabbing);
    g.transform.x = 200;
    EXPECT_EQ(hoverAt(sceneWith({g}), cursor), CursorVariant::arrow);
}

TEST(HoverOverride, CursorInsideAGroupIsTestedAtItsScenePosition)
{
    const Layer cursor = cursorAt(0, 0); // group-relative
    const TweenScene scene = sceneWith({button(100, 50, 10, 10, CursorVariant::duplicate)});
    EXPECT_EQ(hoverAt(scene, cursor, 0, {0, 0}), CursorVariant::arrow);
    EXPECT_EQ(hoverAt(scene, cursor, 0, {100, 50}), CursorVariant::duplicate);
}

TEST(HoverOverride, ACursorVariantKeyframeStopsOverridesFromItsTimeOn)
{
    Layer cursor = cursorAt(50, 50);
    cursor.keyframes = {Keyframe(AnimatableProperty::cursorVariant, 2, KeyValue::cursor(CursorVariant::wait))};
    const TweenScene scene = sceneWith({button(0, 0, 100, 100, CursorVariant::pointer)});
    EXPECT_EQ(hoverAt(scene, cursor, 1.99), CursorVariant::pointer);
    EXPECT_EQ(hoverAt(scene, cursor, 2), CursorVariant::arrow);
    EXPECT_EQ(hoverAt(scene, cursor, 3), CursorVariant::arrow);

    // Other layers are returned unchanged.
    const Layer b = button(0, 0, 100, 100, CursorVariant::pointer);
    EXPECT_EQ(applyHoverOverride(b, {0, 0}, scene, 0), b);
}

TEST(HoverOverride, TargetsAreResolvedAtTheTime)
{
    const Layer cursor = cursorAt(50, 50);
    Layer moving = button(500, 0, 100, 100, CursorVariant::pointer);
    moving.keyframes = {numberKey(AnimatableProperty::x, 0, 500), numberKey(AnimatableProperty::x, 1, 0)};
    const TweenScene scene = sceneWith({moving});
    EXPECT_EQ(hoverAt(scene, cursor, 0), CursorVariant::arrow);
    EXPECT_EQ(hoverAt(scene, cursor, 1), CursorVariant::pointer);
}

} // namespace
