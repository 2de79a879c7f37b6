#pragma once

// The names of the commands posted on the CommandHub: "KNT" plus the command word. Posters and
// subscribers use these constants, never spelled-out strings. Each constant is named after its
// command word in lower camel case; "KNTDelete" is `deleteSelection`, delete being a keyword. The
// window's command table (window/CommandTable.h) holds one row per name: its routing, menu entry,
// shortcuts, enable rule and handler.
namespace knt::cmd {

inline constexpr const char* togglePlay = "KNTTogglePlay";
inline constexpr const char* rewind = "KNTRewind";
inline constexpr const char* addKeyframe = "KNTAddKeyframe";
inline constexpr const char* deleteSelection = "KNTDelete";
inline constexpr const char* duplicate = "KNTDuplicate";
inline constexpr const char* zoomIn = "KNTZoomIn";
inline constexpr const char* zoomOut = "KNTZoomOut";
inline constexpr const char* zoomReset = "KNTZoomReset";
inline constexpr const char* stepBack = "KNTStepBack";
inline constexpr const char* stepForward = "KNTStepForward";
inline constexpr const char* fitSelection = "KNTFitSelection";
inline constexpr const char* toggleLayers = "KNTToggleLayers";
inline constexpr const char* toggleInspector = "KNTToggleInspector";
inline constexpr const char* toggleTimeline = "KNTToggleTimeline";
inline constexpr const char* toggleSceneStrip = "KNTToggleSceneStrip";
inline constexpr const char* toggleAllChrome = "KNTToggleAllChrome";
inline constexpr const char* showRetime = "KNTShowRetime";
inline constexpr const char* showCropEditor = "KNTShowCropEditor";
inline constexpr const char* toggleAssistant = "KNTToggleAssistant";
inline constexpr const char* cut = "KNTCut";
inline constexpr const char* copy = "KNTCopy";
inline constexpr const char* paste = "KNTPaste";
inline constexpr const char* copyProperties = "KNTCopyProperties";
inline constexpr const char* pasteProperties = "KNTPasteProperties";
inline constexpr const char* pastePropertiesPositioned = "KNTPastePropertiesPositioned";
inline constexpr const char* bringToFront = "KNTBringToFront";
inline constexpr const char* bringForward = "KNTBringForward";
inline constexpr const char* sendBackward = "KNTSendBackward";
inline constexpr const char* sendToBack = "KNTSendToBack";
inline constexpr const char* selectAll = "KNTSelectAll";
inline constexpr const char* drillIntoGroup = "KNTDrillIntoGroup";
inline constexpr const char* group = "KNTGroup";
inline constexpr const char* ungroup = "KNTUngroup";
inline constexpr const char* hideToggle = "KNTHideToggle";
inline constexpr const char* lockToggle = "KNTLockToggle";
inline constexpr const char* resetTimeline = "KNTResetTimeline";
inline constexpr const char* insertLayerOfKind = "KNTInsertLayerOfKind";
inline constexpr const char* renameLayer = "KNTRenameLayer";
inline constexpr const char* resetLayerName = "KNTResetLayerName";
inline constexpr const char* replaceImage = "KNTReplaceImage";
inline constexpr const char* replaceVideo = "KNTReplaceVideo";
inline constexpr const char* cycleRipple = "KNTCycleRipple";
inline constexpr const char* spanIn = "KNTSpanIn";
inline constexpr const char* spanOut = "KNTSpanOut";
inline constexpr const char* moveToPlayhead = "KNTMoveToPlayhead";
inline constexpr const char* showMoveModal = "KNTShowMoveModal";
inline constexpr const char* showDilateModal = "KNTShowDilateModal";
inline constexpr const char* distributeSpans = "KNTDistributeSpans";
inline constexpr const char* staggerSpans = "KNTStaggerSpans";
inline constexpr const char* toggleTimelineZoom = "KNTToggleTimelineZoom";
inline constexpr const char* editorWindowClosing = "KNTEditorWindowClosing";
inline constexpr const char* alignLeft = "KNTAlignLeft";
inline constexpr const char* alignHCenter = "KNTAlignHCenter";
inline constexpr const char* alignRight = "KNTAlignRight";
inline constexpr const char* alignTop = "KNTAlignTop";
inline constexpr const char* alignVCenter = "KNTAlignVCenter";
inline constexpr const char* alignBottom = "KNTAlignBottom";
inline constexpr const char* distributeH = "KNTDistributeH";
inline constexpr const char* distributeV = "KNTDistributeV";
inline constexpr const char* mixAndMatch = "KNTMixAndMatch";
inline constexpr const char* replaceFont = "KNTReplaceFont";
inline constexpr const char* sceneCreated = "KNTSceneCreated";
inline constexpr const char* arrowStepUp = "KNTArrowStepUp";
inline constexpr const char* arrowStepDown = "KNTArrowStepDown";
inline constexpr const char* rippleApplied = "KNTRippleApplied";

// Keys of the user info that some commands carry (see CommandInfo.h for typed access).
namespace info {
inline constexpr const char* kind = "kind"; // insertLayerOfKind: LayerKind, always
inline constexpr const char* cursorVariant =
    "cursorVariant";                              // insertLayerOfKind: CursorVariant, only for cursor layers
inline constexpr const char* layerID = "layerID"; // showCropEditor: Uuid, always
inline constexpr const char* freshToggle =
    "freshToggle";                            // showCropEditor: bool true, only when the crop toggle was switched on
inline constexpr const char* shift = "shift"; // arrowStepUp / arrowStepDown: bool, always
inline constexpr const char* count = "count"; // rippleApplied: integer >= 1, always
} // namespace info

} // namespace knt::cmd
