#pragma once

// Where the floating panels, the scene strip and the timeline go in a document window, and the
// margins of the canvas they cover. Pure: sizes in, sizes out.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Uuid.h"

#include <optional>
#include <vector>

namespace knt {

struct EditorLayoutInput {
    double width = 0; // content area, points
    double height = 0;
    bool showLayers = true;
    bool showInspector = true;
    bool showTimeline = true;
    bool showSceneStrip = true;
    bool sceneHasLayers = true;
    double measuredTimelineHeight = 0;   // last height the timeline panel reported (0: none yet)
    double measuredSceneStripHeight = 0; // last height of the scene strip, margins included
    // The scene strip's top while the pointer is on the strip: the strip keeps that place, so a
    // click that switched scenes (and so the timeline's height) leaves the next click's chip where
    // it was, and the timeline takes the room below it. None: both sit at their heights.
    std::optional<double> heldSceneStripTop;
};

struct EditorInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
};

struct EditorLayout {
    double timelineMaxH = 0;    // the largest height of the timeline panel
    double timelineReserve = 0; // height kept free for the timeline
    double sideMaxH = 0;        // the largest height of the layers and inspector panels
    EditorInsets canvasInsets;  // margins of the canvas the panels cover
    bool timelineShown = false; // the timeline panel is in the window
    bool sceneStripShown = false;
    double sceneStripBottomMargin = 12;         // 0 while the timeline panel sits right below the strip
    double timelineTop = 0, timelineHeight = 0; // the timeline panel's card, while shown
    double sceneStripTop = 0;                   // the scene strip's bar, while shown
};

namespace editorlayout {
inline constexpr double margin = 12;
inline constexpr double layersWidth = 240;
inline constexpr double inspectorWidth = 280;
inline constexpr double minTimelineHeight = 160;
inline constexpr double minSideHeight = 120;
inline constexpr double layerRowHeight = 22;
} // namespace editorlayout

EditorLayout computeEditorLayout(const EditorLayoutInput& in);

// Rows the layer list shows: every layer, plus the children of expanded groups (recursively);
// children of a collapsed group are not counted, whatever lies below it.
int visibleLayerRowCount(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expandedGroups);

// The height the layers panel asks for: 226 for an empty scene, else min(rows × 22, 600) + 56.
double layerPanelHeight(const std::vector<Layer>& layers, const OrderedSet<Uuid>& expandedGroups);

} // namespace knt
