// The scrolling list base of the layer list and the timeline rows: the bar follows the content and
// the view's height, the position stays in range, and the wheel is the bar's only while there is
// something to scroll.

#include "widgets/ScrollingView.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace knt {
namespace {

class List final : public ScrollingView {
public:
    int content = 0;
    int moves = 0;
    int contentHeight() const override { return content; }

protected:
    void scrollOffsetChanged() override { ++moves; }
};

bool wheel(QWidget& w, int dy)
{
    QWheelEvent e(QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, dy), Qt::NoButton, {},
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

TEST(ScrollingView, RangePositionAndWheel)
{
    List list;
    list.resize(200, 100);
    list.show(); // a hidden widget is resized only when shown
    list.content = 60;
    list.updateScrollRange();
    QScrollBar* bar = list.scrollBar();
    // Content that fits: no bar, nothing to scroll, the wheel goes on to the parent.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(wheel(list, -120));
    EXPECT_EQ(list.scrollOffset(), 0);

    // Taller content: the bar shows with the view's height as its page.
    list.content = 1000;
    list.updateScrollRange();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 900);
    EXPECT_EQ(bar->pageStep(), 100);
    std::vector<int> told;
    QObject::connect(&list, &ScrollingView::scrolled, [&](int offset) { told.push_back(offset); });
    EXPECT_TRUE(wheel(list, -120));
    EXPECT_GT(list.scrollOffset(), 0);
    EXPECT_EQ(list.scrollOffset(), bar->value());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(), list.scrollOffset());
    EXPECT_EQ(list.moves, 1);

    // Out-of-range positions are clamped; the bar and the view agree.
    list.setScrollOffset(5000);
    EXPECT_EQ(list.scrollOffset(), 900);
    list.setScrollOffset(-5);
    EXPECT_EQ(list.scrollOffset(), 0);
    bar->setValue(300);
    EXPECT_EQ(list.scrollOffset(), 300);

    // The content shrinks under a scrolled view: the position comes back into range; a taller view
    // shows it all and hides the bar.
    list.content = 350;
    list.updateScrollRange();
    EXPECT_EQ(list.scrollOffset(), 250);
    list.resize(200, 400);
    EXPECT_EQ(list.scrollOffset(), 0);
    EXPECT_TRUE(bar->isHidden());
    const int moves = list.moves;
    list.setScrollOffset(0); // no change: no notice
    EXPECT_EQ(list.moves, moves);
}

} // namespace
} // namespace knt
