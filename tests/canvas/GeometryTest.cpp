/*
 * Unit tests for the free canvas geometry functions: hit testing of lines and boxes under a
 * transform, handle and rotate-handle positions in view space, the manual crop sub-rectangle,
 * nested placement, union bounds of a selection and snap-target collection. Layers come from the
 * fake model's rect and group helpers or the local straight-line builder, and each result is
 * checked against hand-worked numbers. The nested placement test maps the same four corners
 * through placedLayer's transform and through the node that evaluateScene hands the painter, so
 * the two paths are pinned to agree.
 */
#include "FakeCanvasModel.h"

#include "canvas/CanvasGeometry.h"
#include "render/eval/SceneEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt;
using namespace knt::canvas;
using knt::test::group;
using knt::test::rect;

namespace {

// A horizontal path through y 20 across a 200×40 frame, so a point straight above or below the
// middle is exactly its vertical offset from 20 away from the path.
Layer straightLine(double strokeWidth)
{
    Layer line;
    line.kind = LayerKind::line;
    line.lineShape = LineShape::freeform;
    line.size = {200, 40};
    line.linePoints = {{0, 20}, {200, 20}};
    line.strokeWidth = strokeWidth;
    return line;
}

// Plain Euclidean distance, used to measure how far the rotate handle sits from the top-middle
// handle.
double dist(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

TEST(CanvasGeometry, LineToleranceGrowsWithStrokeAndScale)
{
    Layer line = straightLine(4); // tolerance 14 + 3 = 17
    // 37 hits and 37.01 misses, which pins the edge of the tolerance to within 0.01 of 17.
    EXPECT_TRUE(pointIsInside({100, 20 + 17}, line));
    EXPECT_FALSE(pointIsInside({100, 20 + 17.01}, line));
    // Scale 2 about the centre: 34 scene units from the path.
    line.transform.scaleX = 2;
    line.transform.scaleY = 2;
    EXPECT_TRUE(pointIsInside({100, 20 + 33.9}, line));
    EXPECT_FALSE(pointIsInside({100, 20 + 34.1}, line));
    // A single point: the box counts.
    Layer single = straightLine(1);
    single.linePoints = {{5, 5}};
    // (190, 38) is 185 across and 33 down from the lone point, far outside any stroke tolerance,
    // so it can only hit through the 200×40 frame.
    EXPECT_TRUE(pointIsInside({190, 38}, single));
}

TEST(CanvasGeometry, BoxHitsFollowRotationAndScale)
{
    // A 200×100 box centred on (200, 150); a 45° turn about that centre swings its corners away,
    // so (102, 102) falls outside while the centre stays inside.
    Layer r = rect("R", 100, 100, 200, 100);
    r.transform.rotation = 45;
    // Inside the axis-aligned bounds, outside the turned box.
    EXPECT_FALSE(pointIsInside({102, 102}, r));
    EXPECT_TRUE(pointIsInside({200, 150}, r));
    // A zero horizontal scale collapses the box, so even its centre no longer counts as inside.
    r.transform.scaleX = 0;
    EXPECT_FALSE(pointIsInside({200, 150}, r));
    // One point gives no segment to measure against, so the distance is the largest double rather
    // than a distance to the lone point.
    EXPECT_EQ(distanceFromPolyline({0, 0}, {{1, 1}}), std::numeric_limits<double>::max());
    // The repeated (0, 0) makes a zero-length segment; the answer is still 5, the distance from
    // (0, 5) down to the segment along y 0.
    EXPECT_DOUBLE_EQ(distanceFromPolyline({0, 5}, {{0, 0}, {0, 0}, {10, 0}}), 5);
}

TEST(CanvasGeometry, HandlesAndRotateHandleOnATurnedLayer)
{
    Layer r = rect("R", 100, 100, 100, 50);
    // The centre is (150, 125); the top-middle handle, 25 above it, turns to 25 right of it at
    // scene (175, 125).
    r.transform.rotation = 90;
    for (double scale : {0.25, 4.0}) {
        SCOPED_TRACE(scale);
        // View = origin + scene × scale; at scale 0.25 the handle lands at (10 + 175 × 0.25, 20 +
        // 125 × 0.25) = (53.75, 51.25).
        const SceneFit fit{10, 20, scale};
        // The centre stays; the top-middle handle turns to the right of it.
        const Point n = handleViewPoint(fit, Handle::n, r, std::nullopt);
        EXPECT_NEAR(n.x, fit.originX + (150 + 25) * scale, 1e-9);
        EXPECT_NEAR(n.y, fit.originY + 125 * scale, 1e-9);
        const Point rot = rotateHandleViewPoint(fit, r, std::nullopt);
        // Both scales give the same gap, so the rotate handle's offset is held in view points
        // rather than scaled with the scene.
        EXPECT_NEAR(dist(rot, n), kRotateHandleOffset, 1e-9);
        EXPECT_NEAR(rot.y, n.y, 1e-9);
        EXPECT_GT(rot.x, n.x);
    }
    // Zero size with scale 1: the probe one unit up still gives the direction.
    Layer dot = rect("D", 10, 10, 0, 0);
    const SceneFit unit{0, 0, 1};
    EXPECT_NEAR(
        dist(rotateHandleViewPoint(unit, dot, std::nullopt), handleViewPoint(unit, Handle::n, dot, std::nullopt)),
        kRotateHandleOffset, 1e-9);
}

TEST(CanvasGeometry, CropSubRect)
{
    Layer image = rect("I", 0, 0, 200, 100);
    image.kind = LayerKind::image;
    image.cropMode = CropMode::manual;
    // As fractions of 200×100: x −0.5 and width 2 are expected to clamp to the full 0…200 span,
    // while y 0.25 and height 0.5 give 25 and 50.
    image.cropRect = {-0.5, 0.25, 2, 0.5};
    const auto sub = mediaCropSubRect(image);
    ASSERT_TRUE(sub);
    EXPECT_EQ(*sub, (Rect{0, 25, 200, 50}));
    image.cropRect = {1.2, 0, 0.5, 1}; // left edge clamped to the right end: 1 point wide
    EXPECT_EQ(mediaCropSubRect(image)->width, 1);
    image.cropMode = CropMode::none;
    // With no crop mode there is no sub-rectangle, even though cropRect is still set.
    EXPECT_FALSE(mediaCropSubRect(image));
    Layer shape = rect("S", 0, 0, 10, 10);
    shape.cropMode = CropMode::manual;
    // Only media layers crop: a plain shape gets nothing even in manual mode.
    EXPECT_FALSE(mediaCropSubRect(shape));
}

TEST(CanvasGeometry, NestedLayerIsPlacedWhereThePainterDrawsIt)
{
    TweenScene scene;
    Layer child = rect("Child", 0, 0, 100, 50);
    Layer other = rect("Other", 200, 100, 100, 50);
    Layer g = group("G", 200, 100, {child, other});
    g.transform.scaleX = 2;
    g.transform.scaleY = 2;
    g.transform.rotation = 30;
    scene.layers.push_back(g);
    const LayerResolver resolve = pureResolver();
    const SceneAt at{scene, 0, resolve};
    // placedLayer folds the group's position, scale 2 and 30° turn into the child's own transform.
    const auto placed = placedLayer(at, child.id);
    ASSERT_TRUE(placed);
    // The painter's node for the child.
    const DrawList list = evaluateScene(scene, 0, {}, resolve);
    // Node 0 is the group and its child 0 is the child, because the group holds the child first.
    const Layer& drawn = list.nodes.at(0).children.at(0).layer;
    const Affine a = placed->transform.affine(placed->size);
    const Affine b = drawn.transform.affine(drawn.size);
    // Every corner of the child's frame must map to the same scene point through both affines, to
    // within 1e-9.
    for (Point corner : {Point{0, 0}, Point{100, 0}, Point{100, 50}, Point{0, 50}}) {
        EXPECT_NEAR(a.map(corner).x, b.map(corner).x, 1e-9);
        EXPECT_NEAR(a.map(corner).y, b.map(corner).y, 1e-9);
    }
    // Not merely offset by the group's position.
    EXPECT_GT(std::abs(placed->transform.scaleX - 1), 0.5);
    // ancestorOffset only adds up positions, so it gives the group's (200, 100) despite its scale
    // and turn; an unknown id gives the origin.
    EXPECT_EQ(ancestorOffset(at, child.id), (Point{200, 100}));
    EXPECT_EQ(ancestorOffset(at, Uuid::random()), (Point{0, 0}));
    // A hit on the painted child, front-most first.
    const Point paintedCentre = a.map({50, 25});
    // The centre of the painted child, not of its unplaced frame, is what hits it.
    EXPECT_EQ(topmostChildHit(at, scene.layers[0], paintedCentre), child.id);
}

TEST(CanvasGeometry, UnionBoxPlacesScaledLayersByTheirAffine)
{
    TweenScene scene;
    Layer r = rect("R", 100, 100, 100, 50);
    r.transform.scaleX = 2; // about the centre: 50…250
    scene.layers.push_back(r);
    Layer hidden = rect("H", 0, 0, 10, 10);
    hidden.isHidden = true;
    scene.layers.push_back(hidden);
    const LayerResolver resolve = pureResolver();
    const SceneAt at{scene, 0, resolve};
    // The hidden layer is dropped from the union, so the box is r's alone: x 50, width 200.
    const auto box = unionAABBOfSelected(at, OrderedSet<Uuid>{r.id, hidden.id});
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->x, 50, 1e-9);
    EXPECT_NEAR(box->width, 200, 1e-9);
    // A selection of hidden layers only yields no box at all.
    EXPECT_FALSE(unionAABBOfSelected(at, OrderedSet<Uuid>{hidden.id}));
}

TEST(CanvasGeometry, SnapTargets)
{
    TweenScene scene;
    const LayerResolver resolve = pureResolver();
    {
        // With an empty scene and nothing dragged, each axis has three targets, the scene's start,
        // centre and end, labelled "Scene · …".
        const SnapTargets t = collectSnapTargets(SceneAt{scene, 0, resolve}, std::nullopt);
        ASSERT_EQ(t.x.size(), 3u);
        EXPECT_EQ(t.x[1], (SnapTarget{960, false, "Scene · center"}));
        EXPECT_EQ(t.y[2], (SnapTarget{1080, false, "Scene · bottom"}));
    }
    Layer dragged = rect("Dragged", 0, 0, 10, 10);
    Layer almost = rect("Almost", 100, 0, 10, 10);
    // A 0.0005° turn is still treated as unturned and contributes targets, while the −0.001° turn
    // below is left out.
    almost.transform.rotation = 0.0005;
    Layer turned = rect("Turned", 0, 0, 10, 10);
    turned.transform.rotation = -0.001;
    Layer hidden = rect("Hidden", 0, 0, 10, 10);
    hidden.isHidden = true;
    Layer locked = rect("", 40, 60, 20, 30);
    locked.isLocked = true;
    // x 40 to 60 and y 60 to 90 are used, ignoring the ×2 scale; locked layers still give targets.
    locked.transform.scaleX = 2; // the unscaled box counts
    Layer emptyGroup = group("Empty", 0, 0, {});
    scene.layers = {dragged, almost, turned, hidden, locked, emptyGroup};
    const SnapTargets t = collectSnapTargets(SceneAt{scene, 0, resolve}, dragged.id);
    // 3 scene targets plus 3 for Almost and 3 for the locked layer; the dragged layer, Turned,
    // Hidden and the empty group add none.
    ASSERT_EQ(t.x.size(), 9u);
    EXPECT_EQ(t.x[3].label, "Almost · left");
    // The label is the layer name followed by " · left", so an empty name leaves just " · left";
    // true marks a target taken from a layer.
    EXPECT_EQ(t.x[6], (SnapTarget{40, true, " · left"}));
    EXPECT_EQ(t.x[8].value, 60);
    // After the 3 scene and 3 Almost y targets, index 6 is the locked top 60 and index 7 its
    // middle 60 + 30 / 2 = 75.
    EXPECT_EQ(t.y[7], (SnapTarget{75, true, " · middle"}));
}
