/*
 * The crop editor's geometry, kept apart from widgets and from any shared state. Each rule first
 * reads the rectangle as its four edges through the min/max helpers, so a negative width or height
 * counts as a rectangle spanning the other way. moveCropHandle shifts the handle's edges and then
 * applies the minimum-size rule. dragCrop turns a pointer translation in points into unit-space
 * deltas and snaps the edges to preview pixels before that rule; nudgeCrop scales key steps by the
 * preview's pixel size. cropLoupe maps an overlay point to a preview pixel and places the
 * magnifier.
 */
#include "commands/CropRules.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

// The edges with a negative extent taken into account: x 0.6 with width −0.2 gives 0.4 as the left
// edge and 0.6 as the right.
double minXOf(const Rect& r)
{
    return std::min(r.x, r.x + r.width);
}
double maxXOf(const Rect& r)
{
    return std::max(r.x, r.x + r.width);
}
double minYOf(const Rect& r)
{
    return std::min(r.y, r.y + r.height);
}
double maxYOf(const Rect& r)
{
    return std::max(r.y, r.y + r.height);
}

} // namespace

Point cropHandlePoint(CropHandle h, const Rect& r)
{
    const double x0 = minXOf(r), x1 = maxXOf(r), y0 = minYOf(r), y1 = maxYOf(r);
    const double mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
    switch (h) {
    case CropHandle::nw:
        return {x0, y0};
    case CropHandle::n:
        return {mx, y0};
    case CropHandle::ne:
        return {x1, y0};
    case CropHandle::e:
        return {x1, my};
    case CropHandle::se:
        return {x1, y1};
    case CropHandle::s:
        return {mx, y1};
    case CropHandle::sw:
        return {x0, y1};
    case CropHandle::w:
        return {x0, my};
    case CropHandle::body:
        return {mx, my};
    }
    // Reached only for a value outside the named handles; it falls back to the centre.
    return {mx, my};
}

