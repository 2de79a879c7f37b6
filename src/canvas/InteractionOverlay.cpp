/*
 * Turns pointer presses, moves and releases on the canvas into gestures over the model. On press,
 * it opens a live edit that keeps the scene as found. It then picks a drag mode in priority order:
 * a line point handle, an Option pan or duplicate, a resize or rotate handle, the three hit
 * passes, and otherwise a marquee. It records the base scene, builds the matching gesture with
 * makeGesture and applies the press position once. Each move goes to that gesture. Release commits
 * one undo step only when layers or scene size changed; cancel rolls back the scene, the pan and
 * the selection; both then clear the drag state.
 */
#include "canvas/InteractionOverlay.h"

#include "canvas/CanvasGestures.h"
#include "commands/LayerTree.h"
#include "model/LayerLookup.h"
#include "model/LayerQueries.h"
#include "render/lines/LineGeometry.h"

#include <cmath>

namespace knt::canvas {

namespace {

// Plain Euclidean distance; press handling uses it on view points to test the line-point handle
// radius.
double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Compares only the layers and the scene size, so a gesture that left these equal produces no undo
// step on release.
bool sameLayers(const TweenScene& a, const TweenScene& b)
{
    return a.layers == b.layers && a.width == b.width && a.height == b.height;
}

// Copies the layers named in `ids` in place (each copy directly in front of its source), the copy of
// a selected group carrying its selected descendants.
void cloneInTree(std::vector<Layer>& layers, const OrderedSet<Uuid>& ids, const Uuid& hitID, OrderedSet<Uuid>& newIDs,
                 std::optional<Uuid>& hitClone)
{
    // After an insert the index skips two, past the source and its new copy, so the copy is never
    // matched again. A matched layer's children are not visited, since the copy carries them. An
    // unmatched layer is searched recursively, so a selected child is copied inside its own group.
    // Example: [A, B] with ids {A} becomes [A, A Copy, B], and the loop resumes at B.
    for (std::size_t i = 0; i < layers.size();) {
        if (ids.contains(layers[i].id)) {
            Layer copy = regenerateIDs(layers[i]);
            copy.name = layers[i].name + " Copy";
            const Uuid copyID = copy.id;
            const bool isHit = layers[i].id == hitID;
            layers.insert(layers.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(copy));
            newIDs.insert(copyID);
            if (isHit)
                hitClone = copyID;
            i += 2;
        } else {
            if (!layers[i].children.empty())
                cloneInTree(layers[i].children, ids, hitID, newIDs, hitClone);
            i += 1;
        }
    }
}

// Dynamic groups and freeform, arc and wave lines show no resize or rotate handles. Those lines
// are edited through linePointHandles instead.
bool hasNoHandles(const Layer& layer)
{
    if (layer.kind == LayerKind::group && layer.groupSizeMode == GroupSizeMode::dynamic)
        return true;
    return layer.kind == LayerKind::line &&
        (layer.lineShape == LineShape::freeform || layer.lineShape == LineShape::arc ||
         layer.lineShape == LineShape::wave);
}

// A null rect never contains the point; all four edges count as inside.
bool inRect(const NullableRect& r, Point p)
{
    return r && p.x >= minX(*r) && p.x <= maxX(*r) && p.y >= minY(*r) && p.y <= maxY(*r);
}

} // namespace

// The arrow is returned only for a value outside the eight handles.
CanvasCursor cursorForHandle(Handle handle)
{
    switch (handle) {
    case Handle::nw:
        return CanvasCursor::resizeNW;
    case Handle::n:
        return CanvasCursor::resizeN;
    case Handle::ne:
        return CanvasCursor::resizeNE;
    case Handle::e:
        return CanvasCursor::resizeE;
    case Handle::se:
        return CanvasCursor::resizeSE;
    case Handle::s:
        return CanvasCursor::resizeS;
    case Handle::sw:
        return CanvasCursor::resizeSW;
    case Handle::w:
        return CanvasCursor::resizeW;
    }
    return CanvasCursor::arrow;
}

// Returns points in layer-local coordinates. A freeform line gives its stored points. An arc gives
// its two ends at mid-height, swapped when reversed; for example, w=100 and h=40 give (0,20) then
// (100,20). A wave gives its first and last sample. Every other shape gives none.
std::vector<Point> linePresetSelectionPoints(const Layer& line)
{
    const double w = line.size.width;
    const double h = line.size.height;
    switch (line.lineShape) {
    case LineShape::freeform:
        return line.linePoints;
    case LineShape::arc:
        if (line.lineArcReversed)
            return {{w, h / 2}, {0, h / 2}};
        return {{0, h / 2}, {w, h / 2}};
    case LineShape::wave: {
        const std::vector<Point> samples =
            lines::waveSamples(Rect{0, 0, w, h}, line.lineWaveFrequency, line.lineWaveAmplitude, line.lineArcReversed);
        if (samples.empty())
            return {};
        return {samples.front(), samples.back()};
    }
    default:
        return {};
    }
}

// Returns handles only for a single selected freeform, arc or wave line with at least two points.
// Each local point is mapped through the layer's affine, shifted by the ancestor offset to scene
// space, then mapped by the fit to view space. The three vectors share indices.
std::optional<LinePointHandles> linePointHandles(const TweenScene& scene, const OrderedSet<Uuid>& selection,
                                                 const SceneAt& at, const SceneFit& fit)
{
    if (selection.size() != 1)
        return std::nullopt;
    const Layer* line = findLayerPtr(scene.layers, selection.first());
    if (!line || line->kind != LayerKind::line ||
        (line->lineShape != LineShape::freeform && line->lineShape != LineShape::arc &&
         line->lineShape != LineShape::wave))
        return std::nullopt;
    LinePointHandles handles;
    handles.layerID = line->id;
    handles.local = linePresetSelectionPoints(*line);
    if (handles.local.size() < 2)
        return std::nullopt;
    const Point o = ancestorOffset(at, line->id);
    const Affine m = line->transform.affine(line->size);
    for (const Point& p : handles.local) {
        const Point q = m.map(p);
        handles.scene.push_back({q.x + o.x, q.y + o.y});
        handles.view.push_back(fit.map(handles.scene.back()));
    }
    return handles;
}

InteractionOverlay::InteractionOverlay(CanvasModel& model) : m_model(model)
{ }

InteractionOverlay::~InteractionOverlay() = default;

void InteractionOverlay::setPanAccess(std::function<Point()> get, std::function<void(Point)> set)
{
    m_getPan = std::move(get);
    m_setPan = std::move(set);
}

// Returns the single selected layer as placed at the playhead, so handles follow what is drawn. It
// returns nothing for zero or several selected layers, or for a layer without handles.
std::optional<Layer> InteractionOverlay::handleLayer() const
{
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();
    if (selection.size() != 1)
        return std::nullopt;
    const TweenScene& scene = m_model.activeScene();
    const Layer* stored = findLayerPtr(scene.layers, selection.first());
    if (!stored || hasNoHandles(*stored))
        return std::nullopt;
    const LayerResolver resolve = m_model.resolver();
    return placedLayer(SceneAt{scene, m_model.playhead(), resolve}, stored->id);
}

// ---- press ----------------------------------------------------------------------------------------

void InteractionOverlay::press(Point view, const Modifiers& modifiers)
{
    // A press while a gesture is running is ignored.
    if (m_state.mode)
        return;
    if (m_onMouseDown)
        m_onMouseDown();
    // The scene as the press finds it: a step's "before", put back when the gesture is dropped.
    m_live.emplace(m_model, std::string());
    // Line point handles win over everything else, Option included.
    if (!beginLinePointDrag(view))
        beginDrag(view, modifiers);
    // Taken after beginDrag, so the base includes any Option copies written during the press.
    m_state.baseScene = m_model.activeScene();
    // With no mode there is no gesture, and move does nothing.
    m_gesture = m_state.mode ? makeGesture(*m_state.mode) : nullptr;
    // Applies the press position at once. Gestures recompute from press values, so this gives the
    // zero-travel result.
    move(view, modifiers);
}

void InteractionOverlay::beginDrag(Point view, const Modifiers& modifiers)
{
    // A fresh state, so nothing from the previous gesture carries over into this one.
    DragState fresh;
    fresh.dragStartScene = sceneFromView(view);
    fresh.dragStartView = view;
    fresh.preDragSelection = m_model.selectedLayerIDs();
    m_state = std::move(fresh);

    // Option over empty canvas pans. Option over a layer duplicates it and then continues with the
    // handle and hit logic, which now sees the copies as the selection.
    if (modifiers.option) {
        const LayerResolver resolve = m_model.resolver();
        const auto hit =
            topmostHitLayerID(SceneAt{m_model.activeScene(), m_model.playhead(), resolve}, m_state.dragStartScene);
        if (!hit) {
            m_state.mode = DragMode{DragKind::pan};
            m_state.panAtDragStart = pan();
            return;
        }
        duplicateForOptionDrag(*hit);
    }
    if (beginHandleDrag(view))
        return;
    if (runPressPasses(modifiers))
        return;
    // Without Shift, runPressPasses has just cleared the selection, so the marquee adds to
    // nothing. With Shift, it adds to the current selection.
    m_state.marqueeBaseSelection = m_model.selectedLayerIDs();
    m_state.marqueeRect = Rect{m_state.dragStartScene.x, m_state.dragStartScene.y, 0, 0};
    m_state.mode = DragMode{DragKind::marquee};
}

bool InteractionOverlay::beginLinePointDrag(Point view)
{
    const LayerResolver resolve = m_model.resolver();
    const TweenScene& scene = m_model.activeScene();
    const auto handles =
        linePointHandles(scene, m_model.selectedLayerIDs(), SceneAt{scene, m_model.playhead(), resolve}, m_fit);
    if (!handles)
        return false;
    // The front-most (last drawn) handle under the pointer.
    for (std::size_t k = handles->view.size(); k-- > 0;) {
        if (distance(view, handles->view[k]) > kLinePointRadius)
            continue;
        DragState fresh;
        fresh.dragStartScene = sceneFromView(view);
        fresh.dragStartView = view;
        fresh.preDragSelection = m_model.selectedLayerIDs();
        fresh.mode = DragMode{DragKind::linePoint};
        // The stored layer, not a resolved one, because line point drags write no keyframes.
        fresh.initialLayer = *findLayerPtr(scene.layers, handles->layerID);
        fresh.linePointIndex = static_cast<int>(k);
        fresh.linePointInitialScene = handles->scene[k];
        // With exactly two handles (arc, wave or a two-point freeform), the other end's scene
        // point is kept as the fixed end.
        if (handles->scene.size() == 2)
            fresh.lineEndpointFixedScene = handles->scene[k == 0 ? 1 : 0];
        m_state = std::move(fresh);
        return true;
    }
    return false;
}

bool InteractionOverlay::beginHandleDrag(Point view)
{
    const std::optional<Layer> placed = handleLayer();
    if (!placed)
        return false;
    const std::optional<HandleHit> hit = handleHitAt(m_fit, *placed, view);
    if (!hit)
        return false;
    const Layer* stored = findLayerPtr(m_model.activeScene().layers, placed->id);
    if (!stored)
        return false;
    // The gesture starts from what the canvas shows: the layer resolved at the playhead.
    m_state.initialLayer = m_model.resolver()(*stored, m_model.playhead());
    if (!hit->rotate) {
        m_state.mode = DragMode{DragKind::resize, hit->handle};
        return true;
    }
    m_state.mode = DragMode{DragKind::rotate};
    // The pivot is the position plus the anchor fraction of the size. For example, x=100,
    // anchorX=0.5 and width=40 give 120. The start angle, in radians, runs from the pivot to the
    // press point.
    m_state.rotatePivot = {placed->transform.x + placed->transform.anchorX * placed->size.width,
                           placed->transform.y + placed->transform.anchorY * placed->size.height};
    m_state.rotateStartAngle =
        std::atan2(m_state.dragStartScene.y - m_state.rotatePivot.y, m_state.dragStartScene.x - m_state.rotatePivot.x);
    return true;
}

void InteractionOverlay::duplicateForOptionDrag(const Uuid& hitID)
{
    const OrderedSet<Uuid>& selection = m_model.selectedLayerIDs();
    // A hit inside the selection duplicates the whole selection; otherwise only the hit layer is
    // duplicated.
    const OrderedSet<Uuid> ids = selection.contains(hitID) ? selection : OrderedSet<Uuid>{hitID};
    OrderedSet<Uuid> newIDs;
    std::optional<Uuid> hitClone;
    TweenScene scene = m_model.activeScene();
    cloneInTree(scene.layers, ids, hitID, newIDs, hitClone);
    // Nothing was copied, so nothing is written and the press is not marked as a duplicate.
    if (newIDs.empty())
        return;
    // Written through the live edit, so a cancel removes the copies again.
    writeScene([&](TweenScene& s) { s.layers = std::move(scene.layers); });
    m_state.duplicated = true;
    m_model.setSelectedLayerIDs(newIDs);
    // Only top-level layers are searched here; a copy nested in a group leaves initialLayer as it
    // was.
    if (hitClone)
        for (const Layer& layer : m_model.activeScene().layers)
            if (layer.id == *hitClone)
                m_state.initialLayer = layer;
}

// Runs three hit passes in priority order and returns true once a body drag starts. A miss clears
// the selection unless Shift is held, and returns false so the press becomes a marquee.
bool InteractionOverlay::runPressPasses(const Modifiers& modifiers)
{
    const TweenScene& scene = m_model.activeScene();
    const double t = m_model.playhead();
    const LayerResolver resolve = m_model.resolver();
    const SceneAt at{scene, t, resolve};
    const Point p = m_state.dragStartScene;
    OrderedSet<Uuid> selection = m_model.selectedLayerIDs();
    const auto& layers = scene.layers;

    // Pass 1: children of picture-in-picture zoom layers.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (it->kind != LayerKind::zoom || it->zoomType != ZoomType::pictureInPicture || it->isHidden ||
            !isVisible(*it, t))
            continue;
        for (auto c = it->children.rbegin(); c != it->children.rend(); ++c) {
            if (!isPickable(*c, t) || !hitsResolved(p, *c, t, resolve))
                continue;
            // Shift toggles the child. A plain press on an unselected child selects only it; a
            // press on a selected child keeps the whole selection so everything moves together.
            if (modifiers.shift)
                selection.toggle(c->id);
            else if (!selection.contains(c->id))
                selection = OrderedSet<Uuid>{c->id};
            const Layer child = *c;
            m_model.setSelectedLayerIDs(selection);
            startBody(child, child.id);
            return true;
        }
    }

    // Pass 2: a selected layer under the pointer.
    if (!modifiers.shift) {
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
            if (!selection.contains(it->id) || it->kind == LayerKind::group || !isPickable(*it, t))
                continue;
            if (!hitsResolved(p, *it, t, resolve))
                continue;
            const Layer layer = *it;
            startBody(layer, layer.id);
            m_state.clickFallbackTopID = topmostHitLayerID(at, p);
            return true;
        }
    }

    // Pass 3: the front-most layer.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!isPickable(*it, t))
            continue;
        const bool isGroup = it->kind == LayerKind::group;
        // Groups are hit by their group rectangle; other layers by their resolved shape at the
        // playhead.
        const bool hit = isGroup ? inRect(groupHitRect(*it, at), p) : hitsResolved(p, *it, t, resolve);
        if (!hit)
            continue;
        const Layer layer = *it;
        // Drilling into a group works in two ways. If the group is selected, it is dragged, and a
        // plain click selects the child under the pointer. If the selection holds one of its
        // descendants, that child is selected and dragged straight away.
        if (!modifiers.shift && isGroup) {
            if (const auto c = topmostChildHit(at, layer, p)) {
                if (selection.contains(layer.id)) {
                    m_state.pendingDrillChildID = *c;
                    startBody(layer, layer.id);
                    return true;
                }
                if (selectionContainsDescendant(layer, selection)) {
                    m_model.setSelectedLayerIDs(OrderedSet<Uuid>{*c});
                    if (const Layer* child = findLayerPtr(m_model.activeScene().layers, *c)) {
                        const Layer copy = *child;
                        startBody(copy, copy.id);
                    } else {
                        // If the child is not found, body mode starts without an initial layer.
                        m_state.mode = DragMode{DragKind::body};
                    }
                    return true;
                }
            }
        }
        if (modifiers.shift)
            selection.toggle(layer.id);
        else if (!selection.contains(layer.id))
            selection = OrderedSet<Uuid>{layer.id};
        m_model.setSelectedLayerIDs(selection);
        startBody(layer, layer.id);
        return true;
    }

    if (!modifiers.shift)
        m_model.setSelectedLayerIDs({});
    return false;
}

