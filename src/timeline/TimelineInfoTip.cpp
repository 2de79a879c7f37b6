/*
 * Shows the timeline's hover tips. enter() stores the host, anchor and text and starts a
 * single-shot timer, and when it fires open() builds a new TimelineTipFrame and places it above
 * the anchor in global coordinates. The frame sizes itself from the wrapped text, and showAbove()
 * keeps it on screen. leave(), suppression and the destructor close the open frame, which then
 * deletes itself and leaves the guarded m_frame null.
 */
#include "timeline/TimelineInfoTip.h"

#include "timeline/TimelinePaint.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

namespace knt {

// Height of the painted arrow, and half its base; the frame is made this much taller to hold it.
static constexpr int kArrow = 7;

TimelineTipFrame::TimelineTipFrame(const QString& text, int width, int padding, bool fixedWidth)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint), m_text(text), m_padding(padding)
{
    // Only the painted body and arrow show, showing the tip leaves the active window focused, and
    // closing it deletes it.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f = font();
    f.setPointSizeF(11);
    setFont(f);
    const QFontMetrics fm(f);
    const int textWidth = width - 2 * padding;
    // Wraps at the width left inside the padding; 10000 is only a tall enough limit, so the height
    // is the wrapped text's. Example: width 280 and padding 10 leave 260 for the text.
    QRect bounds = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft, text);
    // Info tips keep the full text width even for short text; instant tips shrink to their text.
    if (fixedWidth)
        bounds.setWidth(textWidth);
    m_textRect = QRect(padding, padding, bounds.width(), bounds.height());
    resize(bounds.width() + 2 * padding, bounds.height() + 2 * padding + kArrow);
}

void TimelineTipFrame::showAbove(const QRect& anchorGlobal)
{
    QPoint topLeft(anchorGlobal.center().x() - width() / 2, anchorGlobal.top() - height());
    if (const QScreen* screen = QGuiApplication::screenAt(anchorGlobal.center())) {
        const QRect avail = screen->availableGeometry();
        // Keeps the frame inside the screen's available area; the max makes a frame wider than the
        // screen start at its left edge. With no screen at the anchor the position is not clamped.
        topLeft.setX(std::clamp(topLeft.x(), avail.left(), std::max(avail.left(), avail.right() - width())));
    }
    // The arrow points at the anchor's centre, kept 10 points inside either side. Example: a frame
    // clamped 40 to the right puts the arrow 40 left of its middle.
    m_arrowX = std::clamp(anchorGlobal.center().x() - topLeft.x(), 10, std::max(10, width() - 10));
    move(topLeft);
    show();
}

void TimelineTipFrame::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    // Half-point insets put the 1-point outline on pixel centres; the bottom kArrow belongs to the
    // arrow.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -kArrow - 0.5);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    QPainterPath arrow;
    // The arrow's base starts a point inside the body, so the union joins them without a seam.
    arrow.moveTo(m_arrowX - kArrow, body.bottom() - 1);
    arrow.lineTo(m_arrowX, height() - 0.5);
    arrow.lineTo(m_arrowX + kArrow, body.bottom() - 1);
    arrow.closeSubpath();
    path = path.united(arrow);
    p.fillPath(path, pal.color(QPalette::ToolTipBase));
    QColor edge = pal.color(QPalette::ToolTipText);
    edge.setAlphaF(0.2);
    p.setPen(QPen(edge, 1));
    p.drawPath(path);
    p.setPen(pal.color(QPalette::ToolTipText));
    p.drawText(m_textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
}

TimelineInfoTip::TimelineInfoTip(Kind kind, QObject* parent) : QObject(parent), m_kind(kind)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(kind == Kind::info ? 350 : 80);
    connect(&m_delay, &QTimer::timeout, this, &TimelineInfoTip::open);
}

TimelineInfoTip::~TimelineInfoTip()
{
    // The frame has no Qt parent, so only its close here deletes it.
    if (m_frame)
        m_frame->close();
}

void TimelineInfoTip::enter(QWidget* host, const QRect& anchor, const QString& text)
{
    m_delay.stop();
    m_host = host;
    m_anchor = anchor;
    m_text = text;
    // An empty or suppressed instant tooltip closes any open tip instead of waiting; the stored
    // host, anchor and text still change.
    if (m_kind == Kind::instant && (text.isEmpty() || m_suppressed)) {
        leave();
        return;
    }
    m_delay.start();
}

void TimelineInfoTip::leave()
{
    m_delay.stop();
    if (m_frame)
        m_frame->close();
}

void TimelineInfoTip::setSuppressed(bool suppressed)
{
    m_suppressed = suppressed;
    if (suppressed)
        leave();
}

void TimelineInfoTip::open()
{
    if (!m_host)
        return;
    // One frame at a time: the previous one closes before a new one is made.
    if (m_frame)
        m_frame->close();
    const bool info = m_kind == Kind::info;
    m_frame = new TimelineTipFrame(m_text, info ? 280 : 260, info ? 10 : 8, info);
    // The anchor is mapped to global only now, so a host that moved during the delay is followed.
    m_frame->showAbove(QRect(m_host->mapToGlobal(m_anchor.topLeft()), m_anchor.size()));
}

} // namespace knt
