/*
 * Hosts the scrolling list of row and title entries. Entries keep content-space tops; rowRect
 * applies the scroll offset and the panel padding to produce widget rectangles. entriesBetween
 * finds the visible range by binary search when the list is sorted, and both painting and hit
 * testing use it. Deferred rows are built lazily through makeRow in rowAt. A press goes to the row
 * under it; if the row takes it, that row and its content-space rectangle are kept so moves and
 * the release reach it alone. Otherwise the press, later moves and release go out as background
 * signals. Hover drives the info-icon tip, and tooltip events ask the row.
 */
#include "timeline/TimelineRowsView.h"

#include "timeline/TimelineInfoTip.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>

namespace knt {

TimelineRowsView::TimelineRowsView(TimelinePanel& panel, QWidget* parent)
    : ScrollingView(parent), m_panel(panel), m_infoTip(std::make_unique<TimelineInfoTip>(TimelineInfoTip::Kind::info))
{
    // Tracking delivers button-less moves, which the info-icon hover needs.
    setMouseTracking(true);
    // The widget does not declare that it paints every pixel itself; titles and rows leave gaps.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

TimelineRowsView::~TimelineRowsView() = default;

void TimelineRowsView::scrollOffsetChanged()
{
    // The row under the pointer moved away: its help tip goes.
    m_infoRow = nullptr;
    m_infoTip->leave();
}

void TimelineRowsView::setEntries(std::vector<Entry> entries, double bottomPadding)
{
    // Any drag, background grab or tip from the old list ends here, because the rows they refer to
    // may no longer be listed.
    m_grabbed.reset();
    m_backgroundGrab = false;
    m_infoRow = nullptr;
    m_infoTip->leave();
    std::swap(m_entries, entries);
    double bottom = 0;
    m_sorted = true;
    // m_sorted stays true only while tops and bottoms both never decrease down the list, which the
    // partition_point searches need. Example: top 0 height 40 followed by top 18 height 18 (bottom
    // 36 < 40) marks the list unsorted.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        if (i > 0 &&
            (e.top < m_entries[i - 1].top || e.top + e.height < m_entries[i - 1].top + m_entries[i - 1].height))
            m_sorted = false;
        bottom = std::max(bottom, e.top + e.height);
    }
    // Rounded up and clamped to INT_MAX, so an enormous list cannot overflow the int height.
    const int height = static_cast<int>(std::min<double>(std::ceil(bottom + bottomPadding), INT_MAX));
    if (height != m_contentHeight) {
        m_contentHeight = height;
        // The panel's preferred height follows its rows.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            w->updateGeometry();
    }
    // The scroll range follows the new content height.
    updateScrollRange();
    update();
}

std::vector<TimelineRowsView::Entry> TimelineRowsView::takeEntries()
{
    // Moving out leaves m_entries empty. clear() destroys the entries but keeps the capacity,
    // which is what the caller refills.
    std::vector<Entry> out = std::move(m_entries);
    m_entries = {};
    out.clear();
    return out;
}

QRectF TimelineRowsView::rowRect(const Entry& entry) const
{
    // Inset by the panel padding on both sides. Tops are shifted by the scroll offset into widget
    // coordinates.
    return QRectF(TimelinePanel::kPadding, entry.top - scrollOffset(),
                  std::max(0.0, width() - 2 * TimelinePanel::kPadding), entry.height);
}

const std::shared_ptr<TimelineRow>& TimelineRowsView::rowAt(std::size_t index) const
{
    Entry& e = m_entries.at(index);
    // Only a deferred entry without a row is built, and only when makeRow is set. If makeRow
    // returns null, the entry stays deferred with its key, so a later call tries again.
    if (!e.row && e.deferred && makeRow) {
        e.row = makeRow(e.key);
        if (e.row) {
            e.deferred = false;
            e.key = kNoKey;
        }
    }
    return e.row;
}