// The dragged layer is left out of the snap targets. Transforms are captured after the selection
// is settled, so every selected layer is recorded.
void InteractionOverlay::startBody(const Layer& layer, const Uuid& snapExclusion)
{
    m_state.initialLayer = layer;
    m_state.mode = DragMode{DragKind::body};
    const LayerResolver resolve = m_model.resolver();
    const SceneAt at{m_model.activeScene(), m_model.playhead(), resolve};
    m_state.snap = collectSnapTargets(at, snapExclusion);
    m_state.draggedAncestorOffset = ancestorOffset(at, layer.id);
    snapshotInitialTransforms();
}

// For each selected layer, records its transform resolved at the playhead and every numeric x or y
// keyframe value by keyframe id. Moves recompute from these values; layers without such keyframes
// get no value entry.
void InteractionOverlay::snapshotInitialTransforms()
{
    m_state.initialMultiTransforms.clear();
    m_state.initialKeyframeValues.clear();
    const TweenScene& scene = m_model.activeScene();
    const double t = m_model.playhead();
    for (const Uuid& id : m_model.selectedLayerIDs()) {
        const Layer* layer = findLayerPtr(scene.layers, id);
        if (!layer)
            continue;
        m_state.initialMultiTransforms[id] = resolveFrame(*layer, t).transform;
        std::map<Uuid, double> values;
        for (const Keyframe& k : layer->keyframes)
            if (k.property == AnimatableProperty::x || k.property == AnimatableProperty::y)
                if (const double* v = k.value.asNumber())
                    values[k.id] = *v;
        if (!values.empty())
            m_state.initialKeyframeValues[id] = std::move(values);
    }
}

