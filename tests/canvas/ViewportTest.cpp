/*
 * Checks how Viewport turns zoom and pan into a SceneFit, moves them by zoom, pinch and rect
 * fitting, and clamps zoom to 0.1 to 10. Each worked value below is traced against a 1000×600 view
 * of a 1920×1080 scene.
 */
#include "canvas/Viewport.h"

#include <gtest/gtest.h>

using namespace knt;

namespace {
const Size kView{1000, 600};
const Size kScene{1920, 1080};
} // namespace

TEST(Viewport, FitAndPublishedCentre)
{
    Viewport v;
    v.zoom = 1;
    const SceneFit f = v.fit(kView, kScene);
    EXPECT_NEAR(f.scale, 1000.0 / 1920, 1e-12);
    EXPECT_NEAR(f.originX, 0, 1e-9);
    // At zoom 1 the width governs: 1080 × 1000/1920 = 562.5 tall, so (600 − 562.5) / 2 = 18.75 on
    // each side.
    EXPECT_NEAR(f.originY, 18.75, 1e-9);

    v.pan = {100, 0};
    const auto centre = v.sceneCenter(kView, kScene);
    ASSERT_TRUE(centre);
    // A pan of 100 moves the view centre 500 to (500 − 100) × 1920/1000 = 768 in scene units, and
    // 300 − 18.75 = 281.25 scales to 540.
    EXPECT_NEAR(centre->x, 768, 1e-9);
    EXPECT_NEAR(centre->y, 540, 1e-9);

    // A zero side gives no centre rather than a division by zero.
    EXPECT_FALSE(v.sceneCenter({0, 600}, kScene));
    EXPECT_FALSE(v.sceneCenter(kView, {1920, 0}));
}

TEST(Viewport, ZoomKeepsAnchorStillAndClamps)
{
    Viewport v;
    v.zoom = 1;
    v.pan = {30, -20};
    const Point anchor{250, 400};
    const SceneFit before = v.fit(kView, kScene);
    // Inverts the fit to find the scene point under the anchor, which must land on the anchor
    // again after zooming.
    const Point under{(anchor.x - before.originX) / before.scale, (anchor.y - before.originY) / before.scale};
    v.zoomTo(v.zoom * 1.25, anchor, v.pan, v.zoom, kView, kScene);
    const SceneFit after = v.fit(kView, kScene);
    EXPECT_NEAR(after.originX + under.x * after.scale, anchor.x, 1e-9);
    EXPECT_NEAR(after.originY + under.y * after.scale, anchor.y, 1e-9);

    v.zoom = 9;
    v.zoomTo(9 * 1.25, std::nullopt, v.pan, 9, kView, kScene);
    // 9 × 1.25 = 11.25 is clamped to the maximum 10.
    EXPECT_EQ(v.zoom, 10);
    EXPECT_EQ(zoomPercent(v.zoom), 1000);
    const Point pan = v.pan;
    v.zoomTo(12.5, std::nullopt, v.pan, 10, kView, kScene);
    EXPECT_EQ(v.zoom, 10);
    EXPECT_NEAR(v.pan.x, pan.x, 1e-9);

    // No view size: the zoom changes, the pan does not.
    v.zoomTo(0.01, Point{1, 1}, v.pan, v.zoom, {0, 0}, kScene);
    EXPECT_EQ(v.zoom, 0.1);
    EXPECT_NEAR(v.pan.x, pan.x, 1e-9);
}

TEST(Viewport, PinchUsesItsStartAsBaseline)
{
    Viewport v;
    v.zoom = 0.81;
    v.pan = {40, 10};
    const Point anchor{700, 200};
    v.pinch(1.3, anchor, kView, kScene);
    v.pinch(0.7, anchor, kView, kScene);
    v.pinch(2, anchor, kView, kScene);
    Viewport direct;
    direct.zoom = 0.81;
    direct.pan = {40, 10};
    direct.zoomTo(1.62, anchor, {40, 10}, 0.81, kView, kScene);
    // Each pinch scale is taken against the zoom and pan at the pinch's start, not the last step,
    // so only the final 2 counts: 0.81 × 2 = 1.62.
    EXPECT_NEAR(v.zoom, 1.62, 1e-12);
    EXPECT_NEAR(v.pan.x, direct.pan.x, 1e-9);
    EXPECT_NEAR(v.pan.y, direct.pan.y, 1e-9);
    v.endPinch();
    EXPECT_FALSE(v.pinchStart);
}

TEST(Viewport, FitRectTable)
{
    struct Case {
        Rect target;
        PanelInsets insets;
        double zoom;
        Point pan;
    };
    // Fitting the whole scene gives 0.81, not 1. In the narrow case the free width 700 replaces
    // 1000 and its centre moves 150. The small rects' centre 910 sits 50 left of 960, and at the
    // clamped zoom 10 that is 50 × 10 × 1000/1920 view pixels.
    const Case cases[] = {
        {{0, 0, 1920, 1080}, {}, 0.81, {0, 0}},
        {{0, 0, 1920, 1080}, {0, 300, 0, 0}, (700.0 / 1920) * 0.81 / (1000.0 / 1920), {150, 0}},
        {{860, 515, 100, 50}, {}, 10, {50 * 10 * 1000.0 / 1920, 0}},
        // A mirrored layer: magnitude of the width, true centre.
        {{960, 515, -100, 50}, {}, 10, {50 * 10 * 1000.0 / 1920, 0}},
        // Panels over everything: the free area is 1 × 1 and the zoom stops at 0.1.
        {{0, 0, 1920, 1080}, {400, 600, 400, 600}, 0.1, {0, 0}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Viewport v;
        ASSERT_TRUE(v.fitRect(cases[i].target, kView, kScene, cases[i].insets));
        EXPECT_NEAR(v.zoom, cases[i].zoom, 1e-9);
        EXPECT_NEAR(v.pan.x, cases[i].pan.x, 1e-6);
        EXPECT_NEAR(v.pan.y, cases[i].pan.y, 1e-6);
    }
    EXPECT_NEAR(Viewport{}.zoom, 0.5, 0);
    Viewport first;
    first.fitRect({0, 0, 1920, 1080}, kView, kScene, {});
    EXPECT_EQ(zoomPercent(first.zoom), 81);
    // zoomPercent truncates: 99.9 gives 99.
    EXPECT_EQ(zoomPercent(0.999), 99);
    Viewport none;
    // A zero view side makes fitRect fail and keep the default zoom 0.5.
    EXPECT_FALSE(none.fitRect({0, 0, 10, 10}, {0, 600}, kScene, {}));
    EXPECT_EQ(none.zoom, 0.5);
}
