/*
 * Turns pointer drags on the canvas into scene edits. On each pointer event a gesture's apply
 * reads the drag's start in the overlay's DragState (press points, start layer, start transforms,
 * base scene) and writes a whole new scene through writeScene, always rebuilding it from baseScene
 * so events never pile up on one another. Body and resize drags first pass a hold guard that
 * blocks writes to layers waiting on the touched properties. Body moves snap to targets already
 * gathered in st.snap, while resizes snap only to the scene's edges and centre lines. dragMutated
 * records that a drag has written something, and makeGesture picks the gesture for a drag kind.
 */
#include "canvas/CanvasGestures.h"

#include "canvas/KeyframeWrites.h"
#include "model/LayerLookup.h"
#include "model/LayerQueries.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace knt::canvas {

namespace {

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Walks the whole tree, including children of unselected layers, and is true as soon as any
// selected layer at any depth is in wait at t for one of the properties.
bool anySelectedInWait(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selection, double t,
                       const std::set<AnimatableProperty>& properties)
{
    for (const Layer& layer : layers) {
        if (selection.contains(layer.id) && isInWait(layer, t, properties))
            return true;
        if (anySelectedInWait(layer.children, selection, t, properties))
            return true;
    }
    return false;
}

// The hold guard of body and resize drags: true when it fired (nothing may be written).
bool holdGuardFires(InteractionOverlay& overlay, Point view, Point delta, bool body)
{
    DragState& st = overlay.mutableState();
    // Below the arm distance the guard never fires, so a jittery press neither beeps nor shows a
    // ghost.
    if (distance(view, st.dragStartView) < kBodyArmDistance)
        return false;
    CanvasModel& model = overlay.model();
    // A body drag guards position; a resize guards size.
    const std::set<AnimatableProperty> props = body
        ? std::set<AnimatableProperty>{AnimatableProperty::x, AnimatableProperty::y}
        : std::set<AnimatableProperty>{AnimatableProperty::width, AnimatableProperty::height};
    // Reads the drag-start snapshot when there is one, so the check sees values from before this
    // drag and not what it wrote itself.
    const TweenScene& scene = st.baseScene ? *st.baseScene : model.activeScene();
    if (!anySelectedInWait(scene.layers, model.selectedLayerIDs(), model.playhead(), props))
        return false;
    // The beep sounds once per drag; waitGhostActive stays set for the drag's later events.
    if (!st.waitGhostActive) {
        model.beep();
        st.waitGhostActive = true;
    }
    const LayerResolver resolve = pureResolver();
    const SceneAt at{scene, model.playhead(), resolve};
    // The ghost follows the pointer for a body drag and stays on the selection's box for a resize;
    // when nothing counts, the previous ghost rectangle is kept.
    if (const NullableRect r = unionAABBOfSelected(at, model.selectedLayerIDs()))
        st.waitGhostRect = body ? offsetBy(*r, delta.x, delta.y) : *r;
    // No snapping happens while held, so no guide may stay drawn.
    st.guideX.reset();
    st.guideY.reset();
    // Anything an earlier event of this drag wrote goes back, so the held layers stay put.
    if (st.baseScene && st.dragMutated)
        overlay.writeScene([&](TweenScene& s) { s = *st.baseScene; });
    return true;
}

struct SnapMatch {
    const SnapTarget* target = nullptr;
    double offset = 0;
};

// Checks every candidate against every target and keeps the pair with the smallest distance
// strictly below the threshold; on a tie the first pair found wins. The offset is candidate minus
// target, so subtracting it puts the candidate on the line: candidate 103, target 100, threshold 5
// gives offset 3.
SnapMatch bestMatch(const std::vector<double>& candidates, const std::vector<SnapTarget>& targets, double threshold)
{
    SnapMatch match;
    for (double c : candidates) {
        for (const SnapTarget& t : targets) {
            const double d = std::abs(c - t.value);
            if (d < threshold && (!match.target || d < std::abs(match.offset))) {
                match.target = &t;
                match.offset = c - t.value;
            }
        }
    }
    return match;
}

std::optional<Guide> guideOf(const SnapMatch& m)
{
    if (!m.target)
        return std::nullopt;
    return Guide{m.target->value, m.target->fromLayer, m.target->label};
}

} // namespace

