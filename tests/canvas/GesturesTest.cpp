/*
 * Tests of drag gestures on the interaction overlay, driven through a fake canvas model: body
 * moves with their arming threshold and snapping, zoom clamping, moves of fixed groups, moves
 * during a keyframe hold, nested and animated layers, resizing both through computeResize and
 * through the overlay, rotation snapping and pivot, and keyframe writes made with Command held.
 * Each test builds a Rig whose overlay reads and writes the fake model, sends press, move and
 * release in view points, then checks layer values, the overlay's guide or ghost state and the
 * undo steps the model recorded. A finished drag is expected to leave one named step, and one that
 * ends where it began leaves none.
 */
#include "FakeCanvasModel.h"

#include "canvas/CanvasGestures.h"
#include "canvas/InteractionOverlay.h"
#include "canvas/KeyframeWrites.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::canvas;
using knt::test::FakeCanvasModel;
using knt::test::group;
using knt::test::rect;

namespace {

// The fit puts the scene origin at the view origin with scale view points per scene point, so view
// = scene × scale.
struct Rig {
    FakeCanvasModel model;
    // Declared after model so that model is already constructed when the overlay is built from it.
    InteractionOverlay overlay{model};
    explicit Rig(double scale = 1) { overlay.setFit(SceneFit{0, 0, scale}); }
    // Dereferences find's result without a check, so the id must be in the scene.
    const Layer& layer(const Uuid& id) { return *model.find(id); }
};

// Only the third flag is set; these tests use it to write keyframes at the playhead and to turn
// off snapping.
Modifiers command()
{
    return Modifiers{false, false, true};
}

// Collects pointers into layer.keyframes in stored order, so they are only valid while that layer
// is left unchanged.
std::vector<const Keyframe*> keys(const Layer& layer, AnimatableProperty p)
{
    std::vector<const Keyframe*> out;
    for (const Keyframe& k : layer.keyframes)
        if (k.property == p)
            out.push_back(&k);
    return out;
}

} // namespace

TEST(BodyMove, ArmsAtFourViewPointsThenMovesByTheFullDelta)
{
    Rig rig(2); // 2 view points per scene point
    const Layer a = rig.model.add(rect("A", 101, 101, 100, 100));
    rig.overlay.press({300, 300}, {});
    // 3.9 view points is short of the 4-point arming distance, so the layer has not moved yet.
    rig.overlay.move({303.9, 300}, {});
    EXPECT_EQ(rig.layer(a.id).transform.x, 101);
    EXPECT_FALSE(rig.overlay.state().guideX);
    rig.overlay.move({304, 300}, {});
    // Once armed, the whole delta counts: 4 view points at scale 2 is 2 scene points, so 101
    // becomes 103.
    EXPECT_EQ(rig.layer(a.id).transform.x, 103);
    rig.overlay.move({300, 300}, {}); // armed: back at the start means back in place
    EXPECT_EQ(rig.layer(a.id).transform.x, 101);
    rig.overlay.release();
    // The move back left the scene equal to the press-time scene, so release records nothing.
    EXPECT_TRUE(rig.model.steps.empty()); // the scene ended as it began
}

TEST(BodyMove, SnapsInsideSixViewPointsEarlierTargetWinsTies)
{
    // Scene centre 960: the layer's left edge at 954 is 6 away (no snap), 954.01 is 5.99 (snap).
    struct Case {
        double dx;
        double expectedX;
        std::optional<std::string> guide;
    };
    const Case cases[] = {{4, 954, std::nullopt}, {4.01, 960, "Scene · center"}};
    for (const Case& c : cases) {
        Rig rig;
        const Layer a = rig.model.add(rect("A", 950, 2000, 100, 50));
        rig.overlay.press({1000, 2025}, {});
        rig.overlay.move({1000 + c.dx, 2025}, {});
        EXPECT_EQ(rig.layer(a.id).transform.x, c.expectedX);
        EXPECT_EQ(rig.overlay.state().guideX ? std::optional(rig.overlay.state().guideX->label) : std::nullopt,
                  c.guide);
        // Holding Command on the same point turns off snapping, and the guide goes with it.
        rig.overlay.move({1000 + c.dx, 2025}, command());
        EXPECT_FALSE(rig.overlay.state().guideX);
        rig.overlay.release();
        // Release clears any guide as well.
        EXPECT_FALSE(rig.overlay.state().guideX);
    }
    // Two layers' edges at the same distance: the earlier (back-most) target is shown.
    Rig rig;
    rig.model.add(rect("Back", 300, 500, 10, 10));
    rig.model.add(rect("Front", 300, 700, 10, 10));
    // Back and Front both have a left edge at 300, the same distance from A's dragged edge.
    const Layer a = rig.model.add(rect("A", 200, 100, 50, 50));
    rig.overlay.press({225, 125}, {});
    rig.overlay.move({225 + 97, 125}, {}); // left edge 297 → 300
    EXPECT_EQ(rig.layer(a.id).transform.x, 300);
    ASSERT_TRUE(rig.overlay.state().guideX);
    EXPECT_EQ(rig.overlay.state().guideX->label, "Back · left");
    // The guide came from a layer rather than from the scene.
    EXPECT_TRUE(rig.overlay.state().guideX->fromLayer);
    rig.overlay.release();
}

