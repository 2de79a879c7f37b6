/*
 * Exercises evaluateScene, which turns a TweenScene at a given time into a DrawList of nested
 * DrawNodes. Each node holds a resolved layer, a composition kind and extras: glow, radiate rings,
 * editor badges and picture-in-picture viewports. Tests build scenes from fixture layers, evaluate
 * them, and find nodes by layer id to check several things: composed group placement, visibility
 * filtering, the order of keyframes, span effects, pulses and group placement, ring geometry, and
 * the picture-in-picture helpers. The later tests also evaluate through a resolver callback, a
 * cache, several threads and shared stored layers. Each of those results is compared against a
 * plain serial evaluation.
 */
#include "EvalFixtures.h"

#include "model/Interpolation.h"
#include "render/eval/PipViewport.h"
#include "render/eval/Radiate.h"
#include "render/eval/SceneEvaluator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

using namespace knt;
using namespace knt::evaltest;

namespace {

// Depth-first in list order, checking a node before its children, so with repeated ids the first
// match wins. Viewport content is not searched. Returns nullptr when no node has the id.
const DrawNode* findNode(const std::vector<DrawNode>& nodes, const Uuid& id)
{
    for (const DrawNode& n : nodes) {
        if (n.layer->id == id)
            return &n;
        if (const DrawNode* inner = findNode(n.children, id))
            return inner;
    }
    return nullptr;
}

// Ids of the given nodes only, in order; children are left out, so nesting is checked level by
// level.
std::vector<Uuid> ids(const std::vector<DrawNode>& nodes)
{
    std::vector<Uuid> out;
    for (const DrawNode& n : nodes)
        out.push_back(n.layer->id);
    return out;
}

TEST(SceneEvaluation, NestedGroupChildGetsTheComposedPlacement)
{
    Layer child = box(1, 2, 10, 10);
    Layer inner = group(10, 20, {child});
    Layer outer = group(100, 50, {inner});
    outer.opacity = 0.5;
    TweenScene scene = sceneWith({outer});
    scene.background = {0.1, 0.2, 0.3, 1};

    const DrawList list = evaluateScene(scene, 0, {});
    EXPECT_EQ(list.width, 800);
    EXPECT_EQ(list.height, 600);
    EXPECT_EQ(list.background, scene.background);
    ASSERT_EQ(list.nodes.size(), 1u);
    EXPECT_EQ(list.nodes[0].composition, Composition::Group);
    EXPECT_EQ(list.nodes[0].layer->opacity, 0.5);
    ASSERT_EQ(list.nodes[0].children.size(), 1u);
    EXPECT_EQ(list.nodes[0].children[0].composition, Composition::Group);
    const DrawNode* c = findNode(list.nodes, child.id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->composition, Composition::Plain);
    // Offsets add through both groups: 111 = 100 + 10 + 1 and 72 = 50 + 20 + 2.
    EXPECT_DOUBLE_EQ(c->layer->transform.x, 111);
    EXPECT_DOUBLE_EQ(c->layer->transform.y, 72);
    EXPECT_EQ(c->layer->opacity, 1); // a child keeps its own opacity; the group's applies once
}

TEST(SceneEvaluation, ScaledGroupPivotsAboutItsLaidOutContent)
{
    Layer a = box(0, 0, 50, 50);
    Layer b = box(50, 0, 50, 50);
    Layer g = group(0, 0, {a, b});
    g.transform.scaleX = 2;
    const DrawList list = evaluateScene(sceneWith({g}), 0, {});
    // Pivot (50, 25): a's anchor point (25, 25) goes to (0, 25), b's (75, 25) to (100, 25).
    EXPECT_DOUBLE_EQ(findNode(list.nodes, a.id)->layer->transform.x, -25);
    // Each x is the new anchor point minus half the 50 width: 0 − 25 for a and 100 − 25 for b. The
    // group's scale 2 reaches the child unchanged as its own scaleX.
    EXPECT_DOUBLE_EQ(findNode(list.nodes, b.id)->layer->transform.x, 75);
    EXPECT_DOUBLE_EQ(findNode(list.nodes, a.id)->layer->transform.scaleX, 2);

    // Scale 1.0005 counts as unscaled: the inherited pivot (0, 0) is kept, the scale still passes on.
    g.transform.scaleX = 1.0005;
    const DrawList nearly = evaluateScene(sceneWith({g}), 0, {});
    // With the pivot at (0, 0), a's anchor point 25 goes to 25 × 1.0005 = 25.0125, so x = 25.0125
    // − 25 = 0.0125.
    EXPECT_NEAR(findNode(nearly.nodes, a.id)->layer->transform.x, 0.0125, 1e-9);
    EXPECT_DOUBLE_EQ(findNode(nearly.nodes, a.id)->layer->transform.scaleX, 1.0005);
}

TEST(SceneEvaluation, LaidOutChildrenAreDrawnWhereTheLayoutPutsThem)
{
    Layer a = box(5, 5, 100, 40);
    Layer b = box(0, 0, 50, 60);
    Layer g = group(10, 10, {a, b});
    g.groupLayout = GroupLayout::horizontal;
    g.groupGap = 10;
    g.groupAlignment = GroupAlignment::center;
    const DrawList list = evaluateScene(sceneWith({g}), 0, {});
    // The numbers agree with a row starting at a's stored position (5, 5). b lands at 10 + 5 + 100
    // + gap 10 = 125. a is 20 shorter than b, so centring moves it 10 lower: 10 + 5 + 10 = 25.
    EXPECT_DOUBLE_EQ(findNode(list.nodes, b.id)->layer->transform.x, 10 + 115);
    EXPECT_DOUBLE_EQ(findNode(list.nodes, a.id)->layer->transform.y, 10 + 15);
}

TEST(SceneEvaluation, HiddenAndOutOfSpanLayersAreAbsent)
{
    Layer visible = box(0, 0, 10, 10);
    Layer hiddenLayer = box(0, 0, 10, 10);
    hiddenLayer.isHidden = true;
    Layer late = box(0, 0, 10, 10);
    late.spans = {span(2, 3)};
    Layer visibleChild = box(0, 0, 10, 10);
    Layer hiddenGroup = group(0, 0, {visibleChild});
    hiddenGroup.isHidden = true;
    Layer lateChild = box(0, 0, 10, 10);
    lateChild.spans = {span(2, 3)};
    Layer sibling = box(0, 0, 10, 10);
    Layer g = group(0, 0, {lateChild, sibling});
    Layer video = box(0, 0, 10, 10, LayerKind::video); // clip 0…0: never visible

    // At t = 1, the layers with span 2…3 are outside it, the hidden ones drop out, and the
    // zero-length video clip is never shown.
    const DrawList list = evaluateScene(sceneWith({visible, hiddenLayer, late, hiddenGroup, g, video}), 1, {});
    // A hidden group removes its visible child with it, while a group that merely loses an
    // out-of-span child stays.
    EXPECT_EQ(ids(list.nodes), (std::vector<Uuid>{visible.id, g.id}));
    EXPECT_EQ(ids(list.nodes[1].children), (std::vector<Uuid>{sibling.id}));
    EXPECT_EQ(findNode(list.nodes, visibleChild.id), nullptr);

    // At the span's end the layer is still there.
    EXPECT_NE(findNode(evaluateScene(sceneWith({late}), 3, {}).nodes, late.id), nullptr);
}

TEST(SceneEvaluation, EvaluationOrderKeyframesEffectsPulseThenGroup)
{
    Layer l = box(0, 0, 100, 100);
    l.keyframes = {numberKey(AnimatableProperty::opacity, 0, 0.5), numberKey(AnimatableProperty::x, 0, 10)};
    l.spans = {span(0, 4, {SpanEffect(SpanEffectKind::fadeIn, 2)})};
    l.pulses = {Pulse(0.8)};
    Layer g = group(200, 0, {l});
    const DrawList list = evaluateScene(sceneWith({g}), 1, {});
    const DrawNode* n = findNode(list.nodes, l.id);
    ASSERT_NE(n, nullptr);
    // The keyed opacity 0.5 is applied first, and the fade-in, one second into its two, then
    // multiplies it by 0.75.
    EXPECT_NEAR(n->layer->opacity, 0.5 * 0.75, 1e-12);
    EXPECT_NEAR(n->layer->transform.scaleX, 0.78, 1e-12); // 0.2 s after the pulse
    // The keyed x of 10 is applied before the group's offset of 200 is added.
    EXPECT_DOUBLE_EQ(n->layer->transform.x, 210);
    EXPECT_NEAR(n->glow, 1.4 * std::sin(0.2 * 3.141592653589793), 1e-12);
    EXPECT_EQ(n->glowColor, l.fill);
    // Pulse(0.8) with default effects scales and glows, but it raises no rings.
    EXPECT_FALSE(n->rings.has_value());
}

TEST(SceneEvaluation, CursorInAGroupTakesTheHoverOverrideAtItsScenePosition)
{
    Layer cursor = box(0, 0, 20, 30, LayerKind::cursor);
    Layer target = box(100, 50, 10, 10);
    target.cursorHoverOverride = CursorVariant::pointer;
    const DrawList list = evaluateScene(sceneWith({target, group(100, 50, {cursor})}), 0, {});
    // Stored at (0, 0), the cursor only overlaps the target at (100, 50) once the group's offset
    // is added. Hover is therefore judged at scene positions.
    EXPECT_EQ(findNode(list.nodes, cursor.id)->layer->cursorVariant, CursorVariant::pointer);
}

TEST(SceneEvaluation, RadiateRingsFollowTheLaterPulse)
{
    Layer l = box(100, 100, 40, 60, LayerKind::cursor);
    l.fill = {1, 0, 0, 1};
    l.pulses = {Pulse(1.0, {PulseEffect::radiate}), Pulse(1.5, {PulseEffect::radiate})};
    const DrawList list = evaluateScene(sceneWith({l}), 1.6, {});
    ASSERT_TRUE(list.nodes[0].rings.has_value());
    const RadiateRingsDraw& rings = *list.nodes[0].rings;
    // Only the later pulse counts: 1.6 − 1.5 gives progress 0.1.
    EXPECT_NEAR(rings.progress, 0.1, 1e-12);
    EXPECT_NEAR(rings.center.x, 108.8, 1e-9);
    EXPECT_NEAR(rings.center.y, 103.6, 1e-9);
    EXPECT_EQ(rings.color, l.fill);
    // These pulses carry only the radiate effect, so no glow is added.
    EXPECT_EQ(list.nodes[0].glow, 0);

    // At 2.51 the later pulse is 1.01 s old, beyond the one-second window, so no rings remain.
    EXPECT_FALSE(evaluateScene(sceneWith({l}), 2.51, {}).nodes[0].rings.has_value());
}

TEST(SceneEvaluation, GroupRadiatesFromItsVisualBoundsPlusTheGroupOffset)
{
    Layer inner = group(10, 10, {box(0, 0, 100, 50)});
    inner.pulses = {Pulse(0, {PulseEffect::radiate})};
    Layer outer = group(200, 100, {inner});
    const DrawList list = evaluateScene(sceneWith({outer}), 0.5, {});
    const DrawNode* n = findNode(list.nodes, inner.id);
    ASSERT_TRUE(n && n->rings);
    // The rings centre on the content's visual bounds, (50, 25) for the 100 × 50 box, plus the
    // inner offset 10 and the outer offset.
    EXPECT_NEAR(n->rings->center.x, 200 + 10 + 50, 1e-9);
    EXPECT_NEAR(n->rings->center.y, 100 + 10 + 25, 1e-9);
    EXPECT_EQ(n->rings->color, inner.children[0].fill); // from the stored group's children
}

// One row of the ring table: the input progress, ring index and scale, whether a ring is drawn,
// and its expected radius, line width and opacity.
struct RingCase {
    double progress;
    int index;
    double scale;
    bool drawn;
    double radius;
    double lineWidth;
    double opacity;
};

class Rings : public testing::TestWithParam<RingCase> { };

TEST_P(Rings, GrowThinAndFade)
{
    const RingCase& c = GetParam();
    // An empty result means the ring is not drawn at this progress.
    const auto ring = radiateRing(c.progress, c.index, c.scale);
    ASSERT_EQ(ring.has_value(), c.drawn);
    if (!ring)
        return;
    EXPECT_NEAR(ring->radius, c.radius, 1e-9);
    EXPECT_NEAR(ring->lineWidth, c.lineWidth, 1e-9);
    EXPECT_NEAR(ring->opacity, c.opacity, 1e-9);
}

// The rows fit a local progress q = progress − 0.18 × index. From q they fit radius 220 · q ·
// scale, line width 3(1 − 0.6q) · scale floored at 1, and opacity 0.7(1 − q). No ring is drawn
// while q ≤ 0. For example, index 1 at progress 0.5 gives q = 0.32, radius 70.4 and opacity 0.476.
INSTANTIATE_TEST_SUITE_P(Table, Rings,
                         testing::Values(RingCase{0, 0, 1, false, 0, 0, 0}, RingCase{0.1, 0, 1, true, 22, 2.82, 0.63},
                                         RingCase{0.1, 1, 1, false, 0, 0, 0}, RingCase{0.5, 0, 1, true, 110, 2.1, 0.35},
                                         RingCase{0.5, 1, 1, true, 70.4, 3 * (1 - 0.6 * 0.32), 0.7 * 0.68},
                                         RingCase{0.5, 2, 1, true, 30.8, 3 * (1 - 0.6 * 0.14), 0.7 * 0.86},
                                         RingCase{1, 0, 1, true, 220, 1.2, 0},
                                         RingCase{1, 1, 1, true, 180.4, 3 * (1 - 0.6 * 0.82), 0.126},
                                         RingCase{0.5, 0, 0.25, true, 27.5, 1, 0.35})); // never thinner than 1

TEST(SceneEvaluation, RadiateProgressWindow)
{
    const std::vector<Pulse> pulses{Pulse(2.0, {PulseEffect::scale, PulseEffect::radiate})};
    // The window is [start, start + 1] inclusive at both ends. Inside it, the result is the
    // elapsed fraction; outside it, the result is empty.
    EXPECT_FALSE(activeRadiateProgress(pulses, 1.99));
    EXPECT_EQ(activeRadiateProgress(pulses, 2.0), 0.0);
    EXPECT_EQ(activeRadiateProgress(pulses, 3.0), 1.0);
    EXPECT_FALSE(activeRadiateProgress(pulses, 3.01));
    // The progress requires the radiate effect in the pulse's set.
    EXPECT_FALSE(activeRadiateProgress({Pulse(2.0, {})}, 2.5)); // empty effect set does not radiate
}

TEST(SceneEvaluation, EditorAidsOfGroupsOnlyWhenNotPlaying)
{
    // A fixed-size group inside a dynamic one, so the fixed frame and badges must land at the
    // composed position (110, 120).
    Layer fixed = group(10, 20, {box(0, 0, 50, 50)});
    fixed.groupSizeMode = GroupSizeMode::fixed;
    fixed.size = {300, 200};
    fixed.cursorHoverOverride = CursorVariant::pointer;
    // The first opacity key carries the extra argument the resolver tests call a hold. With it,
    // the node shows the wait badge.
    fixed.keyframes = {Keyframe(AnimatableProperty::opacity, 0, KeyValue::number(1), Easing::linear(), 1),
                       numberKey(AnimatableProperty::opacity, 2, 0.5)};
    Layer outer = group(100, 100, {fixed});

    const DrawList paused = evaluateScene(sceneWith({outer}), 0.5, {});
    const DrawNode* n = findNode(paused.nodes, fixed.id);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->fixedFrame, (Rect{110, 120, 300, 200}));
    EXPECT_EQ(n->badgeBounds, (Rect{110, 120, 300, 200}));
    EXPECT_EQ(n->hoverBadge, CursorVariant::pointer);
    EXPECT_TRUE(n->waitBadge);
    EXPECT_FALSE(paused.nodes[0].fixedFrame.has_value()); // the dynamic outer group has none
    EXPECT_FALSE(paused.nodes[0].badgeBounds.has_value());