// Rounds to whole points, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
double nearest(double v)
{
    return std::round(v);
}

CanvasGesture::~CanvasGesture() = default;

// ---- pan ------------------------------------------------------------------------------------------

void PanGesture::apply(InteractionOverlay& overlay, Point view, const Modifiers&)
{
    // The pan is the pan at the press plus the pointer's movement in view points, with no scaling
    // by the fit.
    const DragState& st = overlay.state();
    overlay.setPan(
        {st.panAtDragStart.x + (view.x - st.dragStartView.x), st.panAtDragStart.y + (view.y - st.dragStartView.y)});
}

// ---- marquee --------------------------------------------------------------------------------------

void MarqueeGesture::apply(InteractionOverlay& overlay, Point view, const Modifiers&)
{
    DragState& st = overlay.mutableState();
    CanvasModel& model = overlay.model();
    const Point s = overlay.sceneFromView(view);
    const Point a = st.dragStartScene;
    // The band is normalized to a non-negative size: a press at (50, 40) and a pointer at (10, 70)
    // give (10, 40, 40, 30).
    const Rect band{std::min(s.x, a.x), std::min(s.y, a.y), std::abs(s.x - a.x), std::abs(s.y - a.y)};
    st.marqueeRect = band;
    // Starts from the selection held at the press, so the band only adds layers and never drops
    // what was already selected.
    OrderedSet<Uuid> selection = st.marqueeBaseSelection;
    // A press that has not moved selects nothing by its empty band: a click beside a line or a
    // turned layer, inside its unturned frame, must not pick what the press test just missed.
    if (band.width == 0 && band.height == 0) {
        model.setSelectedLayerIDs(selection);
        return;
    }
    const double t = model.playhead();
    // Only top-level layers are tested, each by its resolved position and size with rotation and
    // scale ignored.
    for (const Layer& layer : model.activeScene().layers) {
        if (!isPickable(layer, t))
            continue;
        const LayerFrame r = resolveFrame(layer, t);
        if (intersects(band, Rect{r.transform.x, r.transform.y, r.size.width, r.size.height}))
            selection.insert(layer.id);
    }
    model.setSelectedLayerIDs(selection);
}

// ---- body move ------------------------------------------------------------------------------------

namespace {

// Carries one event's rounded move (the same dx, dy for every selected layer) together with the
// drag state it reads each layer's start transform and keyframe values from.
struct BodyWrite {
    const DragState& st;
    const OrderedSet<Uuid>& selection;
    double dx = 0;
    double dy = 0;
    Size sceneSize;
    bool keyframeAtPlayhead = true;
    double playhead = 0;

    void apply(Layer& layer) const
    {
        // A layer with no recorded start transform is left as the base scene has it.
        auto t0It = st.initialMultiTransforms.find(layer.id);
        if (t0It == st.initialMultiTransforms.end())
            return;
        const Transform& t0 = t0It->second;
        double nx = t0.x + dx;
        double ny = t0.y + dy;
        // A zoom layer is clamped inside the scene: in a scene 1920 wide, a zoom 400 wide at nx
        // 1700 stops at 1520.
        if (layer.kind == LayerKind::zoom) {
            nx = std::max(0.0, std::min(nx, sceneSize.width - layer.size.width));
            ny = std::max(0.0, std::min(ny, sceneSize.height - layer.size.height));
        }
        // Near-zero moves return before any write, so the layer keeps its base-scene values.
        if (std::abs(dx) <= 0.001 && std::abs(dy) <= 0.001)
            return;
        layer.transform.x = nx;
        layer.transform.y = ny;
        // An unlocked fixed group moves only its frame: its children are shifted back by the same
        // (clamped) amount, so they keep their place in the scene. The base copy is restored
        // first, so this shift is applied once per event.
        if (layer.kind == LayerKind::group && layer.groupSizeMode == GroupSizeMode::fixed && !layer.groupFixedLocked) {
            for (Layer& child : layer.children) {
                child.transform.x -= nx - t0.x;
                child.transform.y -= ny - t0.y;
            }
        }
        // Recorded start keyframe values are passed when the layer has them; otherwise null.
        auto keys = st.initialKeyframeValues.find(layer.id);
        writeMoveKeyframes(layer, keyframeAtPlayhead, playhead, t0, nx, ny, dx, dy,
                           keys == st.initialKeyframeValues.end() ? nullptr : &keys->second, pureResolver());
    }

