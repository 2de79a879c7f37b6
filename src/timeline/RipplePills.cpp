/*
 * Places, paints and hit-tests the two ripple toggles of a row, and runs the shared timer that
 * hides them. ripplePillCentres turns the selection's time range into x centres beside it. paint
 * and hitTest both recompute the centres from the same fields, so what is drawn is what is hit.
 * Both give nothing while RippleHandleSuppressor reports hidden. suppress sets the hidden flag and
 * restarts a single-shot timer whose timeout clears it.
 */
#include "timeline/RipplePills.h"

#include "timeline/TimeAxis.h"
#include "timeline/TimelinePaint.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace knt {

std::optional<RipplePillCentres> ripplePillCentres(const std::optional<TimeRange>& bounds, double visStart,
                                                   double visDur, double contentWidth, double gap)
{
    // A zero, negative, NaN or infinite visible duration places no pills.
    if (!bounds || !(visDur > 0) || !std::isfinite(visDur))
        return std::nullopt;
    const double w = contentWidth;
    const double sx = w * (bounds->start - visStart) / visDur;
    const double ex = w * (bounds->end - visStart) / visDur;
    const double half = kRipplePillSize / 2;
    // b is the before pill's centre, just left of the range start; a is the after pill's centre,
    // just right of its end. Each sits a gap plus half a pill away.
    const double b = sx - gap - half;
    const double a = ex + gap + half;
    const double hi = w - kRipplePillSize;
    RipplePillCentres c;
    // When b fits, the pills flank the range unless a passes hi; in that case both go left, with
    // before 22 points further left. When b does not fit, both go right, capped at hi. Example: w
    // = 400, range x 300…390, gap 8: b = 283, a = 407 > 382, so after = 283 and before = 261.
    if (b >= kRipplePillSize) {
        if (a > hi) {
            c.after = b;
            c.before = std::max(b - 22, kRipplePillSize);
        } else {
            c.before = b;
            c.after = a;
        }
    } else {
        c.before = std::min(a, hi);
        c.after = std::min(a + 22, hi);
    }
    // Huge range times can still yield non-finite centres; those place no pills.
    if (!std::isfinite(c.before) || !std::isfinite(c.after))
        return std::nullopt;
    return c;
}

QRectF InlineRipplePills::pillRect(double centreX) const
{
    const double half = kRipplePillSize / 2;
    // The pill is centred vertically in the lane that begins at `top`.
    return QRectF(centreX - half, top + rowHeight / 2 - half, kRipplePillSize, kRipplePillSize);
}

void paintRipplePill(QPainter& p, const QRectF& r, bool on, bool before)
{
    const QPalette pal = timelinePalette();
    // save/restore keeps the pill's pen, brush and antialiasing hint from leaking into the row's
    // later drawing.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The row's own drawing may leave any brush or pen behind: the pill sets every one it uses.
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::NoPen);
    // Shadow: one soft offset copy.
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    // The shadow copy sits one point lower and is darker when the pill is on.
    p.fillPath(shape.translated(0, 1), QColor(0, 0, 0, on ? 64 : 26));
    p.fillPath(shape, on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Button));
    if (!on) {
        p.setPen(QPen(pal.color(QPalette::Mid), 0.5));
        p.drawPath(shape);
    }
    // Arrow to a bar: ←| for before, |→ for after.
    const QColor fg = on ? QColor(Qt::white) : pal.color(QPalette::PlaceholderText);
    p.setPen(QPen(fg, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = r.center();
    // dir mirrors the whole glyph between the two pills.
    const double dir = before ? -1 : 1;
    const QPointF tip = c + QPointF(dir * 2.5, 0);
    p.drawLine(c + QPointF(-dir * 4, 0), tip);
    p.drawLine(tip, tip + QPointF(-dir * 2.5, -2.5));
    p.drawLine(tip, tip + QPointF(-dir * 2.5, 2.5));
    p.drawLine(c + QPointF(dir * 4.5, -4), c + QPointF(dir * 4.5, 4));
    p.restore();
}

void InlineRipplePills::paint(QPainter& p) const
{
    if (RippleHandleSuppressor::shared().hidden())
        return;
    const auto c = ripplePillCentres(bounds, visStart, visDur, geoWidth, gap);
    if (!c)
        return;
    auto one = [&](double centre, bool on, bool before) {
        // Centres pass through paintableX, so a non-finite centre is skipped and a far-off one is
        // clamped before reaching QPainter.
        if (const auto x = paintableX(centre))
            paintRipplePill(p, pillRect(*x), on, before);
    };
    // Before is painted first, so the after pill lies on top where the two overlap.
    one(c->before, pushBefore, true);
    one(c->after, pushAfter, false);
}

InlineRipplePills::Hit InlineRipplePills::hitTest(const QPointF& pos) const
{
    if (RippleHandleSuppressor::shared().hidden())
        return Hit::none;
    const auto c = ripplePillCentres(bounds, visStart, visDur, geoWidth, gap);
    if (!c)
        return Hit::none;
    // After is tested first, matching the paint order.
    if (pillRect(c->after).contains(pos))
        return Hit::after;
    if (pillRect(c->before).contains(pos))
        return Hit::before;
    return Hit::none;
}

QString InlineRipplePills::helpText(Hit hit)
{
    switch (hit) {
    case Hit::before:
        return QCoreApplication::translate("InlineRipplePills", "Push items before the selection when dragging");
    case Hit::after:
        return QCoreApplication::translate("InlineRipplePills", "Push items after the selection when dragging");
    case Hit::none:
        break;
    }
    return {};
}

RippleHandleSuppressor& RippleHandleSuppressor::shared()
{
    static RippleHandleSuppressor* instance = new RippleHandleSuppressor;
    return *instance;
}

RippleHandleSuppressor::RippleHandleSuppressor()
{
    // Single-shot: each timeout clears the flag once, until the next suppress restarts it.
    m_clear.setSingleShot(true);
    m_clear.setInterval(300);
    // Precise: a coarse timer may fire up to 5 % early, showing the pills before the 300 ms are up.
    m_clear.setTimerType(Qt::PreciseTimer);
    connect(&m_clear, &QTimer::timeout, this, [this] {
        m_hidden = false;
        emit hiddenChanged(false);
    });
}

void RippleHandleSuppressor::suppress()
{
    // Only the first call of a burst emits; later calls only push the timeout back.
    const bool was = m_hidden;
    m_hidden = true;
    m_clear.start(); // restarts: only the latest call's 300 ms count
    if (!was)
        emit hiddenChanged(true);
}

} // namespace knt