namespace {

// On the edges as moved: an edge pulled past its opposite one is not swapped with it.
Rect minimumSize(double minX, double minY, double maxX, double maxY)
{
    // The left and top edges are clamped first, and the right and bottom edges are then pushed off
    // them. With minX 0.5 and maxX 0.49, x0 = min(0.5, 0.47) = 0.47 and x1 = max(0.49, 0.49) =
    // 0.49, which gives a width of 0.02.
    const double x0 = std::max(std::min(minX, maxX - 0.02), 0.0);
    const double y0 = std::max(std::min(minY, maxY - 0.02), 0.0);
    const double x1 = std::min(std::max(maxX, x0 + 0.02), 1.0);
    const double y1 = std::min(std::max(maxY, y0 + 0.02), 1.0);
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

Rect cropMinimumSize(const Rect& r)
{
    // The edges are taken as stored, not put in order. So x 0.6 with width −0.2 gives minX 0.6 and
    // maxX 0.4, and the rule rebuilds this as 0.38…0.40.
    return minimumSize(r.x, r.y, r.x + r.width, r.y + r.height);
}

namespace {

// The crop's edges after handle `h` moved by (dx, dy): the handle's own edges follow, the others stay;
// the body moves as a whole and stays inside the image.
void moveEdges(CropHandle h, double dx, double dy, double& x0, double& y0, double& x1, double& y1)
{
    switch (h) {
    case CropHandle::nw:
        x0 += dx;
        y0 += dy;
        break;
    case CropHandle::n:
        y0 += dy;
        break;
    case CropHandle::ne:
        y0 += dy;
        x1 += dx;
        break;
    case CropHandle::e:
        x1 += dx;
        break;
    case CropHandle::se:
        x1 += dx;
        y1 += dy;
        break;
    case CropHandle::s:
        y1 += dy;
        break;
    case CropHandle::sw:
        x0 += dx;
        y1 += dy;
        break;
    case CropHandle::w:
        x0 += dx;
        break;
    case CropHandle::body: {
        const double w = x1 - x0, hgt = y1 - y0;
        // The origin is kept in 0…1 − w so that the whole rectangle stays inside. With w 0.4, x0
        // 0.5 and dx 0.3, x0 stops at 0.6.
        x0 = std::max(std::min(x0 + dx, 1 - w), 0.0);
        y0 = std::max(std::min(y0 + dy, 1 - hgt), 0.0);
        x1 = x0 + w;
        y1 = y0 + hgt;
        break;
    }
    }
}

} // namespace

Rect moveCropHandle(const Rect& base, CropHandle h, double dx, double dy)
{
    // The base is put in order first, so a corner handle moves the corner it is drawn at even when
    // the stored size is negative.
    double x0 = minXOf(base), y0 = minYOf(base), x1 = maxXOf(base), y1 = maxYOf(base);
    moveEdges(h, dx, dy, x0, y0, x1, y1);
    return minimumSize(x0, y0, x1, y1);
}

Rect snapCropToPixels(const Rect& r, double previewWidth, double previewHeight)
{
    // The floor of 1 keeps an empty preview from dividing by zero. With W 100, x 0.123 gives
    // round(12.3) / 100 = 0.12.
    const double w = std::max(previewWidth, 1.0), h = std::max(previewHeight, 1.0);
    const double x0 = std::round(minXOf(r) * w) / w, x1 = std::round(maxXOf(r) * w) / w;
    const double y0 = std::round(minYOf(r) * h) / h, y1 = std::round(maxYOf(r) * h) / h;
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect sanitizedCrop(const Rect& r)
{
    const double x = std::max(std::min(minXOf(r), 1.0), 0.0);
    const double y = std::max(std::min(minYOf(r), 1.0), 0.0);
    // The absolute size is used from the smaller edge, so x 0.6 with width −0.2 becomes x 0.4 with
    // width 0.2.
    const double w = std::max(std::min(std::abs(r.width), 1 - x), 0.02);
    const double h = std::max(std::min(std::abs(r.height), 1 - y), 0.02);
    return {x, y, w, h};
}

Rect dragCrop(const Rect& base, CropHandle handle, Point t, const Rect& imgRect, double previewWidth,
              double previewHeight)
{
    // A translation in points is divided by the image's shown size in points: 50 points over a
    // 500-point-wide image gives 0.1. The floor of 1 guards a zero-sized image rectangle.
    const double dx = t.x / std::max(imgRect.width, 1.0);
    const double dy = t.y / std::max(imgRect.height, 1.0);
    double x0 = minXOf(base), y0 = minYOf(base), x1 = maxXOf(base), y1 = maxYOf(base);
    // The move rule without its minimum-size step, so snapping comes first.
    if (handle == CropHandle::body)
        return moveCropHandle(base, handle, dx, dy);
    moveEdges(handle, dx, dy, x0, y0, x1, y1);
    const double w = std::max(previewWidth, 1.0), h = std::max(previewHeight, 1.0);
    // Each edge is snapped before the minimum is applied. When the 0.02 minimum pushes an edge,
    // that edge can end up off the pixel grid.
    return minimumSize(std::round(x0 * w) / w, std::round(y0 * h) / h, std::round(x1 * w) / w, std::round(y1 * h) / h);
}

Rect nudgeCrop(const Rect& crop, CropHandle handle, int dx, int dy, double step, double previewWidth,
               double previewHeight)
{
    const double w = std::max(previewWidth, 1.0), h = std::max(previewHeight, 1.0);
    // The step is in preview pixels: dx 1, step 10 and W 500 give a move of 0.02.
    return moveCropHandle(crop, handle, dx * step / w, dy * step / h);
}

CropLoupe cropLoupe(Point p, const Rect& img, double previewWidth, double previewHeight)
{
    CropLoupe loupe;
    const double W = std::max(previewWidth, 1.0), H = std::max(previewHeight, 1.0);
    // s is the number of shown points per preview pixel. The zoom aims at 10 loupe points per
    // pixel, with at least 3: s 0.5 gives zoom 20 and pixelSize 10, while s 5 gives zoom 3 and
    // pixelSize 15. Below 0.001, the zoom is fixed at 10000.
    const double s = img.width / W;
    loupe.zoom = s >= 0.001 ? std::max(10 / s, 3.0) : 10000;
    loupe.pixelSize = s * loupe.zoom;
    const double cx = std::clamp(p.x, img.x, img.x + img.width);
    const double cy = std::clamp(p.y, img.y, img.y + img.height);
    // The point is clamped into the image, and then rounded to the nearest pixel corner as a pixel
    // count.
    const double u = s > 0 ? std::round((cx - img.x) / s) : 0;
    const double v = s > 0 ? std::round((cy - img.y) / s) : 0;
    loupe.focus = {std::clamp(u / W, 0.0, 1.0), std::clamp(v / H, 0.0, 1.0)};
    // The loupe shows width / pixelSize pixels across, centred on the focus.
    const double across = loupe.pixelSize > 0 ? CropLoupe::width / loupe.pixelSize : W;
    const double down = loupe.pixelSize > 0 ? CropLoupe::height / loupe.pixelSize : H;
    // The source rectangle may reach past the preview's edges near a border.
    loupe.source = {loupe.focus.x * W - across / 2, loupe.focus.y * H - down / 2, across, down};
    // The centre sits 98 points above p, clamped by fixed margins so that it stays within the
    // image rectangle.
    loupe.centre = {std::min(std::max(p.x, img.x + 138), img.x + img.width - 138),
                    std::min(std::max(p.y - 98, img.y + 78), img.y + img.height - 78)};
    return loupe;
}

} // namespace knt