    // Every selected layer moves once: a layer whose selected ancestor already carries it is left
    // alone (an unlocked fixed group does not carry its children).
    void walk(std::vector<Layer>& layers, bool carried) const
    {
        for (Layer& layer : layers) {
            const bool selected = selection.contains(layer.id);
            if (selected && !carried)
                apply(layer);
            // A selected layer that moved carries its subtree, except an unlocked fixed group,
            // whose children stay behind.
            const bool carries = selected && !carried &&
                !(layer.kind == LayerKind::group && layer.groupSizeMode == GroupSizeMode::fixed &&
                  !layer.groupFixedLocked);
            walk(layer.children, carried || carries);
        }
    }
};

} // namespace

void BodyMoveGesture::apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers)
{
    DragState& st = overlay.mutableState();
    if (!st.initialLayer || !st.baseScene)
        return;
    CanvasModel& model = overlay.model();
    const Point s = overlay.sceneFromView(view);
    Point d{s.x - st.dragStartScene.x, s.y - st.dragStartScene.y};
    // The guard sees the raw delta, before shift constraining or snapping.
    if (holdGuardFires(overlay, view, d, true))
        return;
    // Nothing is written until the pointer has gone kBodyArmDistance view points; once armed, the
    // drag stays armed even if the pointer comes back.
    if (!st.bodyDragArmed) {
        if (distance(view, st.dragStartView) < kBodyArmDistance)
            return;
        st.bodyDragArmed = true;
    }
    // Shift keeps only the larger axis of the move; when both are equal, the horizontal move is
    // kept.
    if (modifiers.shift) {
        if (std::abs(d.y) > std::abs(d.x))
            d.x = 0;
        else
            d.y = 0;
    }

    const Layer& dragged = *st.initialLayer;
    const auto t0It = st.initialMultiTransforms.find(dragged.id);
    // The dragged layer's start transform comes from the multi-selection map, else from the stored
    // layer.
    const Transform t0 = t0It != st.initialMultiTransforms.end() ? t0It->second : dragged.transform;
    const Point off = st.draggedAncestorOffset;
    // Candidates in scene space: where the layer is drawn at the playhead, plus its groups' offset.
    const double x0 = t0.x + off.x + d.x;
    const double y0 = t0.y + off.y + d.y;
    std::vector<double> cx;
    std::vector<double> cy;
    // A group snaps by the left, centre and right (top, middle, bottom) of its hit rectangle; any
    // other layer uses its anchor as the middle line, so x0 100, width 200 and anchorX 0.5 give
    // 100, 200 and 300.
    if (dragged.kind == LayerKind::group) {
        const LayerResolver resolve = pureResolver();
        const SceneAt at{*st.baseScene, model.playhead(), resolve};
        if (const NullableRect b = groupHitRect(dragged, at)) {
            const double bx = minX(*b) + off.x + d.x;
            const double by = minY(*b) + off.y + d.y;
            const double bw = std::abs(b->width);
            const double bh = std::abs(b->height);
            cx = {bx, bx + bw / 2, bx + bw};
            cy = {by, by + bh / 2, by + bh};
        } else {
            cx = {x0};
            cy = {y0};
        }
    } else {
        // The size as shown at the playhead, like the position.
        const Size size = resolveFrame(dragged, model.playhead()).size;
        cx = {x0, x0 + size.width * t0.anchorX, x0 + size.width};
        cy = {y0, y0 + size.height * t0.anchorY, y0 + size.height};
    }

    SnapMatch mx;
    SnapMatch my;
    // Command turns snapping off; the matches stay empty with offset 0.
    if (!modifiers.command) {
        // kSnapDistance is in view points, so it is divided by the fit scale (kept at least 0.001)
        // to become scene units: at scale 0.5 the reach is twice as many scene points.
        const double threshold = kSnapDistance / std::max(overlay.fit().scale, 0.001);
        mx = bestMatch(cx, st.snap.x, threshold);
        my = bestMatch(cy, st.snap.y, threshold);
    }
    // The snap offset is measured in scene space but applied in parent space, where the ancestor
    // offset cancels. For t0.x 90 and d.x 13.4, candidate 103.4 meets target 100 with offset 3.4,
    // so fx is 100.
    const double fx = nearest(t0.x + d.x - mx.offset);
    const double fy = nearest(t0.y + d.y - my.offset);
    st.guideX = guideOf(mx);
    st.guideY = guideOf(my);

    // Every selected layer moves by the dragged layer's rounded, snapped delta, so the selection
    // keeps its spacing.
    const double dx = fx - t0.x;
    const double dy = fy - t0.y;
    const TweenScene& base = *st.baseScene;
    BodyWrite write{st,
                    model.selectedLayerIDs(),
                    dx,
                    dy,
                    {base.width, base.height},
                    model.boolPreference(canvasprefs::keyframeAtPlayhead, true),
                    model.playhead()};
    overlay.writeScene([&](TweenScene& scene) {
        scene = base;
        write.walk(scene.layers, false);
    });
    // Once set, dragMutated stays set, even if a later event brings the layers back to their
    // start.
    if (std::abs(dx) > 0.001 || std::abs(dy) > 0.001)
        st.dragMutated = true;
}