TEST(BodyMove, ZoomStopsAtTheEdgeUnlockedFixedGroupLeavesChildren)
{
    Rig rig;
    Layer zoom = rect("Z", 1500, 100, 400, 225);
    zoom.kind = LayerKind::zoom;
    const Layer z = rig.model.add(zoom);
    rig.overlay.press({1600, 200}, {});
    // A 200-point move would put the zoom's right edge at 2100; it stops with that edge on the
    // scene's right side at 1920.
    rig.overlay.move({1800, 200}, {});
    rig.overlay.release();
    EXPECT_EQ(rig.layer(z.id).transform.x, 1920 - 400);

    Rig rig2;
    Layer child = rect("C", 10, 10, 20, 20);
    Layer g = group("G", 100, 100, {child});
    g.groupSizeMode = GroupSizeMode::fixed;
    g.size = {200, 200};
    g.groupFixedLocked = false;
    const Layer gg = rig2.model.add(g);
    // The press at (150, 180) is inside the 200×200 group frame but outside the 20×20 child at
    // scene 110…130.
    rig2.overlay.press({150, 180}, {});
    rig2.overlay.move({200, 180}, {});
    rig2.overlay.release();
    // An unlocked fixed group moves by itself: the group gains 50 while the child's local x loses
    // 50, keeping it in place.
    EXPECT_EQ(rig2.layer(gg.id).transform.x, 150);
    EXPECT_EQ(rig2.layer(gg.id).children[0].transform.x, -40); // still at scene x 110
}

TEST(BodyMove, HoldBeepsOnceAndWritesNothing)
{
    Rig rig;
    Layer a = rect("A", 100, 100, 100, 100);
    // The fifth argument is a 2-second wait, so at time 1 x is held at 100 before easing towards
    // 500.
    a.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(100), Easing::easeInOut(), 2.0);
    a.keyframes.emplace_back(AnimatableProperty::x, 3.0, KeyValue::number(500));
    rig.model.add(a);
    rig.model.time = 1;
    const TweenScene before = rig.model.scene;
    rig.overlay.press({150, 150}, {});
    rig.overlay.move({200, 150}, {});
    rig.overlay.move({250, 150}, {});
    // Two moves during the hold give a single beep.
    EXPECT_EQ(rig.model.beeps, 1);
    ASSERT_TRUE(rig.overlay.state().waitGhostRect);
    // The ghost shows where the drag would put the layer: the held x 100 plus the 100-point drag.
    EXPECT_EQ(rig.overlay.state().waitGhostRect->x, 200);
    rig.overlay.release();
    EXPECT_EQ(rig.model.scene.layers, before.layers);
    EXPECT_TRUE(rig.model.steps.empty());
    // Release clears the ghost and leaves both the layers and the step list untouched.
    EXPECT_FALSE(rig.overlay.state().waitGhostRect);
}

TEST(BodyMove, NestedAndAnimatedLayersEndOnTheGuide)
{
    // A child of a group at (200, 100): its scene left edge lands on the scene centre.
    Rig rig;
    Layer child = rect("C", 50, 50, 100, 100);
    const Layer g = rig.model.add(group("G", 200, 100, {child}));
    rig.model.selection = {g.id};
    rig.overlay.press({300, 200}, {});
    // A click on the selected group's body drills in and selects the child under the press.
    rig.overlay.release(); // drill in
    ASSERT_EQ(rig.model.selection, OrderedSet<Uuid>{child.id});
    rig.overlay.press({300, 200}, {});
    rig.overlay.move({300 + 708, 200}, {}); // scene left edge 250 + 708 = 958 → 960
    rig.overlay.release();
    // The child's x stays local to the group: 760 + 200 = 960.
    EXPECT_EQ(rig.layer(g.id).children[0].transform.x + 200, 960);

    // An animated layer: it is drawn at its resolved x, and that is what snaps.
    Rig anim;
    Layer a = rect("A", 0, 500, 100, 100);
    a.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(100), Easing::linear());
    a.keyframes.emplace_back(AnimatableProperty::x, 2.0, KeyValue::number(300), Easing::linear());
    const Layer al = anim.model.add(a);
    anim.model.time = 1; // drawn at x 200
    anim.overlay.press({250, 550}, {});
    anim.overlay.move({250 + 757, 550}, {}); // left edge 957 → 960
    anim.overlay.release();
    // The check reads the value resolved at time 1, because that is the drawn value that snapped.
    const Layer resolved = Interpolation::resolve(anim.layer(al.id), 1);
    EXPECT_EQ(resolved.transform.x, 960);
}

