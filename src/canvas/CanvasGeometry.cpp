/*
 * Geometry for canvas hit testing, transform handles, selection bounds and snapping. Points move
 * between a layer's local box, scene coordinates through its transform's affine, and view
 * coordinates through SceneFit. Nested layers are placed by evaluating their top-level ancestor
 * into a DrawNode tree, with a fallback that adds enclosing groups' offsets. Topmost hits scan
 * layers from last to first. Most functions take a SceneAt carrying the scene, time and resolver,
 * and none keep state.
 */
#include "canvas/CanvasGeometry.h"

#include "model/LayerLookup.h"
#include "model/LayerQueries.h"
#include "render/eval/GroupLayout.h"
#include "render/eval/PipViewport.h"
#include "render/eval/SceneEvaluator.h"
#include "render/lines/LineGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace knt::canvas {

namespace {

Point mapToView(const SceneFit& fit, const Layer& layer, Point local)
{
    return fit.map(layer.transform.affine(layer.size).map(local));
}

Rect boxOf(const Layer& layer, const std::optional<Rect>& subRect)
{
    return subRect ? *subRect : Rect{0, 0, layer.size.width, layer.size.height};
}

// Depth-first, the node itself before its children.
const DrawNode* findNode(const DrawNode& node, const Uuid& id)
{
    if (node.layer->id == id)
        return &node;
    for (const DrawNode& child : node.children)
        if (const DrawNode* found = findNode(child, id))
            return found;
    return nullptr;
}

// Adds each enclosing group's resolved x and y on the way down. Group rotation and scale are not
// applied, and non-group layers with children pass the offset on unchanged. Returns false, leaving
// out untouched, when id is absent.
bool ancestorOffsetWalk(const std::vector<Layer>& layers, const Uuid& id, Point offset, const SceneAt& at, Point& out)
{
    for (const Layer& layer : layers) {
        if (layer.id == id) {
            out = offset;
            return true;
        }
        if (layer.children.empty())
            continue;
        Point childOffset = offset;
        if (layer.kind == LayerKind::group) {
            const LayerFrame g = resolveFrame(layer, at.time);
            childOffset = {offset.x + g.transform.x, offset.y + g.transform.y};
        }
        if (ancestorOffsetWalk(layer.children, id, childOffset, at, out))
            return true;
    }
    return false;
}

// Children are tried last to first, and locked ones are skipped. Groups are searched recursively
// but never returned, so any result is a non-group layer.
std::optional<Uuid> childHitInNode(const DrawNode& node, Point scenePt)
{
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
        if (it->layer->isLocked)
            continue;
        if (it->layer->kind == LayerKind::group) {
            if (auto found = childHitInNode(*it, scenePt))
                return found;
            continue;
        }
        if (pointIsInside(scenePt, it->layer))
            return it->layer->id;
    }
    return std::nullopt;
}

} // namespace

// Fractions of the box: nw is (0,0), e is (1,0.5), se is (1,1).
Point handleUnit(Handle handle)
{
    switch (handle) {
    case Handle::nw:
        return {0, 0};
    case Handle::n:
        return {0.5, 0};
    case Handle::ne:
        return {1, 0};
    case Handle::e:
        return {1, 0.5};
    case Handle::se:
        return {1, 1};
    case Handle::s:
        return {0.5, 1};
    case Handle::sw:
        return {0, 1};
    case Handle::w:
        return {0, 0.5};
    }
    return {0, 0};
}

// cropRect is in fractions of the layer size. Each edge is clamped to [0,1], with the far edge
// never before the near one, and each side is at least 1. A 400×200 image with crop {0.25, 0.5,
// 0.5, 0.25} gives {100, 100, 200, 50}.
std::optional<Rect> mediaCropSubRect(const Layer& layer)
{
    if (layer.cropMode != CropMode::manual || (layer.kind != LayerKind::image && layer.kind != LayerKind::video))
        return std::nullopt;
    const Rect c = layer.cropRect;
    const double x0 = std::clamp(minX(c), 0.0, 1.0);
    const double y0 = std::clamp(minY(c), 0.0, 1.0);
    const double x1 = std::clamp(maxX(c), x0, 1.0);
    const double y1 = std::clamp(maxY(c), y0, 1.0);
    const double w = layer.size.width;
    const double h = layer.size.height;
    return Rect{w * x0, h * y0, std::max(w * (x1 - x0), 1.0), std::max(h * (y1 - y0), 1.0)};
}

Point handleViewPoint(const SceneFit& fit, Handle handle, const Layer& layer, const std::optional<Rect>& subRect)
{
    const Rect r = boxOf(layer, subRect);
    const Point u = handleUnit(handle);
    return mapToView(fit, layer, {r.x + u.x * r.width, r.y + u.y * r.height});
}