// ---- resize ---------------------------------------------------------------------------------------

namespace {

// sx and sy say how a local movement changes width and height (-1 for west and top, 0 on an axis
// the handle leaves alone); ax and ay are the share of the size change that moves the position, so
// the opposite side stays put. For nw, 10 more width moves x by -10.
struct HandleFactors {
    double sx, sy, ax, ay;
};

HandleFactors factors(Handle h)
{
    switch (h) {
    case Handle::nw:
        return {-1, -1, 1, 1};
    case Handle::n:
        return {0, -1, 0.5, 1};
    case Handle::ne:
        return {1, -1, 0, 1};
    case Handle::e:
        return {1, 0, 0, 0.5};
    case Handle::se:
        return {1, 1, 0, 0};
    case Handle::s:
        return {0, 1, 0.5, 0};
    case Handle::sw:
        return {-1, 1, 1, 0};
    case Handle::w:
        return {-1, 0, 1, 0.5};
    }
    // Reached only by a value outside the eight handles.
    return {0, 0, 0, 0};
}

bool isEast(Handle h)
{
    return h == Handle::ne || h == Handle::e || h == Handle::se;
}
bool isWest(Handle h)
{
    return h == Handle::nw || h == Handle::sw || h == Handle::w;
}
bool isTop(Handle h)
{
    return h == Handle::nw || h == Handle::n || h == Handle::ne;
}
bool isBottom(Handle h)
{
    return h == Handle::se || h == Handle::s || h == Handle::sw;
}
bool isCorner(Handle h)
{
    return h == Handle::nw || h == Handle::ne || h == Handle::se || h == Handle::sw;
}

} // namespace

