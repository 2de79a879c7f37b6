/*
 * Turns the window size, panel visibility and measured heights into the timeline, scene strip and
 * side-panel geometry plus the canvas insets those panels cover, and counts the layer list's
 * visible rows for the layers panel's height.
 */
#include "window/EditorLayout.h"

#include <algorithm>

namespace knt {

EditorLayout computeEditorLayout(const EditorLayoutInput& in)
{
    using namespace editorlayout;
    EditorLayout out;
    // The timeline may take half the height, never less than 160, so a 900-point window allows
    // 450.
    out.timelineMaxH = std::max(in.height * 0.5, minTimelineHeight);
    if (in.showTimeline) {
        const double m = in.measuredTimelineHeight > 0 ? in.measuredTimelineHeight : out.timelineMaxH;
        out.timelineReserve = std::max(minTimelineHeight, std::min(m, out.timelineMaxH));
    }
    const double gap = in.showTimeline ? margin : 0;
    // Side panels get what the timeline, strip and gap leave, at least 120: height 900, timeline
    // 300 and strip 60 give 900 − 300 − 60 − 12 − 36 = 492.
    out.sideMaxH = std::max(in.height - out.timelineReserve - in.measuredSceneStripHeight - gap - 36, minSideHeight);

    out.timelineShown = in.showTimeline && in.sceneHasLayers;
    out.sceneStripShown = in.showSceneStrip;
    out.sceneStripBottomMargin = out.timelineShown ? 0 : margin;

    out.canvasInsets.top = margin;
    out.canvasInsets.left = in.showLayers ? margin + layersWidth : margin;
    out.canvasInsets.right = in.showInspector ? margin + inspectorWidth : margin;
    out.canvasInsets.bottom = (out.timelineShown ? out.timelineReserve : 0) + in.measuredSceneStripHeight + margin;

    // The bottom column, from the bottom up: the timeline at its height, the strip 12 above it.
    const double bottom = in.height - margin;
    const double stripH = in.showSceneStrip ? in.measuredSceneStripHeight - out.sceneStripBottomMargin : 0;
    out.timelineHeight = out.timelineShown ? in.measuredTimelineHeight : 0;
    out.timelineTop = bottom - out.timelineHeight;
    // Stacked upward from bottom = height − 12: with timeline 300 and strip 60 in a 900 window,
    // the timeline top is 588 and the strip top 588 − 12 − 60 = 516.
    out.sceneStripTop = (out.timelineShown ? out.timelineTop - margin : bottom) - stripH;
    if (in.heldSceneStripTop && out.sceneStripShown) {
        const double held = *in.heldSceneStripTop;
        const double below = held + stripH + margin;
        if (!out.timelineShown && held + stripH <= bottom) {
            out.sceneStripTop = held;
        } else if (out.timelineShown && below < bottom && bottom - below <= out.timelineMaxH) {
            out.sceneStripTop = held;
            out.timelineTop = below;
            out.timelineHeight = bottom - below;
        }
    }
    return out;
}

int visibleLayerRowCount(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expandedGroups)
{
    int rows = 0;
    for (const Layer& layer : layers) {
        ++rows;
        if (layer.kind == LayerKind::group && expandedGroups.contains(layer.id))
            rows += visibleLayerRowCount(layer.children, expandedGroups);
    }
    return rows;
}

double layerPanelHeight(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expandedGroups)
{
    if (layers.empty())
        return 226;
    const int rows = visibleLayerRowCount(layers, expandedGroups);
    // Rows are 22 points, capped at 600 before the 56 are added: 5 rows give 166, 40 rows give
    // 656.
    return std::min(rows * editorlayout::layerRowHeight, 600.0) + 56;
}

} // namespace knt
