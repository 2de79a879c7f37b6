#pragma once

// What the editor's command handlers, buses and keys reach: the editor's state and the edit
// operations of the layer and timeline commands. The document window implements it over its
// EditorState; tests use a recording double.

#include "commands/Align.h"
#include "model/Enums.h"
#include "model/Geometry.h"

#include <QVariantMap>

#include <optional>
#include <string>
#include <vector>

namespace knt {

// The timeline selection's items as Move to Playhead needs them.
struct MoveTargetsSummary {
    bool empty = true;   // no spans, pulses, keyframes or video clips
    double minStart = 0; // earliest start
    std::vector<double> allStarts;
};

class EditorCommandTarget {
public:
    virtual ~EditorCommandTarget() = default;

    // ---- state ----
    virtual double playhead() const = 0;
    virtual void setPlayhead(double seconds) = 0;
    virtual bool isPlaying() const = 0;
    virtual void setPlaying(bool playing) = 0;
    virtual double sceneDuration() const = 0;
    virtual Size sceneSize() const = 0;
    virtual bool hasTimelineSelection() const = 0;
    virtual bool hasSelectedKeyframe() const = 0;
    virtual bool hasSelectedSpan() const = 0;
    // Preferences shared by every window ("kntShowLayers", …, "kntAssistantEnabled").
    virtual bool boolPreference(const std::string& key, bool fallback) const = 0;
    virtual void setBoolPreference(const std::string& key, bool value) = 0;
    virtual bool inspectorOnAssistantTab() const = 0;
    virtual void setInspectorOnAssistantTab(bool assistant) = 0;

    // ---- layer operations ----
    virtual void deleteSelected() = 0;
    virtual void duplicateSelected(bool offset) = 0;
    virtual void toggleHideForSelection() = 0;
    virtual void toggleLockForSelection() = 0;
    virtual void resetTimelineForSelection() = 0;
    virtual void insertLayer(LayerKind kind, Point at) = 0;
    virtual void insertCursorLayer(CursorVariant variant, Point at) = 0;
    virtual void copySelection() = 0;
    virtual void pasteSelection() = 0;
    virtual void selectAllLayers() = 0;
    virtual void groupSelection() = 0;
    virtual void ungroupSelection() = 0;
    virtual void bringToFront() = 0;
    virtual void sendToBack() = 0;
    // One step towards the front ("Bring Forward") or the back ("Send Backward").
    virtual void moveSelectionOneStep(bool forward) = 0;
    virtual void alignSelected(AlignEdge edge) = 0;
    virtual void distributeSelected(bool horizontal) = 0;
    virtual void copyProperties() = 0;
    virtual void pasteProperties(bool includePositionAndSize) = 0;
    virtual void nudgeSelected(double dx, double dy) = 0;

    // ---- timeline operations ----
    virtual void deleteTimelineSelection() = 0;
    virtual void deleteSelectedKeyframe() = 0;
    virtual void deleteSelectedSpan() = 0;
    virtual void addKeyframesAtPlayhead() = 0;
    virtual void stepFrame(int frames) = 0;
    virtual void cycleRippleSettings() = 0;
    virtual void applySpanInOut(bool setStart) = 0;
    virtual MoveTargetsSummary collectMoveTargets() const = 0;
    virtual void applyMoveAbsolute(double time, const std::string& actionName) = 0;
    virtual void applyMoveDelta(double delta, const std::string& actionName) = 0; // editor's ripple mode

    // ---- window services ----
    virtual void openDistributeSpans() = 0;
    virtual void openStaggerSpans() = 0;
    virtual void openReplaceFont() = 0;
    // The timeline sheets (Move…, Dilate…, Retime…); nothing by default.
    virtual void openMoveSheet() { }
    virtual void openDilateSheet() { }
    virtual void openRetimeSheet() { }
    virtual void openSettings() = 0;
    virtual void showRippleToast(int count) = 0;
    virtual void relinkVideos() = 0;
    // The Mix & Match sheet and the crop editor ("KNTShowCropEditor" with its user info); nothing by
    // default.
    virtual void openMixAndMatch() { }
    virtual void showCropEditor(const QVariantMap& userInfo) { (void)userInfo; }
};

} // namespace knt