ResizeResult computeResize(const Layer& start, Handle handle, Point delta, const Modifiers& modifiers,
                           bool aspectLockedDefault, Size scene, double fitScale,
                           const std::optional<Size>& ratioSource, bool fullScreenZoom)
{
    const double w = start.size.width;
    const double h = start.size.height;
    const double x = start.transform.x;
    const double y = start.transform.y;
    // The scene delta is turned into the layer's unrotated axes and divided by its scale, with a
    // zero scale taken as 1. At rotation 90, delta (0, 10) gives ldx 10 and ldy 0. Option doubles
    // it and anchors at the centre, so both sides move.
    const double theta = start.transform.rotation * kPi / 180;
    const double sX = start.transform.scaleX == 0 ? 1 : start.transform.scaleX;
    const double sY = start.transform.scaleY == 0 ? 1 : start.transform.scaleY;
    const double m = modifiers.option ? 2 : 1;
    const double ldx = ((delta.x * std::cos(theta) + delta.y * std::sin(theta)) / sX) * m;
    const double ldy = ((delta.y * std::cos(theta) - delta.x * std::sin(theta)) / sY) * m;
    const HandleFactors f = factors(handle);
    const double ax = modifiers.option ? 0.5 : f.ax;
    const double ay = modifiers.option ? 0.5 : f.ay;
    // A west drag with ldx -20 gives dw 20, because sx is -1.
    double dw = f.sx != 0 ? ldx / f.sx : 0;
    double dh = f.sy != 0 ? ldy / f.sy : 0;

    const bool fixedRatio = ratioSource.has_value();
    // Shift flips the lock relative to the preference; a ratio source always locks.
    const bool locked = fixedRatio || (modifiers.shift != aspectLockedDefault);
    // A locked corner projects the movement onto the diagonal from the fixed corner and scales
    // both sides by one factor k. For 200 × 100 at se with ldx 20, ldy 0: the diagonal is about
    // 223.6, the projection about 17.9, k is about 1.08, so dw is 16 and dh is 8.
    if (locked && isCorner(handle) && w > 0 && h > 0) {
        const double vx = f.sx * w;
        const double vy = f.sy * h;
        const double len = std::hypot(vx, vy);
        const double k = (len + (ldx * vx + ldy * vy) / len) / len;
        dw = w * k - w;
        dh = h * k - h;
    }
    // The sizes are rounded and never go below 1.
    double newW = std::max(1.0, nearest(w + dw));
    double newH = std::max(1.0, nearest(h + dh));

    // The side that changed more drives the other through r = height / width; when neither
    // changed, the width drives. With a 1920 × 1080 source, r is 0.5625 and a width of 400 gives a
    // height of 225.
    if (ratioSource && ratioSource->width > 0 && ratioSource->height > 0) {
        const double r = ratioSource->height / ratioSource->width;
        const double cw = std::abs(newW - w);
        const double ch = std::abs(newH - h);
        if (cw <= 0.0001) {
            if (ch > 0.0001)
                newW = std::max(1.0, nearest(newH / r));
            else
                newH = std::max(1.0, nearest(newW * r));
        } else if (ch > 0.0001 && cw < ch) {
            newW = std::max(1.0, nearest(newH / r));
        } else {
            newH = std::max(1.0, nearest(newW * r));
        }
    }
    // Moves the position by the anchor's share of the change: a west drag from x 50 that grows the
    // width from 200 to 220 puts x at 30.
    double newX = nearest(x + ax * (w - newW));
    double newY = nearest(y + ay * (h - newH));

    const double W = scene.width;
    const double H = scene.height;
    // A full-screen zoom is shrunk to fit the scene on each axis in turn, keeping its ratio, then
    // clamped inside; it never snaps, even without command.
    if (fullScreenZoom) {
        if (newW > W) {
            newH = std::max(1.0, nearest(newH * W / newW));
            newW = W;
        }
        if (newH > H) {
            newW = std::max(1.0, nearest(newW * H / newH));
            newH = H;
        }
        newX = std::max(0.0, std::min(newX, W - newW));
        newY = std::max(0.0, std::min(newY, H - newH));
        return {newX, newY, newW, newH};
    }
    if (modifiers.command)
        return {newX, newY, newW, newH};

    // Resizes snap only to the scene's 0, middle and far edge, taking the first of these within
    // the threshold, in that order.
    const double threshold = kSnapDistance / std::max(fitScale, 0.001);
    bool snappedV = false;
    bool snappedH = false;
    const double xs[3] = {0, W / 2, W};
    const double ys[3] = {0, H / 2, H};
    // An east handle snaps the right edge by changing the width; a west handle moves x and takes
    // the same amount off the width, so the right edge stays.
    if (isEast(handle)) {
        for (double t : xs)
            if (std::abs(newX + newW - t) < threshold) {
                newW = std::max(1.0, nearest(t - newX));
                snappedV = true;
                break;
            }
    } else if (isWest(handle)) {
        for (double t : xs)
            if (std::abs(newX - t) < threshold) {
                const double dd = nearest(t - newX);
                newX += dd;
                newW = std::max(1.0, newW - dd);
                snappedV = true;
                break;
            }
    }
    if (isBottom(handle)) {
        for (double t : ys)
            if (std::abs(newY + newH - t) < threshold) {
                newH = std::max(1.0, nearest(t - newY));
                snappedH = true;
                break;
            }
    } else if (isTop(handle)) {
        for (double t : ys)
            if (std::abs(newY - t) < threshold) {
                const double dd = nearest(t - newY);
                newY += dd;
                newH = std::max(1.0, newH - dd);
                snappedH = true;
                break;
            }
    }
    // When locked, the snapped side drives the other by the start ratio; a vertical snap wins over
    // a horizontal one. For 200 × 100 snapped to width 300, the height becomes 150, and a top
    // handle moves y so the bottom edge stays.
    if (locked && isCorner(handle) && w > 0 && h > 0) {
        if (snappedV) {
            const double nh = std::max(1.0, nearest(h * newW / w));
            if (handle == Handle::nw || handle == Handle::ne)
                newY = nearest(newY + newH - nh);
            newH = nh;
        } else if (snappedH) {
            const double nw = std::max(1.0, nearest(w * newH / h));
            if (handle == Handle::nw || handle == Handle::sw)
                newX = nearest(newX + newW - nw);
            newW = nw;
        }
    }
    return {newX, newY, newW, newH};
}

