/*
 * Tests of the interaction overlay's selection and gesture choice: drilling into a group by
 * repeated clicks, which drag a press starts, Shift marquee selection, clicks on covered layers,
 * Option duplication, cancelling or dropping the overlay mid-gesture, handles of nested and small
 * layers, cursors, and drags that start from animated values. A Rig at scale 1 wraps the fake
 * model, keeps the pan point the overlay reads and writes, and offers click and drag helpers built
 * from press, move and release. Assertions read the model's selection, layers and recorded steps
 * together with the overlay's state, cursor and handle layer.
 */
#include "FakeCanvasModel.h"

#include "canvas/CanvasGestures.h"
#include "canvas/InteractionOverlay.h"
#include "model/LayerLookup.h"

#include <gtest/gtest.h>

using namespace knt;
using namespace knt::canvas;
using knt::test::FakeCanvasModel;
using knt::test::group;
using knt::test::rect;

namespace {

// A canvas at scale 1 with the scene's origin at the view's origin: view points are scene points.
struct Rig {
    FakeCanvasModel model;
    InteractionOverlay overlay{model};
    // Backing store for the overlay's pan, read and written through the two lambdas below.
    Point pan;
    Rig()
    {
        overlay.setFit(SceneFit{0, 0, 1});
        overlay.setPanAccess([this] { return pan; }, [this](Point p) { pan = p; });
    }
    // A press released with no move in between.
    void click(Point p, Modifiers m = {})
    {
        overlay.press(p, m);
        overlay.release();
    }
    // One move only, so the whole delta arrives in a single event.
    void drag(Point from, Point to, Modifiers m = {})
    {
        overlay.press(from, m);
        overlay.move(to, m);
        overlay.release();
    }
    const Layer& layer(const Uuid& id) { return *model.find(id); }
};

// First flag only; the tests use it as Shift.
Modifiers shift()
{
    return Modifiers{true, false, false};
}
// Second flag only; the tests use it as Option.
Modifiers option()
{
    return Modifiers{false, true, false};
}

} // namespace

TEST(InteractionOverlay, ThreeClickDrillIntoAGroup)
{
    Rig rig;
    const Layer a = rect("A", 100, 100, 100, 100);
    const Layer b = rect("B", 300, 100, 100, 100);
    const Layer g = rig.model.add(group("G", 0, 0, {a, b}));
    // With nothing selected, the click takes the top-level group, not the child under it.
    rig.click({150, 150});
    EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{g.id});
    rig.click({150, 150}); // the group is selected: the click drills in
    EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{a.id});
    rig.click({350, 150}); // already inside: the sibling at once
    EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{b.id});
    // A Shift press toggles the group and never drills.
    rig.click({350, 150}, shift());
    EXPECT_TRUE(rig.model.selection.contains(g.id));
    // Selection changes alone record no step.
    EXPECT_TRUE(rig.model.steps.empty());
}