TEST(BodyMove, ManyEventsOneStepAndSelectedDescendantMovesOnce)
{
    Rig rig;
    Layer child = rect("C", 10, 10, 20, 20);
    const Layer g = rig.model.add(group("G", 100, 100, {child}));
    // Both the group and its own child are selected.
    rig.model.selection = {g.id, child.id};
    const TweenScene before = rig.model.scene;
    rig.overlay.press({115, 115}, {});
    for (int i = 1; i <= 20; ++i)
        rig.overlay.move({115.0 + 5 * i, 115}, {});
    rig.overlay.release();
    ASSERT_EQ(rig.model.steps.size(), 1u);
    // The one step keeps the scene as it was at the press, not as it was after any intermediate
    // move.
    EXPECT_EQ(rig.model.steps[0].before.layers, before.layers);
    EXPECT_EQ(rig.layer(g.id).transform.x, 200);
    // The child is moved once, by the group, rather than once through the group and again on its
    // own.
    EXPECT_EQ(rig.layer(g.id).children[0].transform.x, 10); // carried by the group only
}

TEST(Resize, HandleTable)
{
    // A 100×50 box at (300, 300) with its right edge at 400.
    Layer l = rect("L", 300, 300, 100, 50);
    const Size scene{1920, 1080};
    struct Case {
        const char* what;
        Handle handle;
        Point delta;
        Modifiers modifiers;
        ResizeResult expected;
    };
    const Case cases[] = {
        {"se", Handle::se, {10, 20}, {}, {300, 300, 110, 70}},
        {"se shift", Handle::se, {10, 20}, Modifiers{true, false, false}, {300, 300, 116, 58}},
        {"w", Handle::w, {-30, 0}, {}, {270, 300, 130, 50}},
        {"w option", Handle::w, {-30, 0}, Modifiers{false, true, false}, {270, 300, 160, 50}},
        {"past the opposite edge", Handle::e, {-500, 0}, {}, {300, 300, 1, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ResizeResult r = computeResize(l, c.handle, c.delta, c.modifiers, false, scene, 1, std::nullopt, false);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
    Layer scaled = l;
    scaled.transform.scaleX = 2;
    // The drag is divided by the layer's scale: 20 / 2 = 10 is added to the unscaled width of 100.
    EXPECT_EQ(computeResize(scaled, Handle::e, {20, 0}, {}, false, scene, 1, std::nullopt, false).width, 110);
    // A right edge 5 from the scene centre lands on it.
    Layer nearCentre = rect("N", 800, 300, 150, 50);
    // The right edge at 950 + 5 = 955 is 5 from the scene centre 960, so it snaps there and the
    // width becomes 160.
    EXPECT_EQ(computeResize(nearCentre, Handle::e, {5, 0}, {}, false, scene, 1, std::nullopt, false).width, 160);
}

TEST(Resize, AutoFitTextLeavesNoStepOtherTextIsMarked)
{
    Rig rig;
    Layer text = rect("T", 100, 100, 100, 50);
    text.kind = LayerKind::text;
    text.textAutoFit = true;
    const Layer t = rig.model.add(text);
    rig.model.selection = {t.id};
    rig.overlay.press({200, 150}, {});
    rig.overlay.move({230, 170}, {});
    rig.overlay.release();
    // An auto-fit text resize records no step.
    EXPECT_TRUE(rig.model.steps.empty());

    rig.model.scene.layers[0].textAutoFit = false;
    rig.overlay.press({200, 150}, {});
    rig.overlay.move({230, 170}, {});
    rig.overlay.release();
    ASSERT_EQ(rig.model.steps.size(), 1u);
    EXPECT_EQ(rig.model.steps[0].name, "Resize");
    // A resize of text that is not auto-fitted marks it as resized by the user and takes the width
    // 100 + 30.
    EXPECT_TRUE(rig.layer(t.id).textUserResized);
    EXPECT_EQ(rig.layer(t.id).size.width, 130);
}

TEST(Rotate, SoftSnapAndPivotOfANestedLayer)
{
    // 31 is pulled to 30, but 34, 4 away, stays.
    EXPECT_EQ(snappedAngle(31, {}), 30);
    EXPECT_EQ(snappedAngle(34, {}), 34);
    EXPECT_EQ(snappedAngle(44, Modifiers{true, false, false}), 45);
    EXPECT_EQ(snappedAngle(40, Modifiers{true, false, false}), 40);
    // Command (third flag) turns snapping off, so 31 stays 31.
    EXPECT_EQ(snappedAngle(31, Modifiers{false, false, true}), 31);

    // A child of a group at (200, 100) turns about its drawn centre (250, 150).
    Rig rig;
    Layer child = rect("C", 0, 0, 100, 100);
    rig.model.add(group("G", 200, 100, {child}));
    rig.model.selection = {child.id};
    // The child is drawn at 200…300 × 100…200, so its top middle is (250, 100) and the knob is at
    // (250, 72).
    rig.overlay.press({250, 72}, {}); // the rotate handle, 28 above the top middle
    ASSERT_EQ(rig.overlay.state().mode, DragMode{DragKind::rotate});
    // The grab moves from straight above (250, 150) to straight right of it, a 90° turn.
    rig.overlay.move({350, 150}, {}); // a quarter turn about (250, 150)
    rig.overlay.release();
    EXPECT_NEAR(rig.model.scene.layers[0].children[0].transform.rotation, 90, 1e-9);
    ASSERT_EQ(rig.model.steps.size(), 1u);
    EXPECT_EQ(rig.model.steps[0].name, "Rotate");
}

TEST(KeyframeWrites, DragAtThePlayhead)
{
    Rig rig;
    Layer a = rect("A", 100, 500, 50, 50);
    a.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(100), Easing::linear());
    a.keyframes.emplace_back(AnimatableProperty::x, 2.0, KeyValue::number(300), Easing::linear());
    const Layer al = rig.model.add(a);
    rig.model.time = 1; // drawn at x 200
    rig.overlay.press({225, 525}, command());
    // A drag of 40 right and 10 down from the drawn (200, 500).
    rig.overlay.move({265, 535}, command());
    rig.overlay.release();
    const Layer& l = rig.layer(al.id);
    const auto xs = keys(l, AnimatableProperty::x);
    const auto ys = keys(l, AnimatableProperty::y);
    ASSERT_EQ(xs.size(), 3u);
    EXPECT_EQ(xs[2]->time, 1);
    // The new x key is appended at the playhead with the drawn 200 plus 40.
    EXPECT_EQ(*xs[2]->value.asNumber(), 240);
    ASSERT_EQ(ys.size(), 2u);
    EXPECT_EQ(ys[0]->time, 0);
    // y had no keys, so a key at 0 keeps the old 500 and a key at 1 takes the new 510.
    EXPECT_EQ(*ys[0]->value.asNumber(), 500);
    EXPECT_EQ(ys[1]->time, 1);
    EXPECT_EQ(*ys[1]->value.asNumber(), 510);

    // A key 0.4 ms off the playhead is replaced by one exactly at it, keeping wait and easing.
    std::vector<Keyframe> list;
    list.emplace_back(AnimatableProperty::x, 1.0004, KeyValue::number(5), Easing::linear(), 0.5);
    list.emplace_back(AnimatableProperty::y, 1.0, KeyValue::number(7));
    const Uuid oldId = list[0].id;
    upsertKeyframePreservingWait(list, AnimatableProperty::x, 1.0, 42);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].time, 1.0);
    EXPECT_EQ(list[1].wait, 0.5);
    EXPECT_EQ(list[1].easing.kind, Easing::Kind::linear);
    // The replacement carries a fresh id.
    EXPECT_NE(list[1].id, oldId);
}

TEST(KeyframeWrites, WholePathShift)
{
    Rig rig;
    // With keys at the playhead turned off, a Command drag shifts the whole x path instead of
    // adding a key.
    rig.model.prefs[canvasprefs::keyframeAtPlayhead] = false;
    Layer a = rect("A", 100, 500, 50, 50);
    a.keyframes.emplace_back(AnimatableProperty::x, 0.0, KeyValue::number(100));
    a.keyframes.emplace_back(AnimatableProperty::x, 2.0, KeyValue::number(300));
    const Layer al = rig.model.add(a);
    rig.overlay.press({125, 525}, command());
    rig.overlay.move({175, 525}, command());
    rig.overlay.release();
    const auto xs = keys(rig.layer(al.id), AnimatableProperty::x);
    ASSERT_EQ(xs.size(), 2u);
    EXPECT_EQ(*xs[0]->value.asNumber(), 150);
    // Both keys move by the 50-point drag: 100 → 150 and 300 → 350.
    EXPECT_EQ(*xs[1]->value.asNumber(), 350);
    // The drag had no vertical part, and no y key is written.
    EXPECT_TRUE(keys(rig.layer(al.id), AnimatableProperty::y).empty());
}