void ResizeGesture::apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers)
{
    DragState& st = overlay.mutableState();
    if (!st.initialLayer || !st.baseScene)
        return;
    CanvasModel& model = overlay.model();
    const Point s = overlay.sceneFromView(view);
    const Point d{s.x - st.dragStartScene.x, s.y - st.dragStartScene.y};
    if (holdGuardFires(overlay, view, d, false))
        return;
    const Layer& start = *st.initialLayer;
    const TweenScene& base = *st.baseScene;
    std::optional<Size> ratioSource;
    // A full-screen zoom keeps the scene's ratio and a pip rendition its parent zoom's; anything
    // else has no fixed ratio.
    const bool fullScreenZoom = start.kind == LayerKind::zoom && start.zoomType == ZoomType::fullScreen;
    if (fullScreenZoom)
        ratioSource = Size{base.width, base.height};
    else if (start.pipRendition)
        if (const Layer* parent = pipParentZoom(base, start.id))
            ratioSource = parent->size;
    const ResizeResult r =
        computeResize(start, m_handle, d, modifiers, model.boolPreference(canvasprefs::sizeAspectLocked, false),
                      {base.width, base.height}, overlay.fit().scale, ratioSource, fullScreenZoom);
    const bool keyAtPlayhead = model.boolPreference(canvasprefs::keyframeAtPlayhead, true);
    const double playhead = model.playhead();
    bool found = false;
    overlay.writeScene([&](TweenScene& scene) {
        scene = base;
        found = mutateLayer(scene.layers, start.id, [&](Layer& layer) {
            // Auto-fitting text is left unchanged; other text is marked as sized by the user.
            if (layer.kind == LayerKind::text && layer.textAutoFit)
                return;
            if (layer.kind == LayerKind::text)
                layer.textUserResized = true;
            layer.size = {r.width, r.height};
            layer.transform.x = r.x;
            layer.transform.y = r.y;
            if (keyAtPlayhead)
                upsertResizeKeyframes(layer, playhead, r.x, r.y, r.width, r.height);
        });
        // Resizing a pip zoom gives each pip rendition child the new ratio at its own width: a
        // zoom 400 × 300 makes a child 200 wide 150 high.
        if (start.kind == LayerKind::zoom && start.zoomType == ZoomType::pictureInPicture) {
            for (Layer& top : scene.layers) {
                if (top.id != start.id)
                    continue;
                for (Layer& child : top.children)
                    if (child.pipRendition)
                        child.size.height = std::max(1.0,
                                                     nearest((std::max(1.0, r.height) / std::max(1.0, r.width)) *
                                                             std::max(1.0, child.size.width)));
            }
        }
    });
    if (found)
        st.dragMutated = true;
}