// ---- move, release, cancel ------------------------------------------------------------------------

void InteractionOverlay::writeScene(const std::function<void(TweenScene&)>& edit)
{
    // Outside a gesture there is no live edit, and the edit is dropped.
    if (m_live)
        m_live->write(edit);
}

void InteractionOverlay::move(Point view, const Modifiers& modifiers)
{
    if (!m_state.mode || !m_gesture)
        return;
    m_gesture->apply(*this, view, modifiers);
}

void InteractionOverlay::release()
{
    if (!m_state.mode)
        return;
    // A click is a release with no movement written and no wait ghost shown.
    const bool click = !m_state.waitGhostActive && !m_state.dragMutated;
    if (click && m_state.clickFallbackTopID && !m_model.selectedLayerIDs().contains(*m_state.clickFallbackTopID))
        m_model.setSelectedLayerIDs(OrderedSet<Uuid>{*m_state.clickFallbackTopID});
    if (click && m_state.pendingDrillChildID)
        m_model.setSelectedLayerIDs(OrderedSet<Uuid>{*m_state.pendingDrillChildID});
    // One step, and only when the scene differs from the press (an auto-fitting text "resized" to
    // its own size leaves none). Alt copies released where they were made are a "Duplicate".
    if (m_live && !sameLayers(m_live->before(), m_model.activeScene())) {
        std::string name = m_gesture ? m_gesture->undoName() : std::string("Canvas Edit");
        // Option copies released without being moved are named as a duplicate, not as the gesture.
        if (m_state.duplicated && !m_state.dragMutated)
            name = "Duplicate";
        m_live->commit(name);
    }
    resetAfterGesture();
}