// The direction runs from the top-centre handle to a point one unit above it in layer space,
// mapped to view, so the handle follows rotation and flips. The handle sits kRotateHandleOffset
// view units along that direction. The 0.0001 floor keeps the division finite when the mapping
// collapses.
Point rotateHandleViewPoint(const SceneFit& fit, const Layer& layer, const std::optional<Rect>& subRect)
{
    const Point t = handleViewPoint(fit, Handle::n, layer, subRect);
    const Rect r = boxOf(layer, subRect);
    const Point q = mapToView(fit, layer, {r.x + r.width / 2, r.y - 1});
    const Point d{q.x - t.x, q.y - t.y};
    const double len = std::max(std::hypot(d.x, d.y), 0.0001);
    return {t.x + d.x / len * kRotateHandleOffset, t.y + d.y / len * kRotateHandleOffset};
}

// Tests run in order. First the rotate handle (zoom layers have none), then a square around each
// handle. A point inside the frame then returns none. Last comes the round hit radius, which
// therefore only adds reach outside the frame.
std::optional<HandleHit> handleHitAt(const SceneFit& fit, const Layer& placed, Point view)
{
    const std::optional<Rect> sub = mediaCropSubRect(placed);
    const auto within = [&](Point c, double radius) { return std::hypot(view.x - c.x, view.y - c.y) <= radius; };
    if (placed.kind != LayerKind::zoom && within(rotateHandleViewPoint(fit, placed, sub), kHandleHitRadius))
        return HandleHit{true};
    // The extra half unit lets a press on the square's drawn edge still count.
    const double square = kHandleSquareHalfSide + 0.5;
    for (Handle handle : kAllHandles) {
        const Point c = handleViewPoint(fit, handle, placed, sub);
        if (std::abs(view.x - c.x) <= square && std::abs(view.y - c.y) <= square)
            return HandleHit{false, handle};
    }
    // Inside the frame: the view point in the layer's own box (a frame of no extent has no inside).
    if (fit.scale > 0) {
        // Undoes SceneFit's scale and origin to get a scene point.
        const Point scenePt{(view.x - fit.originX) / fit.scale, (view.y - fit.originY) / fit.scale};
        if (const auto inverse = placed.transform.affine(placed.size).inverted()) {
            const Point local = inverse->map(scenePt);
            const Rect box = boxOf(placed, sub);
            if (local.x >= minX(box) && local.x <= maxX(box) && local.y >= minY(box) && local.y <= maxY(box))
                return std::nullopt;
        }
    }
    for (Handle handle : kAllHandles)
        if (within(handleViewPoint(fit, handle, placed, sub), kHandleHitRadius))
            return HandleHit{false, handle};
    return std::nullopt;
}

// For each segment, t is p's projection clamped to [0,1], and a zero-length segment measures to
// its start. p (5,5) against (0,0)-(10,0) gives t 0.5 and distance 5. Fewer than two points give
// the largest double, so nothing is near.
double distanceFromPolyline(Point p, const std::vector<Point>& points)
{
    if (points.size() < 2)
        return std::numeric_limits<double>::max();
    double best = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[i + 1];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        double t = 0;
        if (len2 > 0)
            t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
    }
    return best;
}

namespace {

// The scene point in the box's own coordinates; none when the transform cannot be inverted.
std::optional<Point> localPoint(Point scenePt, const Transform& transform, Size size)
{
    // A zero scale collapses the box, leaving no local point.
    if (transform.scaleX == 0 || transform.scaleY == 0)
        return std::nullopt;
    const auto inverse = transform.affine(size).inverted();
    if (!inverse)
        return std::nullopt;
    return inverse->map(scenePt);
}

// pointIsInside for a layer that is not a line, from its frame alone (no copy of the layer).
bool pointIsInsideFrame(Point scenePt, const LayerFrame& frame)
{
    const std::optional<Point> p = localPoint(scenePt, frame.transform, frame.size);
    return p && p->x >= 0 && p->x <= frame.size.width && p->y >= 0 && p->y <= frame.size.height;
}

} // namespace