// ---- rotate ---------------------------------------------------------------------------------------

double snappedAngle(double raw, const Modifiers& modifiers)
{
    if (modifiers.command)
        return raw;
    // Snaps to the nearest multiple of 15 (45 with shift) only within 3 degrees: raw 43 becomes
    // 45, while raw 40 stays 40.
    const double step = modifiers.shift ? 45 : 15;
    const double s = step * nearest(raw / step);
    return std::abs(raw - s) < 3 ? s : raw;
}

void RotateGesture::apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers)
{
    DragState& st = overlay.mutableState();
    if (!st.initialLayer || !st.baseScene)
        return;
    const Point s = overlay.sceneFromView(view);
    const Point p = st.rotatePivot;
    const double a = std::atan2(s.y - p.y, s.x - p.x);
    // The turn of the pointer around the pivot since the press, added to the start rotation; the
    // result is not brought into any range.
    const double raw = (a - st.rotateStartAngle) * 180 / kPi + st.initialLayer->transform.rotation;
    const double angle = snappedAngle(raw, modifiers);
    const TweenScene& base = *st.baseScene;
    const Uuid id = st.initialLayer->id;
    bool found = false;
    overlay.writeScene([&](TweenScene& scene) {
        scene = base;
        found = mutateLayer(scene.layers, id, [&](Layer& layer) { layer.transform.rotation = angle; });
    });
    if (found)
        st.dragMutated = true;
}

// ---- line points ----------------------------------------------------------------------------------

