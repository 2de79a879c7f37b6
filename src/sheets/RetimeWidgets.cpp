/*
 * Paints the sideways scrub grip and the mini timeline strip, and maps each row kind to a colour
 * and a one-character symbol. The mini timeline holds its rows either as an owned shared vector or
 * as a borrowed pointer. rows() prefers the borrowed one, so each shared or owned set clears the
 * borrow. Painting takes tick positions and item geometry from miniTimelineTicks and
 * miniTimelineItems, and fills them with the kind colours.
 */
#include "sheets/RetimeWidgets.h"

#include "commands/retime/SheetMath.h"
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace knt {

// ---- grip ---------------------------------------------------------------------------------------

RetimeScrubGrip::RetimeScrubGrip(QWidget* parent) : ScrubLabel(QString(), parent)
{
    // This matches the 16 × 22 that sizeHint reports. The label text and tooltip are empty, so the
    // grip shows only its painted arrows.
    setFixedSize(16, 22);
    setToolTip(QString());
}

void RetimeScrubGrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = palette().color(QPalette::WindowText);
    // The strokes darken while a drag is under way, which shows the user that the scrub is live.
    c.setAlphaF(dragging() ? 0.9f : 0.55f);
    QPen pen(c, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    // A centre line runs from x 3 to x 13, with a chevron at each end, giving a double arrow
    // inside the 16-point width. At the fixed 22-point height, cy is 11.
    const double cy = height() / 2.0;
    p.drawLine(QPointF(3, cy), QPointF(13, cy));
    p.drawPolyline(QPolygonF({QPointF(5.5, cy - 2.5), QPointF(3, cy), QPointF(5.5, cy + 2.5)}));
    p.drawPolyline(QPolygonF({QPointF(10.5, cy - 2.5), QPointF(13, cy), QPointF(10.5, cy + 2.5)}));
}

// ---- mini timeline ------------------------------------------------------------------------------

QColor retimeKindColour(RetimeRow::Kind kind)
{
    switch (kind) {
    case RetimeRow::Kind::span:
        return QColor(0, 122, 255);
    case RetimeRow::Kind::pulse:
        return QColor(175, 82, 222);
    case RetimeRow::Kind::keyframe:
        return QColor(255, 149, 0);
    case RetimeRow::Kind::wait:
        return QColor(255, 45, 85);
    case RetimeRow::Kind::videoClip:
        return QColor(48, 176, 199);
    }
    // This is reached only when kind holds a value outside the enumerators. Gray keeps such an
    // item visible.
    return Qt::gray;
}

QString retimeKindSymbol(RetimeRow::Kind kind)
{
    switch (kind) {
    case RetimeRow::Kind::span:
        return QStringLiteral("\u25AC");
    case RetimeRow::Kind::pulse:
        return QStringLiteral("\u25CF");
    case RetimeRow::Kind::keyframe:
        return QStringLiteral("\u25C6");
    case RetimeRow::Kind::wait:
        return QStringLiteral("\u25A0");
    case RetimeRow::Kind::videoClip:
        return QStringLiteral("\u25B6");
    }
    // An out-of-range kind gets an empty symbol.
    return {};
}

RetimeMiniTimeline::RetimeMiniTimeline(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(static_cast<int>(kMiniTimelineHeight));
    // The Expanding policy with a 1-point minimum lets the layout shrink the strip. paintEvent
    // still clamps the width to at least 1.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RetimeMiniTimeline::setContent(double sceneDuration, std::vector<RetimeRow> rows)
{
    // The moved vector is wrapped in a fresh shared pointer, so both owning setters go through one
    // path.
    setSharedContent(sceneDuration, std::make_shared<const std::vector<RetimeRow>>(std::move(rows)));
}

void RetimeMiniTimeline::setSharedContent(double sceneDuration, std::shared_ptr<const std::vector<RetimeRow>> rows)
{
    m_duration = sceneDuration;
    // A null pointer becomes an empty vector, so rows() can always dereference m_rows. Clearing
    // m_borrowed makes the new rows the ones painted.
    m_rows = rows ? std::move(rows) : std::make_shared<const std::vector<RetimeRow>>();
    m_borrowed = nullptr;
    update();
}

void RetimeMiniTimeline::setBorrowedContent(double sceneDuration, const std::vector<RetimeRow>* rows)
{
    m_duration = sceneDuration;
    // m_rows is left untouched while a borrow is set. It is painted again once a later shared or
    // owned set clears the borrow.
    m_borrowed = rows;
    update();
}

void RetimeMiniTimeline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The width is clamped to at least 1, so the scale handed to the tick and item helpers is
    // never zero.
    const double W = std::max<double>(width(), 1.0);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, W, kMiniTimelineHeight), 4, 4);
    // Clipping to the 4-point rounded rectangle makes edge ticks and bars follow the rounded
    // corners.
    p.setClipPath(clip);
    const QColor primary = palette().color(QPalette::WindowText);
    QColor bg = primary;
    bg.setAlphaF(0.06f);
    p.fillRect(QRectF(0, 0, W, kMiniTimelineHeight), bg);
    QColor tick = primary;
    tick.setAlphaF(0.08f);
    for (double x : miniTimelineTicks(m_duration, W))
        p.fillRect(QRectF(x, 0, 1, kMiniTimelineHeight), tick);
    p.setPen(Qt::NoPen);
    for (const MiniItemGeometry& g : miniTimelineItems(rows(), m_duration, W)) {
        QColor c = retimeKindColour(g.kind);
        // Bar items are drawn as rounded rectangles at 70% opacity. The others get a solid dot
        // plus a stem at 55% opacity.
        if (g.bar) {
            c.setAlphaF(0.7f);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(g.bar_.x, g.bar_.y, g.bar_.w, g.bar_.h), 2, 2);
        } else {
            p.setBrush(c);
            p.drawEllipse(QRectF(g.dot.x, g.dot.y, g.dot.w, g.dot.h));
            c.setAlphaF(0.55f);
            p.fillRect(QRectF(g.stem.x, g.stem.y, g.stem.w, g.stem.h), c);
        }
    }
}

} // namespace knt