QString TimelineRowsView::titleText(const Entry& entry) const
{
    // No key or no titleOf callback gives an empty title.
    if (entry.key != kNoKey && titleOf)
        return titleOf(entry.key);
    return {};
}

std::pair<std::size_t, std::size_t> TimelineRowsView::entriesBetween(double top, double bottom, double bleed) const
{
    // Unsorted lists return the whole range, and callers test each entry themselves.
    if (!m_sorted)
        return {0, m_entries.size()};
    // Tops and bottoms both grow down the list: the first entry reaching below `top`, and the
    // first starting at or below `bottom`.
    const auto first = std::partition_point(m_entries.begin(), m_entries.end(),
                                            [&](const Entry& e) { return e.top + e.height + bleed <= top; });
    // The second search starts from `first`, since every entry before it already ends above `top`.
    const auto last =
        std::partition_point(first, m_entries.end(), [&](const Entry& e) { return e.top - bleed < bottom; });
    return {static_cast<std::size_t>(first - m_entries.begin()), static_cast<std::size_t>(last - m_entries.begin())};
}

const TimelineRowsView::Entry* TimelineRowsView::entryAt(const QPointF& pos) const
{
    // Converted to content coordinates to compare against the entries' tops.
    const double y = pos.y() + scrollOffset();
    // The range [y, next double above y) is as thin as a double allows, so only entries spanning y
    // are returned.
    const auto [first, last] = entriesBetween(y, std::nextafter(y, HUGE_VAL), 0);
    for (std::size_t i = first; i < last; ++i) {
        const Entry& e = m_entries[i];
        // Titles are skipped, and rowAt builds a deferred row here, so a returned entry always has
        // its row.
        if (!e.isTitle() && y >= e.top && y < e.top + e.height && rowAt(i))
            return &e;
    }
    return nullptr;
}

void TimelineRowsView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect dirty = event->rect();
    // The owner's under-layer is painted before any row.
    if (paintUnder)
        paintUnder(p, dirty);
    const TimelineContext ctx = m_panel.context();
    const QPalette pal = timelinePalette();
    int painted = 0;
    // The dirty rectangle is moved to content coordinates and searched with the 32-point vertical
    // bleed, so a row just outside the area whose painting reaches into it is still drawn.
    const auto [first, last] = entriesBetween(
        dirty.top() + scrollOffset(), dirty.top() + dirty.height() + scrollOffset(), TimelineRow::kVerticalBleed);
    for (std::size_t k = first; k < last; ++k) {
        const Entry& e = m_entries[k];
        const QRectF r = rowRect(e);
        // Titles draw nothing outside their own rectangle, so they get no bleed.
        const QRectF reach =
            !e.isTitle() ? r.adjusted(0, -TimelineRow::kVerticalBleed, 0, TimelineRow::kVerticalBleed) : r;
        if (!reach.intersects(dirty))
            continue;
        if (e.isTitle()) {
            QFont f = font();
            f.setPointSizeF(9);
            f.setBold(true);
            p.setFont(f);
            QRectF text = r;
            if (e.stackIcon) {
                // Three stacked squares, drawn back to front.
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(pal.color(QPalette::Window), 1));
                p.setBrush(pal.color(QPalette::PlaceholderText));
                const double cy = r.center().y();
                // The back square (i = 2) is 3 points right and 4 up from the front one (i = 0).
                // The window-coloured outline separates the overlapping squares.
                for (int i = 2; i >= 0; --i)
                    p.drawRoundedRect(QRectF(r.left() + 1 + i * 1.5, cy - 5 + (2 - i) * 2.0, 7, 6), 1.2, 1.2);
                p.restore();
                // The title text starts after the 11-point symbol plus a 6-point gap.
                text.setLeft(r.left() + 11 + 6);
            }
            p.setPen(pal.color(QPalette::PlaceholderText));
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, titleText(e));
            continue;
        }
        if (const auto& row = rowAt(k)) {
            row->paint(p, r, ctx);
            ++painted;
        }
    }
    // Only rows actually painted are counted, for lastPaintedRowCount.
    m_lastPainted = painted;
    if (paintOver)
        paintOver(p, dirty);
}