TEST(InteractionOverlay, PressPicksTheGestureInPriorityOrder)
{
    struct Case {
        const char* what;
        Point press;
        Modifiers modifiers;
        bool selectTarget;
        std::optional<DragMode> mode;
    };
    // "Target" 100×100 at (400, 400), selected in most rows; its rotate handle sits 28 above the
    // top middle (450, 372); "Front" covers its south-east corner.
    const Case cases[] = {
        {"option on empty canvas pans", {20, 20}, option(), true, DragMode{DragKind::pan}},
        {"rotate handle", {450, 372}, {}, true, DragMode{DragKind::rotate}},
        {"resize handle under another layer", {500, 500}, {}, true, DragMode{DragKind::resize, Handle::se}},
        {"selected layer body", {430, 430}, {}, true, DragMode{DragKind::body}},
        {"unselected layer body", {430, 430}, {}, false, DragMode{DragKind::body}},
        {"empty canvas", {20, 20}, {}, true, DragMode{DragKind::marquee}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        const Layer target = rig.model.add(rect("Target", 400, 400, 100, 100));
        // Front spans 480…580, over the Target's south-east corner at (500, 500).
        rig.model.add(rect("Front", 480, 480, 100, 100));
        if (c.selectTarget)
            rig.model.selection = {target.id};
        rig.overlay.press(c.press, c.modifiers);
        EXPECT_EQ(rig.overlay.state().mode, c.mode);
        rig.overlay.release();
        // Release ends every gesture, whichever one the press started.
        EXPECT_FALSE(rig.overlay.isDragging());
    }
}

TEST(InteractionOverlay, MarqueeAddsToTheShiftBaseAndPlainPressClears)
{
    Rig rig;
    const Layer a = rig.model.add(rect("A", 100, 100, 50, 50));
    const Layer b = rig.model.add(rect("B", 300, 100, 50, 50));
    Layer locked = rect("L", 300, 300, 50, 50);
    locked.isLocked = true;
    rig.model.add(locked);
    rig.model.selection = {a.id};
    rig.overlay.press({250, 50}, shift());
    // The box from (250, 50) to (400, 400) covers B and the locked L; only B is added to the Shift
    // base {A}.
    rig.overlay.move({400, 400}, shift());
    EXPECT_EQ(rig.model.selection, (OrderedSet<Uuid>{a.id, b.id}));
    // A box that no longer covers B drops it again, leaving the base selection as it was.
    rig.overlay.move({260, 60}, shift()); // shrinks back to the base
    EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{a.id});
    rig.overlay.release();
    EXPECT_FALSE(rig.overlay.state().marqueeRect);
    // A plain click on empty canvas clears the selection.
    rig.click({600, 600});
    EXPECT_TRUE(rig.model.selection.empty());
    EXPECT_TRUE(rig.model.steps.empty());

    // A click beside a line, inside its frame, selects nothing.
    Layer line;
    line.kind = LayerKind::line;
    line.lineShape = LineShape::freeform;
    line.transform.x = 700;
    line.transform.y = 700;
    line.size = {200, 200};
    // A horizontal path along the frame's top edge at scene y 700.
    line.linePoints = {{0, 0}, {200, 0}};
    rig.model.add(line);
    // (800, 880) is inside the 200×200 frame but 180 below the path.
    rig.click({800, 880});
    EXPECT_TRUE(rig.model.selection.empty());
}

TEST(InteractionOverlay, ClickOnCoveredSelectedLayerSelectsTheCoveringOneDragMovesSelection)
{
    Rig rig;
    const Layer back = rig.model.add(rect("Back", 100, 100, 200, 200));
    const Layer front = rig.model.add(rect("Front", 150, 150, 50, 50));
    rig.model.selection = {back.id};
    // A click where Front covers the selected Back selects Front.
    rig.click({170, 170});
    EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{front.id});
    rig.model.selection = {back.id};
    // A drag from the same point moves the selected Back instead and keeps the selection.
    rig.drag({170, 170}, {190, 170});
    EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{back.id});
    EXPECT_EQ(rig.layer(back.id).transform.x, 120);
    ASSERT_EQ(rig.model.steps.size(), 1u);
    EXPECT_EQ(rig.model.steps[0].name, "Move");
}

