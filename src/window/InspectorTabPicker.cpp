/*
 * A two-segment control, Properties and Assistant, drawn as a rounded track with the chosen
 * segment raised as a card. A press on the other segment only calls the chooser callback; the
 * highlight moves when the owner calls setCurrent, which repaints.
 */
#include "window/InspectorTabPicker.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace knt {

namespace {
const char* const kLabels[2] = {"Properties", "Assistant"};
} // namespace

InspectorTabPicker::InspectorTabPicker(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void InspectorTabPicker::setCurrent(int index)
{
    // An unchanged index skips the repaint.
    if (index == m_current)
        return;
    m_current = index;
    update();
}

QSize InspectorTabPicker::sizeHint() const
{
    // The 6 covers the 3-pixel inset above and below the segments.
    return {256, fontMetrics().height() + 10 + 6};
}

QRectF InspectorTabPicker::segment(int index) const
{
    // At a width of 256 the inner width is 250, each segment 123 wide: segment 0 starts at x 3,
    // segment 1 at 130, with a 4-pixel gap between.
    const QRectF inner = QRectF(rect()).adjusted(3, 3, -3, -3);
    const double w = (inner.width() - 4) / 2;
    return {inner.left() + index * (w + 4), inner.top(), w, inner.height()};
}

void InspectorTabPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    QColor track = ink;
    track.setAlphaF(0.1);
    QColor outline = ink;
    outline.setAlphaF(0.18);
    // Inset by half the 0.5 pen width so the outline stays inside the widget.
    const QRectF outer = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(outline, 0.5));
    p.setBrush(track);
    p.drawRoundedRect(outer, 8, 8);
    for (int i = 0; i < 2; ++i) {
        const QRectF r = segment(i);
        const bool selected = i == m_current;
        if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 26)); // the faint shadow, 1 point down
            p.drawRoundedRect(r.translated(0, 1), 6, 6);
            p.setBrush(palette().color(QPalette::Window));
            p.setPen(QPen(outline, 0.5));
            p.drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), 6, 6);
        }
        QFont f = font();
        f.setWeight(selected ? QFont::DemiBold : QFont::Medium);
        p.setFont(f);
        QColor text = selected ? palette().color(QPalette::Highlight) : ink;
        if (!selected)
            text.setAlphaF(0.6);
        p.setPen(text);
        p.drawText(r, Qt::AlignCenter, QString::fromLatin1(kLabels[i]));
    }
}

void InspectorTabPicker::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        // A press in the gap or the inset hits no segment and does nothing; a press on the current
        // segment calls nothing.
        if (segment(i).contains(event->position())) {
            if (i != m_current && m_choose)
                m_choose(i);
            return;
        }
    }
}

} // namespace knt
