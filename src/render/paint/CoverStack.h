#pragma once

// What translucent bodies hide of what lies under them. Walking a list of nodes from the top one
// down, the painter notes the boxes that bodies cover evenly with one opacity, and how much of what
// lies under them still shows through. A node all of whose painting lies under covers through which
// less than kUnseen shows cannot change the picture by as much as one level of a colour channel,
// and need not be drawn: a million translucent boxes stacked on one spot are drawn as the few
// hundred on top.
//
// Two kinds of cover are kept:
//  - the whole pixels a body fills (inside its antialiased edges): what shows through them is the
//    product of 1 - opacity of the bodies over them;
//  - the box of a square-cornered body (its edge pixels included): an edge pixel a body covers by a
//    fraction c lets 1 - c × opacity through, so only a node inside the box, which covers each edge
//    pixel by no more than c itself, is hidden there, and only once the opacities over it add up to
//    so much that no fraction c lets it change the pixel by kUnseen: c × exp(-c × sum) < kUnseen
//    for every c takes a sum of 1 / (e × kUnseen). Boxes stacked exactly on one another are hidden
//    this way.

#include <QRect>
#include <QRectF>

#include <array>
#include <cstddef>

namespace knt {

class CoverStack {
public:
    // Less than this of what lies under a cover shows through: a change there moves no colour
    // channel by a level (255 × 1/1024 is a quarter of one).
    static constexpr double kUnseen = 1.0 / 1024;
    // The sum of opacities over a box that hides what lies inside it, edge pixels included:
    // 1 / (e × kUnseen).
    static constexpr double kEdgeHidingSum = 1.0 / (2.718281828459045 * kUnseen);
    // Only this many covers of each kind are kept, so that a walk over a list stays linear.
    static constexpr std::size_t kMaxCovers = 16;
    // Bodies more translucent than this do not count as covers. Each level of difference under a
    // cover then at least halves as every cover is composited over it (rounded up, a difference of
    // one level stays one level), so what is left out shows as at most one level, however the
    // eight-bit blending rounds.
    static constexpr double kLeastCoverAlpha = 0.5;

    // Whether a node is hidden: every pixel it paints (`pixels`) lies in whole pixels through which
    // less than kUnseen shows, or all of its shape (`shape`, device coordinates; each pixel is
    // covered by the node by no more than by this rectangle) lies in a box under enough opacity.
    bool hides(const QRect& pixels, const QRectF& shape) const;

    // A body drawn under every one noted so far paints each of the whole pixels `pixels` over what
    // lies under it with opacity `alpha`; its shape is the unturned rectangle `box` (device
    // coordinates), or it has none to note (an empty box: rounded corners, a stroke inside the
    // edge). Ignored unless kLeastCoverAlpha ≤ alpha ≤ 1.
    void addBelow(const QRect& pixels, const QRectF& box, double alpha);

    std::size_t size() const { return pixelCount_ + boxCount_; }

private:
    struct PixelCover {
        QRect rect;
        double seeThrough = 1; // at most this much of what lies under any pixel of rect shows
    };
    struct BoxCover {
        QRectF rect;
        double opacities = 0; // at least this sum of opacities of boxes holding all of rect lies over it
    };
    void addPixels(const QRect& pixels, double alpha);
    void addBox(const QRectF& box, double alpha);

    std::array<PixelCover, kMaxCovers> pixels_{};
    std::size_t pixelCount_ = 0;
    std::array<BoxCover, kMaxCovers> boxes_{};
    std::size_t boxCount_ = 0;
};

} // namespace knt