    const DrawList playing = evaluateScene(sceneWith({outer}), 0.5, {.playing = true});
    n = findNode(playing.nodes, fixed.id);
    // While playing, all four editor aids are left off.
    EXPECT_FALSE(n->fixedFrame || n->badgeBounds || n->hoverBadge || n->waitBadge);

    // A dynamic group without visible content has no bounds, hence no badges.
    Layer empty = group(0, 0, {});
    empty.cursorHoverOverride = CursorVariant::grab;
    EXPECT_FALSE(evaluateScene(sceneWith({empty}), 0, {}).nodes[0].badgeBounds.has_value());
}

// Keeps each layer of the picture-in-picture scene beside the scene itself, so tests can use their
// ids and alter copies.
struct PipScene {
    Layer zoom;
    Layer rendition;
    Layer content;
    TweenScene scene;
};

// Content at (120, 60) lies inside the zoom's source rect (100, 50, 400, 300). The rendition at
// (500, 300, 200, 150) is the zoom's only child.
PipScene pipScene()
{
    PipScene s;
    s.content = box(120, 60, 50, 50);
    s.rendition = box(500, 300, 200, 150);
    s.rendition.pipRendition = true;
    s.rendition.cornerRadius = 12;
    s.zoom = box(100, 50, 400, 300, LayerKind::zoom);
    s.zoom.zoomType = ZoomType::pictureInPicture;
    s.zoom.children = {s.rendition};
    s.scene = sceneWith({s.content, s.zoom});
    s.scene.background = {0.9, 0.9, 0.9, 1};
    return s;
}

