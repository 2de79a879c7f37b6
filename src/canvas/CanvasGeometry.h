#pragma once

// Read-only geometry of the canvas: handle points, crop sub-rectangles, hit tests, group and
// selection boxes, ancestor offsets, the painter's placement of nested layers and snap targets.
// Widget-free; every function reads the scene it is given at one time through one resolver.

#include "model/Geometry.h"
#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/Uuid.h"
#include "render/eval/RectMath.h"
#include "render/eval/Resolver.h"
#include "render/paint/SceneFit.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace knt::canvas {

// The eight resize handles, in the order presses and cursors test them.
enum class Handle { nw, n, ne, e, se, s, sw, w };
inline constexpr std::array<Handle, 8> kAllHandles{Handle::nw, Handle::n, Handle::ne, Handle::e,
                                                   Handle::se, Handle::s, Handle::sw, Handle::w};
// The handle's place on its rectangle as fractions of width and height.
Point handleUnit(Handle handle);

// View points between the top-middle handle and the rotate handle.
inline constexpr double kRotateHandleOffset = 28;
// How near (view points) a press or the pointer must come to a handle.
inline constexpr double kHandleHitRadius = 10;
// Half the side (view points) of a resize handle's drawn square; its 1-point outline reaches half a
// point beyond.
inline constexpr double kHandleSquareHalfSide = 4;

// What the geometry reads: a scene at a time through a resolver (the canvas's cached one).
struct SceneAt {
    const TweenScene& scene;
    double time;
    const LayerResolver& resolve;
};

// The visible local part of a manually cropped image or video (at least 1 × 1); none otherwise.
std::optional<Rect> mediaCropSubRect(const Layer& layer);

// A handle of `layer` (its transform taken in scene space) in view coordinates, on `subRect` or the
// layer's box.
Point handleViewPoint(const SceneFit& fit, Handle handle, const Layer& layer, const std::optional<Rect>& subRect);
// The rotate handle: 28 view points beyond the top-middle handle along the layer's local "up".
Point rotateHandleViewPoint(const SceneFit& fit, const Layer& layer, const std::optional<Rect>& subRect);

// What a press or the pointer at `view` takes of the handles drawn on `placed` (its transform in
// scene space): the rotate handle (never a zoom layer's) within the hit radius; else the first
// resize handle whose drawn square holds the point; else, outside the layer's frame, the first
// resize handle within the hit radius. Inside the frame only the drawn squares count, so a layer
// smaller than its handles' reach can still be moved by its body.
struct HandleHit {
    bool rotate = false;
    Handle handle = Handle::nw; // a resize handle, unless rotate
};
std::optional<HandleHit> handleHitAt(const SceneFit& fit, const Layer& placed, Point view);

// Distance from a point to a polyline; the largest finite value below two points.
double distanceFromPolyline(Point point, const std::vector<Point>& points);

// Whether the scene point hits `layer`, already placed in scene space (its transform maps its box
// to the scene). Lines are hit near their path; everything else inside its turned box. A zero
// scale never hits. Groups are hit through groupHitRect instead.
bool pointIsInside(Point scenePt, const Layer& layer);

// pointIsInside of the stored layer resolved at the time. Only a line is resolved whole (its hit
// test reads its path); any other kind is tested on its frame, with no copy of the layer.
bool hitsResolved(Point scenePt, const Layer& stored, double time, const LayerResolver& resolve);

// The rectangle a stored group occupies in its parent's space at the time; none when a dynamic
// group shows nothing.
NullableRect groupHitRect(const Layer& storedGroup, const SceneAt& at);

// Sum of the resolved positions of the groups above the layer (what a parent-space point needs to
// become a scene point); (0, 0) for a top-level or unknown layer.
Point ancestorOffset(const SceneAt& at, const Uuid& id);

// Whether the layer is one of the scene's top-level layers.
bool isTopLevel(const TweenScene& scene, const Uuid& id);

// The layer as the painter places it, its transform in scene space: a top-level layer resolved at
// the time; a nested one as scene evaluation places it through its groups' scale, rotation and
// layout. A nested layer the painter leaves out (hidden, outside its spans) falls back to its
// resolved transform moved by its ancestors' offsets. None when the id is not in the scene.
std::optional<Layer> placedLayer(const SceneAt& at, const Uuid& id);

// Whether a press can pick the layer: not hidden, not locked, visible at the time.
bool isPickable(const Layer& layer, double time);

// The front-most pickable top-level layer under a scene point (groups through their rectangle).
std::optional<Uuid> topmostHitLayerID(const SceneAt& at, Point scenePt);

// The front-most pickable non-group descendant of a top-level group under the point, as painted.
std::optional<Uuid> topmostChildHit(const SceneAt& at, const Layer& storedGroup, Point scenePt);

// Whether any descendant of the layer is in the selection.
bool selectionContainsDescendant(const Layer& layer, const OrderedSet<Uuid>& selection);

// Scene box of the selected, shown top-level layers (each placed by its transform's affine
// mapping); none when nothing counts.
NullableRect unionAABBOfSelected(const SceneAt& at, const OrderedSet<Uuid>& selection);

// The stored layer of the first selected id, found anywhere in the tree.
std::optional<Layer> selectedAnyLayer(const TweenScene& scene, const OrderedSet<Uuid>& selection);

// The picture-in-picture zoom layer (top level) that holds the layer as a direct child.
const Layer* pipParentZoom(const TweenScene& scene, const Uuid& childId);

// One line a moving box can snap to.
struct SnapTarget {
    double value = 0;
    bool fromLayer = false;
    std::string label;
    friend bool operator==(const SnapTarget&, const SnapTarget&) = default;
};

struct SnapTargets {
    std::vector<SnapTarget> x; // vertical lines
    std::vector<SnapTarget> y; // horizontal lines
};

// The scene's edges and centre lines, then those of every other shown, unrotated top-level layer,
// back to front.
SnapTargets collectSnapTargets(const SceneAt& at, const std::optional<Uuid>& excluding);

} // namespace knt::canvas
