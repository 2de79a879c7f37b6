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
