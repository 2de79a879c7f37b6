/*
 * Works out where a new document window's own rectangle goes, and reads the frame a shown window
 * has. placeDocumentWindow bounds the wanted size by the free area less the frame, then cascades
 * from the previous frame or centres, and finally clamps the framed rectangle inside the free
 * area; frameMarginsOf supplies the frame it works with.
 */
#include "app/WindowPlacement.h"

#include <QWidget>

#include <algorithm>

namespace knt {

QRect placeDocumentWindow(const QRect& available, QSize wanted, const QMargins& frame,
                          const std::optional<QRect>& previousFrame)
{
    const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
    // expandedTo keeps the room at least 1×1, so a frame larger than the free area still yields a
    // non-empty window.
    const QSize room = (available.size() - frameExtra).expandedTo(QSize(1, 1));
    const QSize size = wanted.boundedTo(room);
    const QSize outer = size + frameExtra;
    const QRect free = available;
    auto fits = [&](QPoint topLeft) { return free.contains(QRect(topLeft, outer)); };

    QPoint at;
    if (previousFrame) {
        // The cascade step is 24 pixels, or the top margin when that is larger; a 30-pixel title
        // bar gives an offset of 30,30.
        const int step = std::max(24, frame.top());
        at = previousFrame->topLeft() + QPoint(step, step);
        if (!fits(at))
            at = free.topLeft();
    } else {
        at = free.topLeft() + QPoint((free.width() - outer.width()) / 2, (free.height() - outer.height()) / 2);
    }
    // Never past the free area, whatever came before.
    at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() + 1 - outer.width())));
    // QRect::right() is left + width - 1, hence the +1. The max keeps the clamp range valid when
    // the framed window is larger than the free area, which pins it to the free area's top left.
    at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() + 1 - outer.height())));
    // Adding the left and top margins turns the framed top-left into the top-left of the window's
    // own rectangle.
    return QRect(at + QPoint(frame.left(), frame.top()), size);
}

QMargins frameMarginsOf(const QWidget* window)
{
    if (!window || !window->isVisible())
        return {};
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // Each margin is the gap between the frame rectangle and the window rectangle on that side;
    // right and bottom are inclusive edges on both, so their differences need no +1.
    const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
    // A frame is a few pixels at the sides and a title bar at the top; anything else is not one.
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0 || m.top() > 200 || m.left() > 100)
        return {};
    return m;
}

} // namespace knt
