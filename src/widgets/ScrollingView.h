#pragma once

// A painted list that keeps its own vertical scroll position instead of living in a scroll area:
// no widget is as tall as the list, so a list of any height scrolls. The subclass paints its
// content shifted up by scrollOffset() and tells the content's height; the base keeps the scroll
// bar's range, page step and visibility in step with that height and the view's own, clamps the
// position, and hands the wheel to the bar while there is anything to scroll (else the wheel goes
// on to the parent).
//
// The scroll bar is made without a parent: the view's owner places it beside the view. A bar that
// was never placed goes with the view.

#include <QWidget>

class QScrollBar;

namespace knt {

class ScrollingView : public QWidget {
    Q_OBJECT
public:
    explicit ScrollingView(QWidget* parent = nullptr);
    ~ScrollingView() override;

    // The scroll bar beside the view; hidden while the content fits.
    QScrollBar* scrollBar() const { return m_bar; }
    // How far the content is scrolled up: content y = view y + scrollOffset().
    int scrollOffset() const { return m_offset; }
    // Clamped to 0 … the content's height less the view's.
    void setScrollOffset(int offset);
    // The height of the scrolled content.
    virtual int contentHeight() const = 0;
    // The content's height or the view's changed: the bar's range and the position follow.
    void updateScrollRange();

signals:
    // The scroll position changed (after the view was asked to repaint).
    void scrolled(int offset);

protected:
    // The position changed, before the repaint: what the subclass places over its content moves.
    virtual void scrollOffsetChanged() { }
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QScrollBar* m_bar = nullptr;
    int m_offset = 0;
};

} // namespace knt