TEST(SceneEvaluation, PictureInPictureRenditionGetsAViewportWithoutZoomLayers)
{
    const PipScene s = pipScene();
    const DrawList list = evaluateScene(s.scene, 0, {});
    ASSERT_EQ(list.nodes.size(), 2u);
    const DrawNode& zoomNode = list.nodes[1];
    EXPECT_EQ(zoomNode.composition, Composition::PipZoom);
    ASSERT_EQ(zoomNode.children.size(), 1u);
    const DrawNode& rendition = zoomNode.children[0];
    EXPECT_EQ(rendition.composition, Composition::PipRendition);
    ASSERT_TRUE(rendition.viewport);
    const PipViewportDraw& v = *rendition.viewport;
    EXPECT_DOUBLE_EQ(v.scale, 0.5); // 200 / 400
    // The origin is the source's top-left scaled by 0.5 and negated: −100 × 0.5 and −50 × 0.5.
    EXPECT_DOUBLE_EQ(v.originX, -50);
    EXPECT_DOUBLE_EQ(v.originY, -25);
    EXPECT_EQ(v.size, (Size{200, 150}));
    EXPECT_EQ(v.cornerRadius, 12);
    EXPECT_EQ(v.background, s.scene.background);
    EXPECT_EQ(v.source, (Rect{100, 50, 400, 300}));
    // Zoom layers are left out of the viewport's content, so only the loose content layer appears.
    EXPECT_EQ(ids(v.content), (std::vector<Uuid>{s.content.id}));

    // The same layer outside the zoom layer is a plain layer.
    Layer loose = s.rendition;
    const DrawList plain = evaluateScene(sceneWith({loose}), 0, {});
    EXPECT_EQ(plain.nodes[0].composition, Composition::Plain);
    EXPECT_FALSE(plain.nodes[0].viewport);
}