void LinePointGesture::apply(InteractionOverlay& overlay, Point view, const Modifiers& modifiers)
{
    DragState& st = overlay.mutableState();
    if (!st.initialLayer || !st.baseScene || st.linePointIndex < 0)
        return;
    const Point t{view.x - st.dragStartView.x, view.y - st.dragStartView.y};
    // Nothing is written until the pointer has gone 1 view point from the press.
    if (!st.linePointMoved) {
        if (std::hypot(t.x, t.y) < 1)
            return;
        st.linePointMoved = true;
    }
    CanvasModel& model = overlay.model();
    const TweenScene& base = *st.baseScene;
    const Uuid id = st.initialLayer->id;
    // The layer is read from the snapshot, so each event starts from the drag-start geometry.
    const Layer* cur = findLayerPtr(base.layers, id);
    if (!cur)
        return;
    const double scale = std::max(overlay.fit().scale, 0.001);
    // The new point is the start point plus the view movement divided by the fit scale.
    const Point n{st.linePointInitialScene.x + t.x / scale, st.linePointInitialScene.y + t.y / scale};
    const LayerResolver resolve = pureResolver();
    // Subtracting the ancestors' offset turns scene points into the layer's parent space.
    const Point o = ancestorOffset(SceneAt{base, model.playhead(), resolve}, id);
    const std::size_t i = static_cast<std::size_t>(st.linePointIndex);

    // Arc and wave lines are rebuilt to span their two ends: the width is their distance (at least
    // 2), the rotation is their angle, and the height is kept.
    if (cur->lineShape == LineShape::arc || cur->lineShape == LineShape::wave) {
        const std::vector<Point> pts = linePresetSelectionPoints(*cur);
        if (pts.size() != 2)
            return;
        const Point fixed = st.lineEndpointFixedScene;
        // Which end is left is decided by the stored points' order, not by where the dragged end
        // now is.
        const bool draggedIsLeft = pts[i].x < pts[i == 0 ? 1 : 0].x;
        const Point left = draggedIsLeft ? n : fixed;
        const Point right = draggedIsLeft ? fixed : n;
        const double len = std::max(std::hypot(right.x - left.x, right.y - left.y), 2.0);
        const double theta = std::atan2(right.y - left.y, right.x - left.x) * 180 / kPi;
        const double h = cur->size.height;
        // Solves for the position that puts the middle of the left edge, local (0, h/2) turned
        // about the anchor, on the left end: left = position + anchor + turned vector.
        const Point a{cur->transform.anchorX * len, cur->transform.anchorY * h};
        const double c = std::cos(theta * kPi / 180);
        const double s = std::sin(theta * kPi / 180);
        const Point v{0 - a.x, h / 2 - a.y};
        const Point rv{c * v.x - s * v.y, s * v.x + c * v.y};
        const double x = left.x - o.x - a.x - rv.x;
        const double y = left.y - o.y - a.y - rv.y;
        overlay.writeScene([&](TweenScene& scene) {
            scene = base;
            mutateLayer(scene.layers, id, [&](Layer& layer) {
                layer.size.width = len;
                layer.transform.x = x;
                layer.transform.y = y;
                layer.transform.rotation = theta;
            });
        });
        st.dragMutated = true;
        return;
    }

    // Freeform: the scene point into the layer's own space through its full placement.
    const auto inverse = cur->transform.affine(cur->size).inverted();
    // A placement that cannot be inverted, such as a zero scale, writes nothing.
    if (!inverse)
        return;
    Point q = inverse->map({n.x - o.x, n.y - o.y});
    const std::vector<Point>& points = cur->linePoints;
    // Shift turns the direction from the previous point (from point 1 when point 0 is dragged) to
    // a multiple of 45 degrees and keeps the distance; a move of (10, 1) becomes about (10.05, 0).
    if (modifiers.shift) {
        std::optional<Point> reference;
        if (i >= 1 && i - 1 < points.size())
            reference = points[i - 1];
        else if (i == 0 && points.size() >= 2)
            reference = points[1];
        if (reference) {
            const double dx = q.x - reference->x;
            const double dy = q.y - reference->y;
            const double dist = std::hypot(dx, dy);
            if (dist > 0.001) {
                const double step = kPi / 4;
                const double angle = nearest(std::atan2(dy, dx) / step) * step;
                q = {reference->x + dist * std::cos(angle), reference->y + dist * std::sin(angle)};
            }
        }
    }
    overlay.writeScene([&](TweenScene& scene) {
        scene = base;
        mutateLayer(scene.layers, id, [&](Layer& layer) {
            // The index is checked against the fresh copy before the bounds are normalized again.
            if (i < layer.linePoints.size()) {
                layer.linePoints[i] = q;
                normalizeLineBounds(layer);
            }
        });
    });
    st.dragMutated = true;
}

std::unique_ptr<CanvasGesture> makeGesture(const DragMode& mode)
{
    switch (mode.kind) {
    case DragKind::pan:
        return std::make_unique<PanGesture>();
    case DragKind::marquee:
        return std::make_unique<MarqueeGesture>();
    case DragKind::body:
        return std::make_unique<BodyMoveGesture>();
    case DragKind::resize:
        return std::make_unique<ResizeGesture>(mode.handle);
    case DragKind::rotate:
        return std::make_unique<RotateGesture>();
    case DragKind::linePoint:
        return std::make_unique<LinePointGesture>();
    }
    // A drag kind not listed above gets no gesture.
    return nullptr;
}

} // namespace knt::canvas
