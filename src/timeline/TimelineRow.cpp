/*
 * Lays out, paints and routes the mouse for one row of the timeline. Every cell rectangle is
 * derived from the row's left and top, the gutter width, the 8-point gaps and the timecode width.
 * contentAxis maps time onto the content cell, and pillsFor builds the ripple pills from that
 * axis; painting and hit testing both use those same pills. press() tries pills first, then the
 * gutter, then the content, and records what took the press in m_grab. move() and release() reach
 * the content hooks only when pressContent accepted the press.
 */
#include "timeline/TimelineRow.h"

#include "timeline/TimelinePaint.h"

#include <QFontMetricsF>
#include <QPainter>

namespace knt {

TimelineRow::TimelineRow(double leftGutter, double timecodeWidth, double rowHeight, double horizontalBleed)
    : m_leftGutter(leftGutter), m_timecodeWidth(timecodeWidth), m_rowHeight(rowHeight), m_bleed(horizontalBleed)
{ }

TimelineRow::~TimelineRow() = default;

QRectF TimelineRow::gutterRect(const QRectF& row) const
{
    return QRectF(row.left(), row.top(), m_leftGutter, rowHeight());
}

QRectF TimelineRow::accessoryRect(const QRectF& row) const
{
    // Starts one gap after the gutter: with the default 122-point gutter, the accessory begins 130
    // points after the row's left edge.
    return QRectF(row.left() + m_leftGutter + kGap, row.top(), m_timecodeWidth, rowHeight());
}

QRectF TimelineRow::contentRect(const QRectF& row) const
{
    // Two gaps plus both cells: with a 122 gutter and no timecode, the content starts 138 points
    // after the row's left edge.
    const double left = row.left() + m_leftGutter + kGap + m_timecodeWidth + kGap;
    // The width is clamped at 0, so a row narrower than its fixed cells gets an empty content cell
    // instead of a negative width.
    return QRectF(left, row.top(), std::max(0.0, row.right() - left), rowHeight());
}

QRectF TimelineRow::clipRect(const QRectF& row) const
{
    // Grows sideways by the row's bleed and 32 points up and down, so content painted near the
    // cell's edges is not cut off at the row's own height.
    return contentRect(row).adjusted(-m_bleed, -kVerticalBleed, m_bleed, kVerticalBleed);
}

TimeAxis TimelineRow::contentAxis(const QRectF& row, const TimelineContext& ctx) const
{
    // In a panel every row maps through the panel's one axis frame (measured from the rows).
    return TimeAxis::make(ctx.viewport, ctx.axisSceneDuration(), 0, ctx.axisWidth.value_or(contentRect(row).width()));
}

std::vector<InlineRipplePills> TimelineRow::pillsFor(const QRectF& row, const TimelineContext& ctx) const
{
    const TimeAxis axis = contentAxis(row, ctx);
    std::vector<InlineRipplePills> out;
    for (const PillLane& lane : pillLanes(ctx)) {
        // A lane with no selected range gets no pills at all.
        if (!lane.bounds)
            continue;
        // Each pill set carries the axis window, width and current push preferences, so it can
        // place, draw and hit-test itself in content coordinates without the row.
        InlineRipplePills pills;
        pills.bounds = lane.bounds;
        pills.visStart = axis.windowStart;
        pills.visDur = axis.visibleDuration;
        pills.geoWidth = axis.width;
        pills.rowHeight = m_rowHeight;
        pills.gap = pillGap();
        pills.pushBefore = ctx.prefs.pushBefore;
        pills.pushAfter = ctx.prefs.pushAfter;
        pills.top = lane.top;
        out.push_back(pills);
    }
    return out;
}

InlineRipplePills::Hit TimelineRow::pillAt(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    const std::vector<InlineRipplePills> all = pillsFor(row, ctx);
    // Walks from the last lane back and returns the first hit, so where pills of two lanes
    // overlap, the lower lane wins.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (const auto hit = it->hitTest(pos); hit != InlineRipplePills::Hit::none)
            return hit;
    return InlineRipplePills::Hit::none;
}

namespace {

// The label's callout style: whatever font the section's titles left on the painter, the label is
// drawn and measured in this one, so the info icon sits 4 points after it in every row.
QFont labelFont()
{
    QFont f;
    f.setPointSizeF(10);
    f.setWeight(QFont::Normal);
    return f;
}

} // namespace

std::optional<QRectF> TimelineRow::infoIconRect(const QRectF& row) const
{
    // With no tip text there is no icon; painting and hover both depend on this nullopt.
    if (infoTipText().isEmpty())
        return std::nullopt;
    const QRectF g = gutterRect(row);
    const QFont f = labelFont();
    // Measured in the same labelFont that paintGutter draws with, so the 14×14 icon lands 4 points
    // after the label's end. Example: a label 60 points wide in a gutter starting at 16 gives an
    // icon at x 80, vertically centred on the gutter.
    const double labelWidth = QFontMetricsF(f).horizontalAdvance(title());
    return QRectF(g.left() + labelWidth + 4, g.center().y() - 7, 14, 14);
}

void TimelineRow::paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext&)
{
    const QString t = title();
    if (t.isEmpty())
        return;
    const QPalette pal = timelinePalette();
    p.setFont(labelFont());
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(gutter, Qt::AlignLeft | Qt::AlignVCenter, t);
    // The rectangle passed here has the same left, top and width as the gutter, so the icon drawn
    // matches the one infoIconRect reports for hover.
    if (auto icon = infoIconRect(QRectF(gutter.topLeft(), QSizeF(gutter.width(), rowHeight()))))
        paintInfoIcon(p, *icon, pal);
}