TEST(SceneEvaluation, PipZoomChildrenStartFromTheIdentityContext)
{
    PipScene s = pipScene();
    Layer g = group(1000, 1000, {s.zoom}); // enclosing offset does not reach the zoom's children
    s.zoom.transform.scaleX = 3;
    const DrawList list = evaluateScene(sceneWith({g}), 0, {});
    const DrawNode* r = findNode(list.nodes, s.rendition.id);
    ASSERT_NE(r, nullptr);
    // The rendition keeps its stored (500, 300). Neither the enclosing offset of 1000 nor the
    // zoom's scale 3 reaches it.
    EXPECT_DOUBLE_EQ(r->layer->transform.x, 500);
    EXPECT_DOUBLE_EQ(r->layer->transform.y, 300);

    // A full-screen zoom layer is plain and its children are not drawn.
    Layer full = s.zoom;
    full.zoomType = ZoomType::fullScreen;
    const DrawList fullList = evaluateScene(sceneWith({full}), 0, {});
    EXPECT_EQ(fullList.nodes[0].composition, Composition::Plain);
    EXPECT_TRUE(fullList.nodes[0].children.empty());
}

TEST(SceneEvaluation, ViewportNeverNestsEvenWithDuplicatedIds)
{
    PipScene s = pipScene();
    Layer twin = s.rendition; // same id, outside the zoom layer: shows in the viewport content
    s.scene.layers.push_back(twin);
    const DrawList list = evaluateScene(s.scene, 0, {});
    const DrawNode& twinNode = list.nodes.back();
    // The twin shares the rendition's id, so it also becomes a rendition with a viewport.
    ASSERT_EQ(twinNode.composition, Composition::PipRendition);
    ASSERT_EQ(twinNode.viewport->content.size(), 2u);
    // Inside that viewport, the twin is drawn as a plain layer instead of opening another
    // viewport.
    EXPECT_EQ(twinNode.viewport->content[1].composition, Composition::Plain);
}