// Lines are hit near their drawn path rather than anywhere in their box. Other kinds, freeform
// lines with under two points and unlisted line shapes use the box from 0 to width and height.
bool pointIsInside(Point scenePt, const Layer& layer)
{
    const std::optional<Point> local = localPoint(scenePt, layer.transform, layer.size);
    if (!local)
        return false;
    const Point p = *local;
    const double w = layer.size.width;
    const double h = layer.size.height;
    if (layer.kind == LayerKind::line) {
        // In the layer's own units: a stroke width of 4 gives 17, and the tolerance is never under
        // 14.
        const double tolerance = std::max(14.0, 14.0 + 0.75 * layer.strokeWidth);
        switch (layer.lineShape) {
        case LineShape::freeform:
            if (layer.linePoints.size() >= 2)
                return distanceFromPolyline(p, layer.linePoints) <= tolerance;
            break;
        case LineShape::arc: {
            // A quadratic Bézier from (0, h/2) to (w, h/2), sampled at 49 points. Its control
            // point drops by lineArcBend times half the height, times k. k is 1 up to width 200
            // and grows to 2 at 800, so width 500 gives k 1.5.
            const double k = w >= 200 ? 1 + std::min((w - 200) / 600, 1.0) : 1.0;
            const Point c{w / 2, h / 2 + layer.lineArcBend * h / 2 * k};
            std::vector<Point> samples;
            samples.reserve(49);
            for (int i = 0; i <= 48; ++i) {
                const double t = i / 48.0;
                const double u = 1 - t;
                samples.push_back(
                    {u * u * 0 + 2 * u * t * c.x + t * t * w, u * u * (h / 2) + 2 * u * t * c.y + t * t * (h / 2)});
            }
            return distanceFromPolyline(p, samples) <= tolerance;
        }
        case LineShape::wave:
            return distanceFromPolyline(p,
                                        lines::waveSamples(Rect{0, 0, w, h}, layer.lineWaveFrequency,
                                                           layer.lineWaveAmplitude, layer.lineArcReversed)) <=
                tolerance;
        default:
            break;
        }
    }
    return p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h;
}

// Lines need the fully resolved layer for their shape data. Other kinds need only the resolved
// frame.
bool hitsResolved(Point scenePt, const Layer& stored, double time, const LayerResolver& resolve)
{
    if (stored.kind == LayerKind::line)
        return pointIsInside(scenePt, resolve(stored, time));
    return pointIsInsideFrame(scenePt, resolveFrame(stored, time));
}

NullableRect groupHitRect(const Layer& storedGroup, const SceneAt& at)
{
    return groupVisualAABB(storedGroup, at.time, at.resolve);
}

// Zero for top-level layers and for ids not in the tree.
Point ancestorOffset(const SceneAt& at, const Uuid& id)
{
    Point out;
    ancestorOffsetWalk(at.scene.layers, id, {0, 0}, at, out);
    return out;
}

bool isTopLevel(const TweenScene& scene, const Uuid& id)
{
    return std::any_of(scene.layers.begin(), scene.layers.end(), [&](const Layer& l) { return l.id == id; });
}

// The layer as drawn at at.time, in scene coordinates. Top-level layers are resolved directly, and
// nested ones come from their top-level ancestor's evaluated tree. If evaluation yields nothing or
// the id is not drawn, the resolved layer is shifted by ancestorOffset. An unknown id gives none.
std::optional<Layer> placedLayer(const SceneAt& at, const Uuid& id)
{
    const std::vector<const Layer*> path = layerPath(at.scene.layers, id);
    if (path.empty())
        return std::nullopt;
    if (path.size() == 1)
        return at.resolve(*path.front(), at.time);
    if (auto top =
            evaluateLayer(*path.front(), GroupContext::identity(), at.scene, at.time, EvaluateOptions{}, at.resolve)) {
        if (const DrawNode* node = findNode(*top, id))
            return node->layer;
    }
    Layer fallback = at.resolve(*path.back(), at.time);
    const Point o = ancestorOffset(at, id);
    fallback.transform.x += o.x;
    fallback.transform.y += o.y;
    return fallback;
}

bool isPickable(const Layer& layer, double time)
{
    return !layer.isHidden && !layer.isLocked && isVisible(layer, time);
}

// Only top-level layers are tested. A group is hit anywhere inside its visual bounding box, and
// its own id is returned, not a child's.
std::optional<Uuid> topmostHitLayerID(const SceneAt& at, Point scenePt)
{
    const auto& layers = at.scene.layers;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (!isPickable(*it, at.time))
            continue;
        if (it->kind == LayerKind::group) {
            const NullableRect r = groupHitRect(*it, at);
            if (r && scenePt.x >= minX(*r) && scenePt.x <= maxX(*r) && scenePt.y >= minY(*r) && scenePt.y <= maxY(*r))
                return it->id;
        } else if (hitsResolved(scenePt, *it, at.time, at.resolve)) {
            return it->id;
        }
    }
    return std::nullopt;
}

// Evaluates the group alone and returns the topmost unlocked non-group descendant under the point,
// at any depth.
std::optional<Uuid> topmostChildHit(const SceneAt& at, const Layer& storedGroup, Point scenePt)
{
    const auto node =
        evaluateLayer(storedGroup, GroupContext::identity(), at.scene, at.time, EvaluateOptions{}, at.resolve);
    if (!node)
        return std::nullopt;
    return childHitInNode(*node, scenePt);
}