void InteractionOverlay::cancel()
{
    if (!m_state.mode)
        return;
    // The live edit puts the scene back. The pan lives outside the scene, so it is restored
    // separately. The selection returns to its state before the press, undoing selection changes
    // made by the press or by duplication.
    if (m_live)
        m_live->cancel();
    if (m_state.mode->kind == DragKind::pan)
        setPan(m_state.panAtDragStart);
    m_model.setSelectedLayerIDs(m_state.preDragSelection);
    resetAfterGesture();
}

void InteractionOverlay::resetAfterGesture()
{
    m_gesture.reset();
    // Committed or cancelled by now; a release that changed nothing puts back what it wrote.
    m_live.reset();
    m_state.mode.reset();
    m_state.initialLayer.reset();
    m_state.baseScene.reset();
    m_state.dragMutated = false;
    m_state.duplicated = false;
    m_state.clickFallbackTopID.reset();
    m_state.pendingDrillChildID.reset();
    m_state.guideX.reset();
    m_state.guideY.reset();
    m_state.snap.x.clear();
    m_state.snap.y.clear();
    m_state.initialMultiTransforms.clear();
    m_state.marqueeRect.reset();
    m_state.marqueeBaseSelection.clear();
    m_state.waitGhostRect.reset();
    m_state.waitGhostActive = false;
}

// ---- cursor ---------------------------------------------------------------------------------------

std::optional<CanvasCursor> InteractionOverlay::cursorFor(Point view, const Modifiers& modifiers) const
{
    // No cursor is returned while a gesture runs.
    if (m_state.mode)
        return std::nullopt;
    // With Option the open hand shows everywhere, matching Option's pan or duplicate drag.
    if (modifiers.option)
        return CanvasCursor::openHand;
    if (const std::optional<Layer> placed = handleLayer())
        if (const std::optional<HandleHit> hit = handleHitAt(m_fit, *placed, view))
            return hit->rotate ? CanvasCursor::closedHand : cursorForHandle(hit->handle);
    const TweenScene& scene = m_model.activeScene();
    const double t = m_model.playhead();
    const LayerResolver resolve = m_model.resolver();
    const Point p = sceneFromView(view);
    // Top-level layers are tested front to back; any pickable hit shows the open hand.
    for (auto it = scene.layers.rbegin(); it != scene.layers.rend(); ++it) {
        if (!isPickable(*it, t))
            continue;
        if (hitsResolved(p, *it, t, resolve))
            return CanvasCursor::openHand;
    }
    return CanvasCursor::arrow;
}

} // namespace knt::canvas