TEST(SceneEvaluation, PipHelpers)
{
    const PipScene s = pipScene();
    Layer nested = group(0, 0, {s.zoom});
    // The search reaches into groups to find the zoom, but the rendition must be the zoom's direct
    // child.
    EXPECT_EQ(findPIPParentZoom(s.rendition.id, {nested})->id, s.zoom.id);
    // Only direct children count.
    Layer inGroup = s.zoom;
    inGroup.children = {group(0, 0, {s.rendition})};
    EXPECT_EQ(findPIPParentZoom(s.rendition.id, {inGroup}), nullptr);
    // The first of two in depth-first order.
    Layer second = s.zoom;
    second.id = Uuid::random();
    // Both zooms hold the rendition, and the one listed first is returned.
    EXPECT_EQ(findPIPParentZoom(s.rendition.id, {second, s.zoom})->id, second.id);

    const std::vector<Layer> filtered = filteredLayers({s.content, group(0, 0, {s.zoom, s.content}), s.zoom});
    // Zoom layers are removed at every depth: the top-level zoom goes, and the group keeps only
    // its content child.
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[1].children.size(), 1u);

    // Tiny or undefined extents count as 1.
    Layer tiny = s.zoom;
    tiny.size = {0.2, 0.2};
    const PipInnerFit fit = pipInnerFit(tiny, {std::nan(""), 0.5}, 0.5);
    // The 0.2 zoom extents and both rendition extents, NaN and 0.5, count as 1. So scale = 1 / 1 ×
    // 0.5 and size = 1 × 0.5 on each side.
    EXPECT_DOUBLE_EQ(fit.scale, 0.5);
    EXPECT_EQ(fit.size, (Size{0.5, 0.5}));
    // The worked example: source at (100, 50) 400 wide, rendition 200 × 150, fit scale 0.5.
    const PipInnerFit example = pipInnerFit(s.zoom, {200, 150}, 0.5);
    // 200 / 400 × 0.5 = 0.25, and the size is the rendition scaled by 0.5: 100 × 75.
    EXPECT_DOUBLE_EQ(example.scale, 0.25);
    EXPECT_EQ(example.size, (Size{100, 75}));
}

