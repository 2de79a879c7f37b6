#include "window/EditorLayout.h"

#include <gtest/gtest.h>

namespace knt {
namespace {

struct LayoutCase {
    EditorLayoutInput in;
    double timelineMaxH, reserve, sideMaxH, bottomInset;
};

EditorLayoutInput window(double w, double h, double timelineReport = 0, double stripReport = 0)
{
    EditorLayoutInput in;
    in.width = w;
    in.height = h;
    in.measuredTimelineHeight = timelineReport;
    in.measuredSceneStripHeight = stripReport;
    return in;
}

TEST(EditorLayout, SizesFromWindowAndReports)
{
    EditorLayoutInput timelineOff = window(1500, 900, 0, 80);
    timelineOff.showTimeline = false;
    EditorLayoutInput emptyScene = window(1500, 900, 0, 80);
    emptyScene.sceneHasLayers = false;
    const LayoutCase cases[] = {
        {window(1500, 900), 450, 450, 402, 462},          // before any report
        {window(1500, 900, 300, 80), 450, 300, 472, 392}, // after the reports
        {window(1500, 900, 100), 450, 160, 692, 172},     // a short timeline still reserves 160
        {window(1500, 900, 700), 450, 450, 402, 462},     // a tall one is held to the maximum
        {window(1500, 250), 160, 160, 120, 172},          // side panels never below 120
        {timelineOff, 450, 0, 784, 92},                   // no reserve and no gap
        {emptyScene, 450, 450, 322, 92},                  // reserve still subtracted beside
    };
    for (const auto& c : cases) {
        const EditorLayout l = computeEditorLayout(c.in);
        SCOPED_TRACE(testing::Message() << c.in.height << " " << c.in.measuredTimelineHeight);
        EXPECT_DOUBLE_EQ(l.timelineMaxH, c.timelineMaxH);
        EXPECT_DOUBLE_EQ(l.timelineReserve, c.reserve);
        EXPECT_DOUBLE_EQ(l.sideMaxH, c.sideMaxH);
        EXPECT_DOUBLE_EQ(l.canvasInsets.bottom, c.bottomInset);
    }
}

TEST(EditorLayout, SideInsetsAndStripMarginFollowPanels)
{
    EditorLayoutInput in = window(1500, 900);
    EditorLayout l = computeEditorLayout(in);
    EXPECT_EQ(l.canvasInsets.left, 252);
    EXPECT_EQ(l.canvasInsets.right, 292);
    EXPECT_EQ(l.canvasInsets.top, 12);
    EXPECT_EQ(l.sceneStripBottomMargin, 0);
    in.showLayers = in.showInspector = false;
    in.sceneHasLayers = false;
    l = computeEditorLayout(in);
    EXPECT_EQ(l.canvasInsets.left, 12);
    EXPECT_EQ(l.canvasInsets.right, 12);
    EXPECT_FALSE(l.timelineShown);
    EXPECT_EQ(l.sceneStripBottomMargin, 12);
}

// The bottom column: the timeline at the bottom, the strip 12 above it; a strip held under the
// pointer keeps its top and the timeline fills the room below it, unless that room is no timeline.
TEST(EditorLayout, BottomColumnAndAHeldStrip)
{
    struct Case {
        const char* what;
        bool timeline;
        std::optional<double> held;
        double stripTop, timelineTop, timelineHeight;
    };
    // 1500 × 900, timeline 300 high, strip 36 (+ its bottom margin while the timeline is hidden).
    const Case cases[] = {
        {"in place", true, std::nullopt, 540, 588, 300},
        {"held higher: the timeline grows up to it", true, 480, 480, 528, 360},
        {"held lower: the timeline shrinks", true, 600, 600, 648, 240},
        {"held past the bottom: in place", true, 860, 540, 588, 300},
        {"held above the tallest timeline: in place", true, 100, 540, 588, 300},
        {"no timeline, in place", false, std::nullopt, 852, 888, 0},
        {"no timeline, held", false, 516, 516, 888, 0},
    };
    for (const Case& c : cases) {
        EditorLayoutInput in = window(1500, 900, c.timeline ? 300 : 0, c.timeline ? 36 : 48);
        in.showTimeline = c.timeline;
        in.heldSceneStripTop = c.held;
        const EditorLayout l = computeEditorLayout(in);
        EXPECT_DOUBLE_EQ(l.sceneStripTop, c.stripTop) << c.what;
        if (c.timeline) {
            EXPECT_DOUBLE_EQ(l.timelineTop, c.timelineTop) << c.what;
            EXPECT_DOUBLE_EQ(l.timelineHeight, c.timelineHeight) << c.what;
        }
    }
}

std::vector<Layer> rows(int n)
{
    return std::vector<Layer>(std::size_t(n));
}

TEST(EditorLayout, LayerPanelHeightCountsVisibleRows)
{
    const OrderedSet<Uuid> none;
    EXPECT_EQ(layerPanelHeight({}, none), 226);
    EXPECT_EQ(layerPanelHeight(rows(1), none), 78);
    EXPECT_EQ(layerPanelHeight(rows(27), none), 650);
    EXPECT_EQ(layerPanelHeight(rows(28), none), 656);

    // A collapsed group hides its children, even an expanded group inside it.
    Layer inner;
    inner.kind = LayerKind::group;
    inner.children = rows(3);
    Layer outer;
    outer.kind = LayerKind::group;
    outer.children = {inner, Layer{}};
    std::vector<Layer> scene{outer, Layer{}};
    EXPECT_EQ(visibleLayerRowCount(scene, OrderedSet<Uuid>{inner.id}), 2);
    EXPECT_EQ(visibleLayerRowCount(scene, OrderedSet<Uuid>{outer.id}), 4);
    EXPECT_EQ(visibleLayerRowCount(scene, OrderedSet<Uuid>{outer.id, inner.id}), 7);
}

} // namespace
} // namespace knt