TEST(InteractionOverlay, OptionDuplicatesTheSelectionWithNewIds)
{
    Rig rig;
    Layer logo = rect("Logo", 100, 100, 100, 100);
    Layer childA = rect("Mark", 0, 0, 10, 10);
    logo.kind = LayerKind::group;
    logo.children = {childA};
    logo.groupSizeMode = GroupSizeMode::fixed;
    logo.keyframes.emplace_back(AnimatableProperty::opacity, 1.0, KeyValue::number(0.5));
    const Layer l = rig.model.add(logo);
    const Layer other = rig.model.add(rect("Other", 600, 600, 50, 50));
    rig.model.selection = {l.id, other.id};
    const TweenScene before = rig.model.scene;

    rig.click({150, 150}, option()); // released unmoved
    // Each selected layer gets a copy placed right after it, so the copies land at indices 1 and
    // 3.
    ASSERT_EQ(rig.model.scene.layers.size(), 4u);
    const Layer& copy = rig.model.scene.layers[1];
    EXPECT_EQ(copy.name, "Logo Copy");
    EXPECT_NE(copy.id, l.id);
    EXPECT_NE(copy.children.at(0).id, childA.id);
    EXPECT_EQ(copy.children.at(0).name, "Mark");
    // The copy, its children and its keyframes all get new ids; names of children stay, top-level
    // names gain " Copy".
    EXPECT_NE(copy.keyframes.at(0).id, l.keyframes.at(0).id);
    EXPECT_EQ(rig.model.scene.layers[3].name, "Other Copy");
    EXPECT_EQ(rig.model.selection, (OrderedSet<Uuid>{copy.id, rig.model.scene.layers[3].id}));
    ASSERT_EQ(rig.model.steps.size(), 1u);
    EXPECT_EQ(rig.model.steps[0].name, "Duplicate");
    // The step's scene is the one from before the click, without the copies.
    EXPECT_EQ(rig.model.steps[0].before.layers, before.layers);

    // Dragged copies: one "Move" step whose scene has no copies.
    rig.model.steps.clear();
    rig.model.scene = before;
    rig.model.selection = {};
    // An Option drag on the unselected Other copies it and moves the copy.
    rig.drag({625, 625}, {700, 625}, option());
    ASSERT_EQ(rig.model.steps.size(), 1u);
    EXPECT_EQ(rig.model.steps[0].name, "Move");
    EXPECT_EQ(rig.model.steps[0].before.layers, before.layers);
    EXPECT_EQ(rig.model.scene.layers.back().transform.x, 675);
    // The copy ends last at 600 + 75; the original stays just before it at 600.
    EXPECT_EQ(rig.model.scene.layers[rig.model.scene.layers.size() - 2].transform.x, 600);
}