TEST(SceneEvaluation, ResolverCallbackIsUsedAndMatchesThePureOne)
{
    PipScene s = pipScene();
    Layer kf = box(0, 0, 10, 10);
    kf.keyframes = {numberKey(AnimatableProperty::x, 0, 0), numberKey(AnimatableProperty::x, 1, 100)};
    Layer g = group(0, 0, {kf});
    g.groupLayout = GroupLayout::vertical;
    s.scene.layers.push_back(g);
    // Atomic, because the evaluator may invoke the callback from more than one thread.
    std::atomic<int> calls = 0;
    const LayerResolver counting = [&](const Layer& l, double t) {
        ++calls;
        return pureResolver()(l, t);
    };
    const DrawList viaCallback = evaluateScene(s.scene, 0.5, {}, counting);
    const DrawList pure = evaluateScene(s.scene, 0.5, {});
    EXPECT_GT(calls.load(), 0);
    // Linear keys from 0 to 100 over one second give 50 at t = 0.5. The vertical layout leaves the
    // first child's x untouched.
    EXPECT_DOUBLE_EQ(findNode(viaCallback.nodes, kf.id)->layer->transform.x, 50);
    EXPECT_DOUBLE_EQ(findNode(pure.nodes, kf.id)->layer->transform.x, 50);
}

} // namespace