void TimelineRow::paint(QPainter& p, const QRectF& row, const TimelineContext& ctx)
{
    paintGutter(p, gutterRect(row), ctx);
    // The accessory cell is painted only when the row reserves width for it.
    if (m_timecodeWidth > 0)
        paintAccessory(p, accessoryRect(row), ctx);
    const QRectF content = contentRect(row);
    // save/restore brackets the clip and the translation, so they do not leak into the next row's
    // gutter painting.
    p.save();
    // IntersectClip keeps whatever clip the caller already set and narrows it to this row's bleed
    // rectangle.
    p.setClipRect(clipRect(row), Qt::IntersectClip);
    p.translate(content.topLeft());
    paintContent(p, content.size(), contentAxis(row, ctx), ctx);
    // Pills are painted after the content and inside the same translation and clip, so they sit on
    // top in content coordinates.
    for (const InlineRipplePills& pills : pillsFor(row, ctx))
        pills.paint(p);
    p.restore();
}

TimelineRowEvent TimelineRow::eventAt(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    TimelineRowEvent e;
    e.sectionPos = pos;
    // Converts to content coordinates; the axis has its left at 0, so x maps straight to time.
    e.pos = pos - contentRect(row).topLeft();
    e.time = contentAxis(row, ctx).time(e.pos.x());
    return e;
}

bool TimelineRow::press(const QPointF& pos, const QRectF& row, const TimelineContext& ctx, Qt::MouseButton button,
                        Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int clickCount)
{
    // Each press starts ungrabbed, so a press nothing takes leaves move() and release() inert.
    m_grab = Grab::none;
    TimelineRowEvent e = eventAt(pos, row, ctx);
    e.button = button;
    e.buttons = buttons;
    e.modifiers = modifiers;
    e.clickCount = clickCount;
    if (button == Qt::LeftButton) {
        // Only the left button reaches pills. A hit flips the matching push preference on the
        // press itself and grabs as a pill, which move() and release() then ignore.
        switch (pillAt(e.pos, row, ctx)) {
        case InlineRipplePills::Hit::before:
            ctx.setPreference(timelinekeys::ripplePushBefore, !ctx.prefs.pushBefore);
            m_grab = Grab::pill;
            return true;
        case InlineRipplePills::Hit::after:
            ctx.setPreference(timelinekeys::ripplePushAfter, !ctx.prefs.pushAfter);
            m_grab = Grab::pill;
            return true;
        case InlineRipplePills::Hit::none:
            break;
        }
    }
    // A press in the gutter never falls through to the content. When pressGutter refuses it, false
    // lets the section handle it.
    if (gutterRect(row).contains(pos)) {
        if (pressGutter(e, ctx)) {
            m_grab = Grab::gutter;
            return true;
        }
        return false;
    }
    // Content presses must land inside the unbled content cell, even though painting reaches the
    // wider clip rectangle.
    if (contentRect(row).contains(pos) && pressContent(e, contentAxis(row, ctx), ctx)) {
        m_grab = Grab::content;
        return true;
    }
    return false;
}

void TimelineRow::move(const QPointF& pos, const QRectF& row, const TimelineContext& ctx, Qt::MouseButtons buttons,
                       Qt::KeyboardModifiers modifiers)
{
    // Only content grabs receive moves; pill and gutter grabs end at the press.
    if (m_grab != Grab::content)
        return;
    TimelineRowEvent e = eventAt(pos, row, ctx);
    e.buttons = buttons;
    e.modifiers = modifiers;
    moveContent(e, contentAxis(row, ctx), ctx);
}

void TimelineRow::release(const QPointF& pos, const QRectF& row, const TimelineContext& ctx, Qt::MouseButton button,
                          Qt::KeyboardModifiers modifiers)
{
    // Copied and cleared first, so every release ends the grab, including pill and gutter grabs,
    // which get no callback.
    const Grab grab = m_grab;
    m_grab = Grab::none;
    if (grab != Grab::content)
        return;
    TimelineRowEvent e = eventAt(pos, row, ctx);
    e.button = button;
    e.modifiers = modifiers;
    releaseContent(e, contentAxis(row, ctx), ctx);
}

QString TimelineRow::toolTipAt(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    // pillAt expects content coordinates. With no pill under the pointer the result is empty.
    const QPointF local = pos - contentRect(row).topLeft();
    const QString pill = InlineRipplePills::helpText(pillAt(local, row, ctx));
    if (!pill.isEmpty())
        return pill;
    return {};
}

void PlaceholderRow::paintContent(QPainter& p, const QSizeF& size, const TimeAxis&, const TimelineContext&)
{
    // A faint lane: the placeholder colour at 8% alpha, inset 2 points top and bottom.
    QColor lane = timelinePalette().color(QPalette::PlaceholderText);
    lane.setAlphaF(0.08);
    p.fillRect(QRectF(0, 2, size.width(), size.height() - 4), lane);
}

} // namespace knt
