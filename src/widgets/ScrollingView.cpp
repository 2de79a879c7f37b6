/*
 * Keeps a scroll offset clamped to the content and mirrors it in a free-standing vertical scroll
 * bar. The bar's value changes feed back into setScrollOffset, and wheel events go to the bar.
 */
#include "widgets/ScrollingView.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace knt {

ScrollingView::ScrollingView(QWidget* parent) : QWidget(parent)
{
    m_bar = new QScrollBar(Qt::Vertical);
    m_bar->setSingleStep(20);
    m_bar->setRange(0, 0);
    m_bar->hide();
    connect(m_bar, &QScrollBar::valueChanged, this, &ScrollingView::setScrollOffset);
}

ScrollingView::~ScrollingView()
{
    // The bar is the owner's to place; it goes with the view when it was never placed.
    if (!m_bar->parent())
        delete m_bar;
}

void ScrollingView::setScrollOffset(int offset)
{
    // Content 500, view 200: the maximum is 300, so 350 becomes 300 and -10 becomes 0.
    offset = std::clamp(offset, 0, std::max(0, contentHeight() - height()));
    if (m_bar->value() != offset)
        m_bar->setValue(offset); // calls back with the same value
    // Stops the bar's echo of the same value, so observers are told once.
    if (offset == m_offset)
        return;
    m_offset = offset;
    scrollOffsetChanged();
    update();
    emit scrolled(offset);
}

void ScrollingView::updateScrollRange()
{
    const int maximum = std::max(0, contentHeight() - height());
    m_bar->setPageStep(std::max(1, height()));
    m_bar->setRange(0, maximum);
    if (m_bar->isHidden() == (maximum > 0))
        m_bar->setVisible(maximum > 0);
    // Re-clamps after a shrink: content going from 500 to 250 in a 200-high view turns an offset
    // of 300 into 50.
    setScrollOffset(m_offset);
}

void ScrollingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrollRange();
}

void ScrollingView::wheelEvent(QWheelEvent* event)
{
    // An ignored wheel event propagates to the parent.
    if (m_bar->maximum() > 0)
        QCoreApplication::sendEvent(m_bar, event);
    else
        event->ignore();
}

} // namespace knt
