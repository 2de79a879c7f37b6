// Draw lists that share the layers they draw as stored (with the undo history's copies) instead of
// copying them: the same draw list as a copying evaluation, and no copy where none is needed.

#include "EvalFixtures.h"

#include "render/eval/SceneEvaluator.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace knt;
using namespace knt::evaltest;

namespace {

SharedLayers shareLayers(const TweenScene& scene)
{
    SharedLayers shared;
    for (const Layer& layer : scene.layers)
        shared.push_back(std::make_shared<const Layer>(layer));
    return shared;
}

// A node's layer without its children (which a group's node does not read, and which only a
// shared copy keeps).
Layer withoutChildren(const Layer& layer)
{
    Layer out = layer;
    out.children.clear();
    return out;
}

void expectSameNodes(const std::vector<DrawNode>& a, const std::vector<DrawNode>& b, const std::string& where)
{
    ASSERT_EQ(a.size(), b.size()) << where;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string at = where + "/" + std::to_string(i);
        EXPECT_EQ(a[i].composition, b[i].composition) << at;
        EXPECT_EQ(withoutChildren(*a[i].layer), withoutChildren(*b[i].layer)) << at;
        EXPECT_EQ(a[i].glow, b[i].glow) << at;
        EXPECT_EQ(a[i].glowColor, b[i].glowColor) << at;
        EXPECT_EQ(a[i].rings.has_value(), b[i].rings.has_value()) << at;
        EXPECT_EQ(a[i].fixedFrame, b[i].fixedFrame) << at;
        EXPECT_EQ(a[i].badgeBounds, b[i].badgeBounds) << at;
        EXPECT_EQ(a[i].hoverBadge, b[i].hoverBadge) << at;
        EXPECT_EQ(a[i].waitBadge, b[i].waitBadge) << at;
        expectSameNodes(a[i].children, b[i].children, at);
        ASSERT_EQ(bool(a[i].viewport), bool(b[i].viewport)) << at;
        if (a[i].viewport)
            expectSameNodes(a[i].viewport->content, b[i].viewport->content, at + "/viewport");
    }
}

// Whether `node`'s layer is a copy of its own (one of the shared copies, or a part of one, is not).
bool ownsCopy(const DrawNode& node, const SharedLayers& shared)
{
    const Layer* drawn = &*node.layer;
    for (const auto& copy : shared) {
        std::function<bool(const Layer&)> within = [&](const Layer& l) {
            if (&l == drawn)
                return true;
            for (const Layer& c : l.children)
                if (within(c))
                    return true;
            return false;
        };
        if (within(*copy))
            return false;
    }
    return true;
}

