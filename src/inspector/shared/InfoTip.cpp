/*
 * An info button that shows its help lazily. Entering starts a single-shot timer whose timeout
 * calls showTip; showTip creates a top-level tool-tip label on first use and places it under the
 * button. Leaving stops the timer and hides the label. m_hovered ties these steps together, so a
 * timeout after the pointer has left shows nothing.
 */
#include "inspector/shared/InfoTip.h"

#include "widgets/SchemeColors.h"

#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace knt::inspector {

InfoTip::InfoTip(const QString& help, QWidget* parent) : QToolButton(parent), m_help(help), m_timer(new QTimer(this))
{
    setAutoRaise(true);
    setFixedSize(18, 22);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(help);
    m_timer->setSingleShot(true);
    m_timer->setInterval(350);
    connect(m_timer, &QTimer::timeout, this, &InfoTip::showTip);
}

InfoTip::~InfoTip()
{
    // The label is created without a parent, so Qt does not delete it with the button; this
    // destructor owns it.
    delete m_tip;
}

bool InfoTip::tipShown() const
{
    return m_tip && m_tip->isVisible();
}

bool InfoTip::showPending() const
{
    return m_timer->isActive();
}

void InfoTip::fireShowTimer()
{
    if (m_timer->isActive()) {
        m_timer->stop();
        // Acts only when a show is pending; otherwise it does nothing and shows no tip.
        showTip();
    }
}

void InfoTip::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    m_hovered = true;
    m_timer->start(); // a second entry restarts the delay
    update();
}

void InfoTip::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    m_hovered = false;
    m_timer->stop();
    if (m_tip)
        m_tip->hide();
    update();
}

void InfoTip::showTip()
{
    // Guards fireShowTimer and late timeouts that arrive after leaveEvent.
    if (!m_hovered)
        return;
    if (!m_tip) {
        m_tip = new QLabel(m_help, nullptr, Qt::ToolTip);
        m_tip->setWordWrap(true);
        m_tip->setFixedWidth(260);
        m_tip->setMargin(10);
        m_tip->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_tip->adjustSize();
    // The label's x offset of width/2 − 130 centres the 260-wide label under the button; it sits 4
    // below the button's bottom edge.
    m_tip->move(mapToGlobal(QPoint(width() / 2 - 130, height() + 4)));
    m_tip->show();
}

void InfoTip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDarkPalette(palette());
    QColor ink = dark ? QColor(255, 255, 255) : palette().color(QPalette::PlaceholderText);
    // On a dark palette, white is drawn at 0.75, rising to 0.95 under the pointer. On a light
    // palette the placeholder colour is drawn at 0.85 whether hovered or not.
    ink.setAlphaF(dark ? (m_hovered ? 0.95f : 0.75f) : 0.85f);
    const QPointF c = QRectF(rect()).center();
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 6, 6);
    p.drawLine(QPointF(c.x(), c.y() - 0.5), QPointF(c.x(), c.y() + 3));
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(c.x(), c.y() - 2.8), 0.9, 0.9);
}

} // namespace knt::inspector