TEST(InteractionOverlay, EscapeRestoresThePressStateWithoutAStep)
{
    struct Case {
        const char* what;
        Point from, to;
        Modifiers modifiers;
    };
    const Case cases[] = {
        {"move", {150, 150}, {300, 300}, {}},
        {"resize", {200, 200}, {260, 260}, {}},
        {"rotate", {150, 72}, {260, 150}, {}},
        {"alt duplicate", {150, 150}, {300, 300}, option()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        const Layer a = rig.model.add(rect("A", 100, 100, 100, 100));
        rig.model.selection = {a.id};
        const TweenScene before = rig.model.scene;
        rig.overlay.press(c.from, c.modifiers);
        rig.overlay.move(c.to, c.modifiers);
        // Each gesture has changed the scene live before the cancel.
        EXPECT_NE(rig.model.scene.layers, before.layers);
        rig.overlay.cancel();
        EXPECT_EQ(rig.model.scene.layers, before.layers);
        EXPECT_EQ(rig.model.selection, OrderedSet<Uuid>{a.id});
        EXPECT_TRUE(rig.model.steps.empty());
        EXPECT_FALSE(rig.overlay.isDragging());
    }
}

// An overlay that goes away mid-gesture (its canvas closed) leaves the scene as the press found it,
// Alt copies included, and records no step; one dropped after a click writes nothing at all.
TEST(InteractionOverlay, DroppedMidGestureLeavesTheSceneAsThePressFoundIt)
{
    // Run once plain and once with Option, so the Alt copy case is covered too.
    for (const Modifiers m : {Modifiers{}, option()}) {
        FakeCanvasModel model;
        const Layer a = model.add(rect("A", 100, 100, 100, 100));
        model.selection = {a.id};
        const TweenScene before = model.scene;
        {
            InteractionOverlay overlay(model);
            overlay.setFit(SceneFit{0, 0, 1});
            overlay.press({150, 150}, m);
            overlay.move({300, 300}, m);
            EXPECT_NE(model.scene.layers, before.layers);
        }
        EXPECT_EQ(model.scene.layers, before.layers);
        EXPECT_TRUE(model.steps.empty());
    }
    FakeCanvasModel model;
    model.add(rect("A", 100, 100, 100, 100));
    {
        InteractionOverlay overlay(model);
        overlay.setFit(SceneFit{0, 0, 1});
        overlay.press({150, 150}, {});
    }
    // A press with no move gives no live write before the overlay goes away.
    EXPECT_EQ(model.liveWrites, 0);
}

TEST(InteractionOverlay, ChromeAndHandlesOfAChildFollowThePaintedPlacement)
{
    Rig rig;
    Layer child = rect("Child", 0, 0, 100, 50);
    Layer g = group("G", 200, 100, {child});
    g.transform.scaleX = 2;
    g.transform.scaleY = 2;
    g.transform.rotation = 30;
    rig.model.add(g);
    rig.model.selection = {child.id};
    const auto placed = rig.overlay.handleLayer();
    ASSERT_TRUE(placed);
    // The child's placement folds in the group's position, scale 2 and 30° turn.
    const Affine m = placed->transform.affine(placed->size);
    const Point se = m.map({100, 50});
    EXPECT_EQ(rig.overlay.cursorFor(se, {}), CanvasCursor::resizeSE);
    rig.overlay.press(se, {});
    EXPECT_EQ(rig.overlay.state().mode, (DragMode{DragKind::resize, Handle::se}));
    rig.overlay.cancel();
    // Its unplaced corner (the group's offset only) is not a handle.
    EXPECT_NE(rig.overlay.cursorFor({300, 150}, {}), CanvasCursor::resizeSE);
}

TEST(InteractionOverlay, Cursors)
{
    Rig rig;
    Layer turned = rect("T", 400, 400, 100, 100);
    turned.transform.rotation = 90;
    const Layer t = rig.model.add(turned);
    Layer hidden = rect("H", 100, 100, 50, 50);
    hidden.isHidden = true;
    rig.model.add(hidden);
    rig.model.selection = {t.id};
    const auto placed = rig.overlay.handleLayer();
    ASSERT_TRUE(placed);
    const Point n = handleViewPoint(rig.overlay.fit(), Handle::n, *placed, std::nullopt);
    EXPECT_EQ(rig.overlay.cursorFor(n, {}), CanvasCursor::resizeN); // compass, not turned
    // With Option held, the handle shows the open hand.
    EXPECT_EQ(rig.overlay.cursorFor(n, option()), CanvasCursor::openHand);
    EXPECT_EQ(rig.overlay.cursorFor(rotateHandleViewPoint(rig.overlay.fit(), *placed, std::nullopt), {}),
              CanvasCursor::closedHand);
    EXPECT_EQ(rig.overlay.cursorFor({450, 450}, {}), CanvasCursor::openHand);
    // The hidden layer's area shows the arrow, so hidden layers are not hit.
    EXPECT_EQ(rig.overlay.cursorFor({120, 120}, {}), CanvasCursor::arrow);
    rig.overlay.press({450, 450}, {});
    // While a drag is open, cursorFor gives no cursor.
    EXPECT_FALSE(rig.overlay.cursorFor({120, 120}, {})); // unchanged while dragging
    rig.overlay.release();
    // A zoom layer has no rotate handle.
    rig.model.scene.layers[0].kind = LayerKind::zoom;
    // After the change to a zoom layer, the old knob point gives no rotate cursor.
    EXPECT_NE(rig.overlay.cursorFor(rotateHandleViewPoint(rig.overlay.fit(), *placed, std::nullopt), {}),
              CanvasCursor::closedHand);
}

// At a zoom where a small layer's handles reach over all of it, a press in its body moves it; each
// handle is still taken on its drawn square, and outside the frame within the hit radius.
TEST(InteractionOverlay, ASmallLayerMovesByItsBodyAndResizesFromEveryHandle)
{
    // The 30-point dot sits at 520…550 × 300…330 in the scene, 15 view points wide at scale 0.5.
    const SceneFit half{0, 0, 0.5}; // the dot is 15 view points wide
    auto setUp = [&](Rig& rig) {
        const Layer dot = rig.model.add(rect("Dot", 520, 300, 30, 30));
        rig.model.selection = {dot.id};
        rig.overlay.setFit(half);
        return dot.id;
    };
    {
        Rig rig;
        const Uuid id = setUp(rig);
        const Point middle = half.map(Point{535, 315});
        EXPECT_EQ(rig.overlay.cursorFor(middle, {}), CanvasCursor::openHand);
        rig.drag(middle, {middle.x + 100, middle.y});
        // 100 view points at scale 0.5 is 200 scene points: 520 → 720, with the size kept.
        EXPECT_EQ(rig.layer(id).transform.x, 720);
        EXPECT_EQ(rig.layer(id).size, (Size{30, 30}));
        ASSERT_EQ(rig.model.steps.size(), 1u);
        EXPECT_EQ(rig.model.steps[0].name, "Move");
    }
    for (Handle handle : kAllHandles) {
        Rig rig;
        setUp(rig);
        const Point unit = handleUnit(handle);
        // handleUnit gives the handle's place as a fraction of the frame, 0, 0.5 or 1 on each
        // axis.
        const Point at = half.map(Point{520 + 30 * unit.x, 300 + 30 * unit.y});
        std::vector<Point> presses{at};
        if (unit.x != 0.5 && unit.y != 0.5) // a corner: also outside, beyond its drawn square
            presses.push_back({at.x + 7 * (2 * unit.x - 1), at.y + 7 * (2 * unit.y - 1)});
        for (const Point p : presses) {
            EXPECT_EQ(rig.overlay.cursorFor(p, {}), cursorForHandle(handle));
            rig.overlay.press(p, {});
            EXPECT_EQ(rig.overlay.state().mode, (DragMode{DragKind::resize, handle}));
            rig.overlay.cancel();
        }
    }
}

// A drag of an animated layer away from its keys starts from where the canvas shows it, not from
// the stored base values the keys override.
TEST(InteractionOverlay, DragsOfAnAnimatedLayerStartFromItsShownValues)
{
    auto animated = [] {
        Layer layer = rect("Cursor", 900, 540, 48, 48);
        layer.keyframes = {Keyframe(AnimatableProperty::x, 0, KeyValue::number(100), Easing::linear()),
                           Keyframe(AnimatableProperty::x, 2, KeyValue::number(500), Easing::linear()),
                           Keyframe(AnimatableProperty::y, 0, KeyValue::number(200), Easing::linear()),
                           Keyframe(AnimatableProperty::rotation, 0, KeyValue::number(40))};
        return layer;
    };
    // Gives the value of the last matching key, or none.
    auto keyAt = [](const Layer& layer, AnimatableProperty property, double time) {
        std::optional<double> value;
        for (const Keyframe& k : layer.keyframes)
            if (k.property == property && k.time == time)
                value = *k.value.asNumber();
        return value;
    };
    struct Case {
        const char* what;
        // The 48-point square shown at (300, 200) has its centre at (324, 224) and its east handle
        // at (348, 224).
        Point from, to; // scene points of the layer as shown at 1 s: x 300, y 200, turned 40°
        double x, y, width;
    };
    const Case cases[] = {
        {"move", {324, 224}, {334, 234}, 310, 210, 48},
        {"resize from the east handle", {348, 224}, {358, 224}, 300, 200, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        Layer layer = animated();
        // The rotation key is last in the list.
        layer.keyframes.pop_back(); // unturned
        const Layer l = rig.model.add(layer);
        rig.model.selection = {l.id};
        rig.model.time = 1;
        rig.drag(c.from, c.to);
        const Layer& now = rig.layer(l.id);
        EXPECT_EQ(keyAt(now, AnimatableProperty::x, 1), c.x);
        EXPECT_EQ(keyAt(now, AnimatableProperty::y, 1), c.y);
        EXPECT_EQ(now.size.width, c.width);
        // The later key at 2 s is left at 500.
        EXPECT_EQ(keyAt(now, AnimatableProperty::x, 2), 500);
    }
    // A rotation starts from the keyed angle: a knob dragged back where it was gives that angle.
    Rig rig;
    const Layer l = rig.model.add(animated());
    rig.model.selection = {l.id};
    rig.model.time = 1;
    const auto placed = rig.overlay.handleLayer();
    ASSERT_TRUE(placed);
    const Point knob = rotateHandleViewPoint(rig.overlay.fit(), *placed, std::nullopt);
    rig.overlay.press(knob, {});
    ASSERT_EQ(rig.overlay.state().mode, DragMode{DragKind::rotate});
    // Moving the knob away and back must end at the keyed 40°, not at the stored base angle.
    rig.overlay.move({knob.x + 30, knob.y}, {});
    rig.overlay.move(knob, {});
    rig.overlay.release();
    EXPECT_NEAR(rig.layer(l.id).transform.rotation, 40, 1e-9);
}