// Checks descendants at every depth, but not the layer itself.
bool selectionContainsDescendant(const Layer& layer, const OrderedSet<Uuid>& selection)
{
    for (const Layer& child : layer.children) {
        if (selection.contains(child.id) || selectionContainsDescendant(child, selection))
            return true;
    }
    return false;
}

// Only selected, visible top-level layers count. Fixed-size groups use their unrotated frame, and
// other groups their visual bounds, or a zero-size box when empty. Other layers use the
// axis-aligned box of their four transformed corners.
NullableRect unionAABBOfSelected(const SceneAt& at, const OrderedSet<Uuid>& selection)
{
    NullableRect result;
    for (const Layer& layer : at.scene.layers) {
        if (layer.isHidden || !selection.contains(layer.id) || !isVisible(layer, at.time))
            continue;
        const LayerFrame r = resolveFrame(layer, at.time);
        Rect box;
        if (layer.kind == LayerKind::group) {
            if (layer.groupSizeMode == GroupSizeMode::fixed)
                box = Rect{r.transform.x, r.transform.y, r.size.width, r.size.height};
            else if (const NullableRect g = groupVisualAABB(layer, at.time, at.resolve))
                box = *g;
            else
                box = Rect{r.transform.x, r.transform.y, 0, 0};
        } else {
            const Affine m = r.transform.affine(r.size);
            const Point corners[4] = {m.map({0, 0}), m.map({r.size.width, 0}), m.map({r.size.width, r.size.height}),
                                      m.map({0, r.size.height})};
            double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
            for (const Point& c : corners) {
                x0 = std::min(x0, c.x);
                x1 = std::max(x1, c.x);
                y0 = std::min(y0, c.y);
                y1 = std::max(y1, c.y);
            }
            box = Rect{x0, y0, x1 - x0, y1 - y0};
        }
        result = unite(result, NullableRect(box));
    }
    return result;
}

std::optional<Layer> selectedAnyLayer(const TweenScene& scene, const OrderedSet<Uuid>& selection)
{
    if (selection.empty())
        return std::nullopt;
    if (const Layer* found = findLayerPtr(scene.layers, selection.first()))
        return *found;
    return std::nullopt;
}

const Layer* pipParentZoom(const TweenScene& scene, const Uuid& childId)
{
    for (const Layer& layer : scene.layers) {
        if (layer.kind != LayerKind::zoom || layer.zoomType != ZoomType::pictureInPicture)
            continue;
        for (const Layer& child : layer.children)
            if (child.id == childId)
                return &layer;
    }
    return nullptr;
}

// The scene's three lines per axis come first, flagged false. Each layer then adds left, centre
// and right, and top, middle and bottom, flagged true. A layer at x 100, 50 wide, gives 100, 125
// and 150. Rotated layers (0.001 or more), hidden ones, the excluded one and groups without bounds
// add nothing.
SnapTargets collectSnapTargets(const SceneAt& at, const std::optional<Uuid>& excluding)
{
    SnapTargets out;
    const double w = at.scene.width;
    const double h = at.scene.height;
    out.x = {{0, false, "Scene · left"}, {w * 0.5, false, "Scene · center"}, {w, false, "Scene · right"}};
    out.y = {{0, false, "Scene · top"}, {h * 0.5, false, "Scene · middle"}, {h, false, "Scene · bottom"}};
    for (const Layer& layer : at.scene.layers) {
        if ((excluding && layer.id == *excluding) || layer.isHidden)
            continue;
        const LayerFrame r = resolveFrame(layer, at.time);
        if (!(std::abs(r.transform.rotation) < 0.001))
            continue;
        Rect box;
        if (layer.kind == LayerKind::group) {
            const NullableRect g = groupHitRect(layer, at);
            if (!g)
                continue;
            box = *g;
        } else {
            box = Rect{r.transform.x, r.transform.y, r.size.width, r.size.height};
        }
        const double x0 = minX(box);
        const double y0 = minY(box);
        const double bw = std::abs(box.width);
        const double bh = std::abs(box.height);
        out.x.push_back({x0, true, layer.name + " · left"});
        out.x.push_back({x0 + bw * 0.5, true, layer.name + " · center"});
        out.x.push_back({x0 + bw, true, layer.name + " · right"});
        out.y.push_back({y0, true, layer.name + " · top"});
        out.y.push_back({y0 + bh * 0.5, true, layer.name + " · middle"});
        out.y.push_back({y0 + bh, true, layer.name + " · bottom"});
    }
    return out;
}

} // namespace knt::canvas
