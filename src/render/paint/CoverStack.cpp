#include "render/paint/CoverStack.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

// Boxes are compared with a little slack, so that one box computed twice the same way (a layer and
// its copy) lies inside the other whatever the last bit of either says.
constexpr double kSlack = 1e-6;

bool boxHolds(const QRectF& outer, const QRectF& inner)
{
    return inner.left() >= outer.left() - kSlack && inner.top() >= outer.top() - kSlack &&
        inner.right() <= outer.right() + kSlack && inner.bottom() <= outer.bottom() + kSlack;
}

bool hasArea(const QRectF& r)
{
    return r.width() > 0 && r.height() > 0 && std::isfinite(r.left()) && std::isfinite(r.top()) &&
        std::isfinite(r.right()) && std::isfinite(r.bottom());
}

// How much a cover is worth keeping: its area, times how near it is to hiding what lies under it
// (up to twice what hiding takes).
double pixelWorth(const QRect& rect, double seeThrough)
{
    const double halvings = seeThrough > 0 ? -std::log2(seeThrough) : 1e9;
    return double(rect.width()) * double(rect.height()) * std::min(halvings, -2 * std::log2(CoverStack::kUnseen));
}

double boxWorth(const QRectF& rect, double opacities)
{
    return rect.width() * rect.height() * std::min(opacities, 2 * CoverStack::kEdgeHidingSum);
}

} // namespace

bool CoverStack::hides(const QRect& pixels, const QRectF& shape) const
{
    if (!pixels.isEmpty())
        for (std::size_t i = 0; i < pixelCount_; ++i)
            if (pixels_[i].seeThrough < kUnseen && pixels_[i].rect.contains(pixels))
                return true;
    if (hasArea(shape))
        for (std::size_t i = 0; i < boxCount_; ++i)
            if (boxes_[i].opacities >= kEdgeHidingSum && boxHolds(boxes_[i].rect, shape))
                return true;
    return false;
}

void CoverStack::addBelow(const QRect& pixels, const QRectF& box, double alpha)
{
    if (!(alpha >= kLeastCoverAlpha) || !(alpha <= 1))
        return;
    if (!pixels.isEmpty())
        addPixels(pixels, alpha);
    if (hasArea(box))
        addBox(box, alpha);
}

void CoverStack::addPixels(const QRect& rect, double alpha)
{
    const double through = 1 - alpha;
    // Under the new body, a pixel of `rect` shows no more than the least of what shows through any
    // cover holding all of `rect`, times what the body lets through.
    double seeThrough = through;
    bool same = false;
    for (std::size_t i = 0; i < pixelCount_; ++i) {
        PixelCover& c = pixels_[i];
        if (c.rect.contains(rect)) {
            seeThrough = std::min(seeThrough, c.seeThrough * through);
            same = same || c.rect == rect;
        }
    }
    // Covers lying wholly inside `rect` now have the new body under them too.
    for (std::size_t i = 0; i < pixelCount_; ++i)
        if (rect.contains(pixels_[i].rect))
            pixels_[i].seeThrough *= through;
    if (same)
        return; // that rectangle's cover has just taken the body in
    if (pixelCount_ < kMaxCovers) {
        pixels_[pixelCount_++] = PixelCover{rect, seeThrough};
        return;
    }
    // Full: the new cover takes the place of the one worth least, when it is worth more.
    std::size_t weakest = 0;
    for (std::size_t i = 1; i < pixelCount_; ++i)
        if (pixelWorth(pixels_[i].rect, pixels_[i].seeThrough) <
            pixelWorth(pixels_[weakest].rect, pixels_[weakest].seeThrough))
            weakest = i;
    if (pixelWorth(rect, seeThrough) > pixelWorth(pixels_[weakest].rect, pixels_[weakest].seeThrough))
        pixels_[weakest] = PixelCover{rect, seeThrough};
}

void CoverStack::addBox(const QRectF& box, double alpha)
{
    // As with pixels, with opacities added instead of what shows through multiplied.
    double opacities = alpha;
    bool same = false;
    for (std::size_t i = 0; i < boxCount_; ++i) {
        BoxCover& c = boxes_[i];
        if (boxHolds(c.rect, box)) {
            opacities = std::max(opacities, c.opacities + alpha);
            same = same || boxHolds(box, c.rect);
        }
    }
    for (std::size_t i = 0; i < boxCount_; ++i)
        if (boxHolds(box, boxes_[i].rect))
            boxes_[i].opacities += alpha;
    if (same)
        return;
    if (boxCount_ < kMaxCovers) {
        boxes_[boxCount_++] = BoxCover{box, opacities};
        return;
    }
    std::size_t weakest = 0;
    for (std::size_t i = 1; i < boxCount_; ++i)
        if (boxWorth(boxes_[i].rect, boxes_[i].opacities) < boxWorth(boxes_[weakest].rect, boxes_[weakest].opacities))
            weakest = i;
    if (boxWorth(box, opacities) > boxWorth(boxes_[weakest].rect, boxes_[weakest].opacities))
        boxes_[weakest] = BoxCover{box, opacities};
}

} // namespace knt