TEST(SharedDrawList, EqualsTheCopyingEvaluationAndCopiesOnlyWhatEvaluationChanges)
{
    Layer still = box(10, 20, 30, 40);
    still.opacity = 0.6;
    Layer keyed = box(0, 0, 50, 50);
    keyed.keyframes = {numberKey(AnimatableProperty::x, 0, 0), numberKey(AnimatableProperty::x, 2, 200)};
    Layer spanned = box(5, 5, 20, 20);
    spanned.spans = {span(0, 3, {SpanEffect(SpanEffectKind::fadeIn, 2)})};
    Layer pulsing = box(60, 60, 20, 20);
    pulsing.pulses = {Pulse(0.8, {PulseEffect::scale, PulseEffect::glow, PulseEffect::radiate})};
    Layer cursor = box(15, 25, 10, 10, LayerKind::cursor);
    Layer hovered = box(0, 0, 100, 100);
    hovered.cursorHoverOverride = CursorVariant::pointer;
    Layer child = box(5, 5, 10, 10);
    Layer atOrigin = group(0, 0, {child});
    Layer placed = group(100, 50, {box(1, 2, 3, 4), group(10, 10, {box(0, 0, 5, 5)})});
    placed.groupSizeMode = GroupSizeMode::fixed;
    placed.size = {300, 200};
    Layer row = group(0, 0, {box(0, 0, 10, 10), box(50, 0, 10, 10)});
    row.groupLayout = GroupLayout::horizontal;
    Layer hidden = box(0, 0, 10, 10);
    hidden.isHidden = true;
    Layer zoom = box(100, 50, 400, 300, LayerKind::zoom);
    zoom.zoomType = ZoomType::pictureInPicture;
    Layer rendition = box(500, 300, 200, 150);
    rendition.pipRendition = true;
    zoom.children = {rendition};

    const TweenScene scene =
        sceneWith({still, keyed, spanned, pulsing, hovered, cursor, atOrigin, placed, row, hidden, zoom});
    const SharedLayers shared = shareLayers(scene);
    for (double t : {0.0, 1.0}) {
        for (bool playing : {false, true}) {
            const std::string where = "t " + std::to_string(t) + (playing ? " playing" : "");
            const EvaluateOptions options{.playing = playing};
            const DrawList copied = evaluateScene(scene, t, options);
            const DrawList sharing = evaluateScene(scene, t, options, pureResolver(), shared);
            expectSameNodes(sharing.nodes, copied.nodes, where);

            // In the scene's order, the hidden layer left out.
            ASSERT_EQ(sharing.nodes.size(), 10u) << where;
            const auto& n = sharing.nodes;
            // Drawn as stored: the shared copy itself (or, for a child placed where it is, its part of
            // its parent's copy), no copy of the list's own.
            EXPECT_EQ(n[0].layer.shared(), shared[0]) << where;
            EXPECT_EQ(n[4].layer.shared(), shared[4]) << where;
            EXPECT_EQ(n[6].layer.shared(), shared[6]) << where;
            EXPECT_EQ(&*n[6].children[0].layer, &shared[6]->children[0]) << where;
            EXPECT_EQ(n[7].layer.shared(), shared[7]) << where;
            EXPECT_EQ(n[8].layer.shared(), shared[8]) << where;
            EXPECT_EQ(n[9].layer.shared(), shared[10]) << where;
            EXPECT_FALSE(ownsCopy(n[9].children[0], shared)) << where;
            // Changed by evaluation (keys, a span, a cursor, a live pulse, a group's placement or
            // layout): copies of the list's own, without the children a group's node does not read.
            for (std::size_t i : {1, 2, 5})
                EXPECT_TRUE(ownsCopy(n[i], shared)) << where << " node " << i;
            EXPECT_EQ(ownsCopy(n[3], shared), t > 0) << where; // its pulse starts at 0.8 s
            EXPECT_TRUE(ownsCopy(n[7].children[0], shared)) << where;
            EXPECT_TRUE(ownsCopy(n[7].children[1], shared)) << where;
            EXPECT_TRUE(n[7].children[1].layer->children.empty()) << where;
            EXPECT_TRUE(ownsCopy(n[8].children[1], shared)) << where;
        }
    }
}

TEST(SharedDrawList, ListsOfAnotherLengthAreNotUsedAndStorageGivenIsEmptiedFirst)
{
    const Layer a = box(0, 0, 10, 10);
    const Layer b = box(20, 0, 10, 10);
    const TweenScene scene = sceneWith({a, b});
    const DrawList copied = evaluateScene(scene, 0, {});

    // One copy short: the scene's own layers are drawn (and copied).
    const SharedLayers short_ = {std::make_shared<const Layer>(a)};
    const DrawList fromScene = evaluateScene(scene, 0, {}, pureResolver(), short_);
    expectSameNodes(fromScene.nodes, copied.nodes, "short");
    EXPECT_NE(fromScene.nodes[0].layer.shared(), short_[0]);

    // A null element stands for the scene's layer.
    const SharedLayers gap = {nullptr, std::make_shared<const Layer>(b)};
    const DrawList withGap = evaluateScene(scene, 0, {}, pureResolver(), gap);
    expectSameNodes(withGap.nodes, copied.nodes, "gap");
    EXPECT_EQ(withGap.nodes[1].layer.shared(), gap[1]);

    // Storage that still holds the nodes of another list: none of them stays.
    std::vector<DrawNode> room =
        evaluateScene(sceneWith({box(1, 1, 1, 1), box(2, 2, 2, 2), box(3, 3, 3, 3)}), 0, {}).nodes;
    const DrawList reused = evaluateScene(scene, 0, {}, pureResolver(), shareLayers(scene), std::move(room));
    expectSameNodes(reused.nodes, copied.nodes, "reused");
}

} // namespace
