/*
 * Tests of point handles on line layers: which shapes expose draggable points, where they sit in
 * view and local space, and how dragging an arc end or a freeform point rewrites the layer's
 * frame, rotation and points. A Rig pairs the fake model with an overlay at scale 1 and reads the
 * handles through linePointHandles for the model's current scene and selection. Drags go through
 * press, move and release or cancel, and the tests check the recorded undo steps alongside the
 * geometry.
 */
#include "FakeCanvasModel.h"

#include "canvas/InteractionOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::canvas;
using knt::test::FakeCanvasModel;
using knt::test::group;

namespace {

// No linePoints are set here; freeform tests add their own.
Layer line(LineShape shape, double x, double y, double w, double h)
{
    Layer l;
    l.kind = LayerKind::line;
    l.name = "Line";
    l.lineShape = shape;
    l.transform.x = x;
    l.transform.y = y;
    l.size = {w, h};
    return l;
}

struct Rig {
    FakeCanvasModel model;
    InteractionOverlay overlay{model};
    Rig() { overlay.setFit(SceneFit{0, 0, 1}); }
    // Recomputed on each call from the scene at time 0, so it sees any edit made to the model
    // since the last call.
    std::optional<LinePointHandles> handles()
    {
        const LayerResolver resolve = pureResolver();
        return linePointHandles(model.scene, model.selection, SceneAt{model.scene, 0, resolve}, overlay.fit());
    }
};

} // namespace

TEST(LinePoints, HandlesOnlyForPointLines)
{
    Rig rig;
    Layer free = line(LineShape::freeform, 100, 100, 200, 100);
    free.linePoints = {{0, 0}, {100, 50}, {200, 100}};
    rig.model.add(free);
    rig.model.selection = {free.id};
    ASSERT_TRUE(rig.handles());
    EXPECT_EQ(rig.handles()->view.size(), 3u);
    // The local point (100, 50) plus the frame's origin (100, 100) at scale 1.
    EXPECT_EQ(rig.handles()->view[1], (Point{200, 150}));
    rig.model.scene.layers[0].lineShape = LineShape::square;
    // A square line shape exposes no point handles.
    EXPECT_FALSE(rig.handles());
    Layer arc = line(LineShape::arc, 0, 0, 100, 40);
    arc.lineArcReversed = true;
    rig.model.scene.layers = {arc};
    rig.model.selection = {arc.id};
    // The frame is 40 high, so both ends sit at y 20; reversed, the first handle is the right end.
    EXPECT_EQ(rig.handles()->local.front(), (Point{100, 20})); // "Start" at the right end
}

TEST(LinePoints, ArcEndTurnsAndStretchesOtherEndStays)
{
    Rig rig;
    const Layer arc = rig.model.add(line(LineShape::arc, 100, 100, 100, 40));
    rig.model.selection = {arc.id};
    // Left end (100, 120), right end (200, 120): drag the right end to (200, 220).
    rig.overlay.press({200, 120}, {});
    // A press on an arc end starts a line-point drag rather than a body move.
    ASSERT_EQ(rig.overlay.state().mode, DragMode{DragKind::linePoint});
    rig.overlay.move({200, 220}, {});
    rig.overlay.release();
    const Layer& l = rig.model.scene.layers[0];
    // The new end is (100, 100) from the fixed left end, so the width becomes √2 × 100 and the
    // line turns 45°.
    EXPECT_NEAR(l.size.width, std::sqrt(2.0) * 100, 1e-9);
    EXPECT_NEAR(l.transform.rotation, 45, 1e-9);
    const Point leftEnd = l.transform.affine(l.size).map({0, 20});
    // Mapping local (0, 20) through the new transform still lands on the left end's scene point
    // (100, 120).
    EXPECT_NEAR(leftEnd.x, 100, 1e-9);
    EXPECT_NEAR(leftEnd.y, 120, 1e-9);
    ASSERT_EQ(rig.model.steps.size(), 1u);
    EXPECT_EQ(rig.model.steps[0].name, "Move Line Point");

    // Onto the other end: width 2, not 0. A press released before 1 point: nothing.
    rig.model.steps.clear();
    const Point rightEnd = l.transform.affine(l.size).map({l.size.width, 20});
    rig.overlay.press(rightEnd, {});
    rig.overlay.move({rightEnd.x + 0.5, rightEnd.y}, {});
    rig.overlay.release();
    EXPECT_TRUE(rig.model.steps.empty());
    rig.overlay.press(rightEnd, {});
    rig.overlay.move({100, 120}, {});
    rig.overlay.release();
    // The drag put the ends on the same point, and the width stops at 2.
    EXPECT_EQ(rig.model.scene.layers[0].size.width, 2);
}

TEST(LinePoints, FreeformPointWithShiftSnapsAndFrameRefits)
{
    Rig rig;
    Layer free = line(LineShape::freeform, 100, 100, 200, 100);
    free.strokeWidth = 0;
    free.linePoints = {{0, 0}, {100, 50}, {200, 100}};
    const Layer l = rig.model.add(free);
    rig.model.selection = {l.id};
    rig.overlay.press({200, 150}, {});
    // The first point is at scene (100, 100); Shift pulls the dragged point onto the 45° ray from
    // it.
    rig.overlay.move({200 + 37, 150 + 41}, Modifiers{true, false, false}); // near the 45° ray from the first point
    rig.overlay.release();
    const Layer& after = rig.model.scene.layers[0];
    const Affine m = after.transform.affine(after.size);
    const Point first = m.map(after.linePoints[0]);
    const Point mid = m.map(after.linePoints[1]);
    EXPECT_NEAR(first.x, 100, 1e-6); // the other points keep their scene positions
    EXPECT_NEAR(first.y, 100, 1e-6);
    EXPECT_NEAR(mid.x - first.x, mid.y - first.y, 1e-6); // on the 45° ray
    // The frame refit and the point move make up one step.
    EXPECT_EQ(rig.model.steps.size(), 1u);
}

TEST(LinePoints, EscapeMidDragRestoresWithoutAStep)
{
    Rig rig;
    const Layer arc = rig.model.add(line(LineShape::arc, 100, 100, 100, 40));
    rig.model.selection = {arc.id};
    const TweenScene before = rig.model.scene;
    rig.overlay.press({200, 120}, {});
    rig.overlay.move({260, 200}, {});
    // The scene changes live during the drag.
    EXPECT_NE(rig.model.scene.layers, before.layers);
    rig.overlay.cancel();
    EXPECT_EQ(rig.model.scene.layers, before.layers);
    // Cancel restores the layers as pressed and records no step.
    EXPECT_TRUE(rig.model.steps.empty());
}