void TimelineRowsView::press(QMouseEvent* e, int clickCount)
{
    // Any press hides the info tip.
    m_infoTip->leave();
    const QPointF pos = e->position();
    if (const Entry* entry = entryAt(pos)) {
        const TimelineContext ctx = m_panel.context();
        const QRectF r = rowRect(*entry);
        if (entry->row->press(pos, r, ctx, e->button(), e->buttons(), e->modifiers(), clickCount)) {
            // The row's drag maps the pointer through the axis of the press until the release.
            if (e->button() == Qt::LeftButton)
                m_panel.holdAxis();
            // The grabbed rectangle is stored with the scroll added back, so later events can
            // subtract the scroll offset current at that time.
            m_grabbed = entry->row;
            m_grabbedRect = r.translated(0, scrollOffset());
            update();
            return;
        }
    }
    // Presses on titles, on empty space or refused by a row all become a background grab.
    m_backgroundGrab = true;
    emit backgroundPressed(pos, e->modifiers());
}

void TimelineRowsView::mousePressEvent(QMouseEvent* e)
{
    // A single click.
    press(e, 1);
}

void TimelineRowsView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double-click reaches the row as clickCount 2.
    press(e, 2);
}

void TimelineRowsView::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    if (m_grabbed) {
        // The stored rectangle is converted back to widget coordinates, so a scroll mid-drag keeps
        // the row's geometry right.
        m_grabbed->move(pos, m_grabbedRect.translated(0, -scrollOffset()), m_panel.context(), e->buttons(),
                        e->modifiers());
        return;
    }
    if (m_backgroundGrab) {
        emit backgroundMoved(pos, e->modifiers());
        return;
    }
    // Hover: the info tip of the row header under the pointer.
    const Entry* entry = entryAt(pos);
    // hit ends as the row whose info icon is under the pointer, or null. The tip opens only when
    // that row changes and closes when the pointer leaves every icon.
    const TimelineRow* hit = nullptr;
    if (entry) {
        if (auto icon = entry->row->infoIconRect(rowRect(*entry)); icon && icon->contains(pos)) {
            hit = entry->row.get();
            if (hit != m_infoRow)
                m_infoTip->enter(this, icon->toAlignedRect(), entry->row->infoTipText());
        }
    }
    if (!hit && m_infoRow)
        m_infoTip->leave();
    m_infoRow = hit;
}

void TimelineRowsView::mouseReleaseEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    if (m_grabbed) {
        // m_grabbed is already null while the row handles its release.
        auto row = std::move(m_grabbed);
        row->release(pos, m_grabbedRect.translated(0, -scrollOffset()), m_panel.context(), e->button(), e->modifiers());
        // Releases the axis held since the press.
        m_panel.releaseAxis();
        update();
        return;
    }
    // releaseAxis runs on every release, grabbed or not.
    m_panel.releaseAxis();
    if (m_backgroundGrab) {
        // The flag is cleared before the signal goes out.
        m_backgroundGrab = false;
        emit backgroundReleased(pos, e->modifiers());
    }
}

void TimelineRowsView::leaveEvent(QEvent*)
{
    // The pointer has left the widget, so no row is under it any more.
    m_infoRow = nullptr;
    m_infoTip->leave();
}

bool TimelineRowsView::event(QEvent* e)
{
    // Tooltip requests are answered here and consumed; empty text hides any tooltip already shown.
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QPointF pos = help->pos();
        QString text;
        if (const Entry* entry = entryAt(pos))
            text = entry->row->toolTipAt(pos, rowRect(*entry), m_panel.context());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

} // namespace knt