namespace {

// Flattens ids and transforms depth-first: each node, then its children, then its viewport
// content. Lists can then be compared as a whole.
void collectPlacements(const std::vector<DrawNode>& nodes, std::vector<std::pair<Uuid, Transform>>& out)
{
    for (const DrawNode& n : nodes) {
        out.emplace_back(n.layer->id, n.layer->transform);
        collectPlacements(n.children, out);
        if (n.viewport)
            collectPlacements(n.viewport->content, out);
    }
}

TEST(SceneEvaluation, ConcurrentEvaluationsAgreeWithASerialOne)
{
    PipScene s = pipScene();
    for (int i = 0; i < 20; ++i) {
        Layer l = box(i * 10, i * 5, 30, 30, i % 2 ? LayerKind::cursor : LayerKind::text);
        l.keyframes = {numberKey(AnimatableProperty::x, 0, 0), numberKey(AnimatableProperty::x, 2, 300)};
        l.spans = {span(0, 3, {SpanEffect(SpanEffectKind::typeOn, 1), SpanEffect(SpanEffectKind::slideInLeft, 1)})};
        l.pulses = {Pulse(0.5, {PulseEffect::scale, PulseEffect::radiate})};
        l.cursorHoverOverride = CursorVariant::ibeam;
        // Every fourth layer, counting from 0, is wrapped in a group, and layers with odd i are
        // cursors, so the threads meet groups, cursors, spans and pulses together.
        s.scene.layers.push_back(i % 4 ? l : group(5, 5, {l}));
    }
    std::vector<std::vector<std::pair<Uuid, Transform>>> expected(4), actual(4);
    for (int k = 0; k < 4; ++k)
        collectPlacements(evaluateScene(s.scene, 0.3 * k, {}).nodes, expected[k]);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&, k] {
            // Each thread repeats its evaluation 20 times to overlap with the others, keeping only
            // the first result.
            for (int rep = 0; rep < 20; ++rep) {
                std::vector<std::pair<Uuid, Transform>> got;
                collectPlacements(evaluateScene(s.scene, 0.3 * k, {}).nodes, got);
                if (rep == 0)
                    actual[k] = std::move(got);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(actual, expected);
}

} // namespace

namespace {

TEST(SceneEvaluation, CachedResolverGivesTheSameDrawList)
{
    // Laid-out copies share their stored layer's id; the cache must not confuse them.
    PipScene s = pipScene();
    Layer a = box(0, 0, 40, 40);
    Layer b = box(300, 300, 40, 40);
    b.keyframes = {numberKey(AnimatableProperty::opacity, 0, 0.5), numberKey(AnimatableProperty::opacity, 1, 1)};
    // Keys enough for the cache to keep b.
    while (b.keyframes.size() < Interpolation::cachedFromKeyframes())
        b.keyframes.push_back(numberKey(AnimatableProperty::opacity, double(b.keyframes.size()), 1));
    // a's 40 width puts b at 10 + 40 + 8 = 58, which fits a default gap of 8.
    Layer row = group(10, 10, {a, b});
    row.groupLayout = GroupLayout::horizontal;
    Layer cursor = box(60, 10, 10, 10, LayerKind::cursor);
    b.cursorHoverOverride = CursorVariant::pointer; // stored b lies elsewhere: no hover
    row.children[1] = b;
    s.scene.layers.push_back(row);
    s.scene.layers.push_back(cursor);

    // Clears cached results so earlier tests cannot affect this one.
    Interpolation::invalidate();
    const LayerResolver cached = cachedResolver(s.scene.id);
    // Repeating 0.25 makes the second pass read what the first stored.
    for (double t : {0.25, 0.25, 0.5}) {
        std::vector<std::pair<Uuid, Transform>> viaCache, pure;
        const DrawList list = evaluateScene(s.scene, t, {}, cached);
        collectPlacements(list.nodes, viaCache);
        collectPlacements(evaluateScene(s.scene, t, {}).nodes, pure);
        EXPECT_EQ(viaCache, pure) << "t = " << t;
        EXPECT_DOUBLE_EQ(findNode(list.nodes, b.id)->layer->transform.x, 10 + 48);
        EXPECT_EQ(findNode(list.nodes, cursor.id)->layer->cursorVariant, CursorVariant::arrow);
    }
}

} // namespace

namespace {

// Thousands of top-level layers evaluated on several threads give the list one thread gives: the
// same nodes in the same order, hidden layers and layers outside their spans left out, also drawn
// from shared copies into storage that held another list.
TEST(SceneEvaluation, ManyLayersOnSeveralThreadsGiveTheListOneThreadGives)
{
    std::vector<Layer> layers;
    // Every 50th layer is a group, every 7th hidden, every 5th spans 1…2 and is absent at 0.5 s,
    // and every 11th pulses. Those with i divisible by 3 are keyed.
    for (int i = 0; i < 9000; ++i) {
        Layer l = i % 50 == 0 ? group(i % 700, 10, {box(0, 0, 5, 5), box(10, 0, 5, 5)})
                              : box(i % 700, i % 500, 20, 20, i % 4 == 0 ? LayerKind::ellipse : LayerKind::rectangle);
        if (i % 3 == 0)
            l.keyframes = {numberKey(AnimatableProperty::x, 0, 0), numberKey(AnimatableProperty::x, 2, 100)};
        l.isHidden = i % 7 == 0;
        if (i % 5 == 0)
            l.spans = {span(1, 2)};
        if (i % 11 == 0)
            l.pulses.emplace_back(0.4);
        layers.push_back(std::move(l));
    }
    const TweenScene scene = sceneWith(layers);
    EvaluateOptions many;
    many.threads = 4;
    const DrawList one = evaluateScene(scene, 0.5, {});
    // Hidden and out-of-span layers shrink the list, but the list must stay above half the layers.
    EXPECT_GT(one.nodes.size(), layers.size() / 2);
    EXPECT_LT(one.nodes.size(), layers.size());
    const auto expectSame = [&](const DrawList& other) {
        ASSERT_EQ(ids(other.nodes), ids(one.nodes));
        EXPECT_EQ(other.kinds, one.kinds);
        for (std::size_t i = 0; i < one.nodes.size(); ++i) {
            const DrawNode& a = one.nodes[i];
            const DrawNode& b = other.nodes[i];
            ASSERT_TRUE(a.layer == b.layer) << i;
            ASSERT_EQ(a.composition, b.composition) << i;
            ASSERT_EQ(a.glow, b.glow) << i;
            ASSERT_EQ(ids(a.children), ids(b.children)) << i;
        }
    };
    expectSame(evaluateScene(scene, 0.5, many));
    // Three default nodes handed over as storage, which the evaluation must replace with the new
    // list.
    std::vector<DrawNode> room(3);
    expectSame(evaluateScene(scene, 0.5, many, pureResolver(), shareStoredLayers(scene.layers, std::make_shared<int>()),
                             std::move(room)));
}

} // namespace
