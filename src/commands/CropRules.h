#pragma once

// The crop editor's rules, free of widgets: handles, moving a handle, the minimum size, snapping
// to the preview's pixels, the stored-rectangle clean-up and the magnifier's geometry. Rectangles
// are in the unit square of the source (origin top-left, y downward) unless said otherwise.

#include "model/Geometry.h"

#include <optional>

namespace knt {

enum class CropHandle { nw, n, ne, e, se, s, sw, w, body };

// Corner and edge handles (not the body).
inline bool isEdgeOrCorner(CropHandle h)
{
    return h != CropHandle::body;
}

// The handle's point on `r`: corners, edge midpoints, the centre for the body.
Point cropHandlePoint(CropHandle handle, const Rect& r);

// Moves the handle's edges by (dx, dy) (edge handles ignore the other axis; the body keeps its size
// and stays inside the unit square), then applies the minimum-size rule.
Rect moveCropHandle(const Rect& base, CropHandle handle, double dx, double dy);
// Inside the unit square, at least 0.02 each way: a left or top edge stops 0.02 before the opposite
// edge; a right or bottom edge pushes on, 0.02 away.
Rect cropMinimumSize(const Rect& r);
// All four edges to the nearest multiple of 1/W (x) and 1/H (y), halves away from zero.
Rect snapCropToPixels(const Rect& r, double previewWidth, double previewHeight);
// A stored rectangle made usable: origin clamped into 0…1, size into 0.02…the rest of the square
// (the minimum wins, so x = 1 gives a width of 0.02 reaching 1.02).
Rect sanitizedCrop(const Rect& r);

// A pointer drag starts after this many points.
inline constexpr double kCropDragMinimumDistance = 10;
inline bool cropDragStarts(double tx, double ty)
{
    return tx * tx + ty * ty >= kCropDragMinimumDistance * kCropDragMinimumDistance;
}

// One change of a handle drag: `translation` in points since the drag began, over a preview of
// W × H pixels shown in `imgRect` (points). Corner and edge handles snap to the preview's pixels.
Rect dragCrop(const Rect& base, CropHandle handle, Point translation, const Rect& imgRect, double previewWidth,
              double previewHeight);
// An arrow key: the selected handle moves by `step` preview pixels, without snapping.
Rect nudgeCrop(const Rect& crop, CropHandle handle, int dx, int dy, double step, double previewWidth,
               double previewHeight);

// Where the magnifier looks and how it is placed, for a point p in the overlay's coordinates.
struct CropLoupe {
    double zoom = 1;      // loupe points per shown point
    double pixelSize = 0; // a preview pixel in the loupe, points
    Point focus;          // the pixel corner nearest p, in unit space
    Rect source;          // the preview pixels the loupe shows (pixel coordinates)
    Point centre;         // the loupe's centre in the overlay
    static constexpr double width = 260;
    static constexpr double height = 140;
};
CropLoupe cropLoupe(Point p, const Rect& imgRect, double previewWidth, double previewHeight);

} // namespace knt
