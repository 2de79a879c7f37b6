#pragma once

// The canvas's interaction controller, without widgets: it turns a press, pointer moves and a
// release (view points, modifier keys) into selection changes, live writes of the active scene and
// one undo step per gesture. The press picks the gesture (pan, rotate, resize, body move, marquee);
// each gesture is a class of its own (CanvasGestures.h) applied on every move. Every gesture holds
// one live edit (editor/LiveEdit.h) from its press: it writes through it, and a gesture dropped
// without a release (Escape, the controller going away) puts the scene back. The widget only
// converts events, draws the state this class exposes and shows the cursor it names.

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasModel.h"
#include "editor/LiveEdit.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/Uuid.h"
#include "render/paint/SceneFit.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace knt::canvas {

struct Modifiers {
    bool shift = false;
    bool option = false;  // Alt
    bool command = false; // Ctrl
};

// linePoint: a point handle of a selected freeform, arc or wave line.
enum class DragKind { resize, body, rotate, pan, marquee, linePoint };

struct DragMode {
    DragKind kind = DragKind::body;
    Handle handle = Handle::nw; // resize only
    friend bool operator==(const DragMode& l, const DragMode& r)
    {
        return l.kind == r.kind && (l.kind != DragKind::resize || l.handle == r.handle);
    }
};

// A snapping guide on show.
struct Guide {
    double value = 0; // scene coordinate
    bool fromLayer = false;
    std::string label;
};

// The pointer shape the canvas should show.
enum class CanvasCursor {
    arrow,
    openHand,
    closedHand,
    resizeNW,
    resizeN,
    resizeNE,
    resizeE,
    resizeSE,
    resizeS,
    resizeSW,
    resizeW
};
CanvasCursor cursorForHandle(Handle handle);

// Everything a gesture reads and writes between press and release.
struct DragState {
    std::optional<DragMode> mode;
    // The dragged layer at the press: resolved at the playhead (as the canvas shows it) for a resize
    // or rotation; stored for a body move, whose start values are initialMultiTransforms.
    std::optional<Layer> initialLayer;
    bool bodyDragArmed = false;
    Point dragStartScene;
    Point dragStartView;
    Point panAtDragStart;
    double rotateStartAngle = 0; // radians
    Point rotatePivot;           // scene coordinates, the drawn pivot
    // The scene once the press has done its part (Alt copies, a selection that flushed a pending
    // edit); every gesture event starts from it. The scene before the press is the live edit's.
    std::optional<TweenScene> baseScene;
    OrderedSet<Uuid> preDragSelection;
    bool dragMutated = false;
    bool duplicated = false; // Alt copies were made at the press
    std::optional<Uuid> clickFallbackTopID;
    std::optional<Uuid> pendingDrillChildID;
    std::map<Uuid, Transform> initialMultiTransforms;
    std::map<Uuid, std::map<Uuid, double>> initialKeyframeValues;
    Point draggedAncestorOffset; // of the dragged layer, for snapping in scene space
    std::optional<Rect> marqueeRect;
    OrderedSet<Uuid> marqueeBaseSelection;
    SnapTargets snap;
    std::optional<Guide> guideX;
    std::optional<Guide> guideY;
    std::optional<Rect> waitGhostRect;
    bool waitGhostActive = false;
    // Line point drags.
    int linePointIndex = -1;
    Point linePointInitialScene;
    Point lineEndpointFixedScene;
    bool linePointMoved = false;
};

// The point handles of the one selected freeform, arc or wave line: local points, and where they
// are drawn (scene and view), through the layer's stored transform and its groups' offset.
struct LinePointHandles {
    Uuid layerID;
    std::vector<Point> local;
    std::vector<Point> scene;
    std::vector<Point> view;
};
std::vector<Point> linePresetSelectionPoints(const Layer& line);
std::optional<LinePointHandles> linePointHandles(const TweenScene& scene, const OrderedSet<Uuid>& selection,
                                                 const SceneAt& at, const SceneFit& fit);
// Radius (view points) of a line point handle.
inline constexpr double kLinePointRadius = 6;

class CanvasGesture;

class InteractionOverlay {
public:
    explicit InteractionOverlay(CanvasModel& model);
    ~InteractionOverlay();
    InteractionOverlay(const InteractionOverlay&) = delete;
    InteractionOverlay& operator=(const InteractionOverlay&) = delete;

    // The fit of the canvas's latest layout; set before every event.
    void setFit(const SceneFit& fit) { m_fit = fit; }
    const SceneFit& fit() const { return m_fit; }
    // The canvas's pan, read and written by the pan gesture.
    void setPanAccess(std::function<Point()> get, std::function<void(Point)> set);
    // Called at the start of every press (the canvas takes keyboard focus).
    void setOnMouseDown(std::function<void()> callback) { m_onMouseDown = std::move(callback); }

    // ---- events (view points) ----
    void press(Point view, const Modifiers& modifiers);
    void move(Point view, const Modifiers& modifiers);
    // Ends the gesture: the click's deferred selection, then at most one undo step.
    void release();
    // Escape: the scene and selection as they were at the press; no step.
    void cancel();
    bool isDragging() const { return m_state.mode.has_value(); }
    // Writes the active scene through the gesture's live edit (nothing outside a gesture).
    void writeScene(const std::function<void(TweenScene&)>& edit);

    // ---- what the widget draws ----
    const DragState& state() const { return m_state; }
    DragState& mutableState() { return m_state; }
    CanvasModel& model() { return m_model; }
    const CanvasModel& model() const { return m_model; }

    // The pointer shape for a hover at `view` (nothing while dragging: keep the current one).
    std::optional<CanvasCursor> cursorFor(Point view, const Modifiers& modifiers) const;

    // The layer whose handles are drawn and tested: the one selected layer (placed as painted),
    // unless it shows no handles (a dynamic group, a freeform, arc or wave line).
    std::optional<Layer> handleLayer() const;

    // Pan access for gestures.
    Point pan() const { return m_getPan ? m_getPan() : Point{}; }
    void setPan(Point p)
    {
        if (m_setPan)
            m_setPan(p);
    }

    Point sceneFromView(Point view) const
    {
        return {(view.x - m_fit.originX) / m_fit.scale, (view.y - m_fit.originY) / m_fit.scale};
    }

private:
    void beginDrag(Point view, const Modifiers& modifiers);
    bool beginHandleDrag(Point view);
    bool beginLinePointDrag(Point view);
    void duplicateForOptionDrag(const Uuid& hitID);
    bool runPressPasses(const Modifiers& modifiers);
    void startBody(const Layer& layer, const Uuid& snapExclusion);
    void snapshotInitialTransforms();
    void resetAfterGesture();

    CanvasModel& m_model;
    SceneFit m_fit;
    std::function<Point()> m_getPan;
    std::function<void(Point)> m_setPan;
    std::function<void()> m_onMouseDown;
    DragState m_state;
    std::unique_ptr<CanvasGesture> m_gesture;
    // The running gesture's live edit, from its press to its release or cancel.
    std::optional<LiveEdit> m_live;
};

} // namespace knt::canvas
