#include "render/paint/CoverStack.h"

#include <algorithm>
#include <cmath>

namespace knt {

bool CoverStack::hides(const QRect& bounds) const
{
    if (bounds.isEmpty())
        return false;
    for (std::size_t i = 0; i < count_; ++i)
        if (covers_[i].seeThrough < kUnseen && covers_[i].rect.contains(bounds))
            return true;
    return false;
}

namespace {

// How much a cover is worth keeping: its area, times how near it is to hiding what lies under it
// (the number of halvings of what shows through, up to twice those it takes to hide).
double worth(const QRect& rect, double seeThrough)
{
    const double halvings = seeThrough > 0 ? -std::log2(seeThrough) : 1e9;
    return double(rect.width()) * double(rect.height()) * std::min(halvings, -2 * std::log2(CoverStack::kUnseen));
}

} // namespace

void CoverStack::addBelow(const QRect& rect, double alpha)
{
    if (rect.isEmpty() || !(alpha >= kLeastCoverAlpha) || !(alpha <= 1))
        return;
    const double through = 1 - alpha;
    // Under the new body, a pixel of `rect` shows no more than the least of what shows through any
    // cover holding all of `rect`, times what the body lets through.
    double seeThrough = through;
    bool same = false;
    for (std::size_t i = 0; i < count_; ++i) {
        Cover& c = covers_[i];
        if (c.rect.contains(rect)) {
            seeThrough = std::min(seeThrough, c.seeThrough * through);
            same = same || c.rect == rect;
        }
    }
    // Covers lying wholly inside `rect` now have the new body under them too.
    for (std::size_t i = 0; i < count_; ++i)
        if (rect.contains(covers_[i].rect))
            covers_[i].seeThrough *= through;
    if (same)
        return; // that rectangle's cover has just taken the body in
    if (count_ < kMaxCovers) {
        covers_[count_++] = Cover{rect, seeThrough};
        return;
    }
    // Full: the new cover takes the place of the one that hides least, when it hides more.
    std::size_t weakest = 0;
    for (std::size_t i = 1; i < count_; ++i)
        if (worth(covers_[i].rect, covers_[i].seeThrough) < worth(covers_[weakest].rect, covers_[weakest].seeThrough))
            weakest = i;
    if (worth(rect, seeThrough) > worth(covers_[weakest].rect, covers_[weakest].seeThrough))
        covers_[weakest] = Cover{rect, seeThrough};
}

} // namespace knt
