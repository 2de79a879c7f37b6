#pragma once

// What translucent bodies hide of what lies under them. Walking a list of nodes from the top one
// down, the painter notes the rectangles (device pixels) that bodies cover evenly with one opacity,
// and how much of what lies under each still shows through. A node whose whole painting lies in a
// rectangle through which less than kUnseen shows cannot change the picture by as much as one level
// of a colour channel, and need not be drawn: a thousand translucent boxes stacked on one spot are
// then drawn as the dozen on top.

#include <QRect>

#include <array>
#include <cstddef>

namespace knt {

class CoverStack {
public:
    // Less than this of what lies under a cover shows through: a change there moves no colour
    // channel by a level (255 × 1/1024 is a quarter of one).
    static constexpr double kUnseen = 1.0 / 1024;
    // Only this many rectangles are kept, so that a walk over a list stays linear.
    static constexpr std::size_t kMaxCovers = 16;
    // Bodies more translucent than this do not count as covers. Each level of difference under a
    // cover then at least halves as every cover is composited over it (rounded up, a difference of
    // one level stays one level), so what is left out shows as at most one level, however the
    // eight-bit blending rounds.
    static constexpr double kLeastCoverAlpha = 0.5;

    // Whether every pixel of `bounds` lies in a rectangle through which less than kUnseen shows.
    bool hides(const QRect& bounds) const;

    // A body drawn under every one noted so far paints each pixel of `rect` over what lies under
    // it with opacity `alpha` (what shows through is 1 - alpha). Ignored unless kLeastCoverAlpha ≤
    // alpha ≤ 1 and `rect` has pixels.
    void addBelow(const QRect& rect, double alpha);

    std::size_t size() const { return count_; }

private:
    struct Cover {
        QRect rect;
        double seeThrough = 1; // at most this much of what lies under any pixel of rect shows
    };
    std::array<Cover, kMaxCovers> covers_{};
    std::size_t count_ = 0;
};

} // namespace knt
