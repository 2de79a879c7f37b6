// The "Pulses" row: pulse markers and their drags.
#include "timeline/tracks/LayerTrackRows.h"

#include "commands/EditContext.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/AddAtPlayhead.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/tracks/LayerTrackPaint.h"
#include "timeline/tracks/SceneSummaryRow.h"
#include "timeline/tracks/SpanClipboard.h"
#include "timeline/tracks/aggregate/AggregateRows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QHelpEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStaticText>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>

namespace knt {

using namespace trackpaint;

// ---- pulses ----

PulsesTrack::PulsesTrack(const Uuid& layerID) : LayerTrackRow(layerID, kRowHeight, 10)
{ }

QString PulsesTrack::title() const
{
    return trText("Pulses");
}

QString PulsesTrack::infoTipText() const
{
    return trText("Drop pulse markers to flash this layer at specific times \u2014 useful for drawing attention to a "
                  "UI element. Double-click an empty spot to add, drag to retime, or use the + button to drop one at "
                  "the playhead.");
}

// Builds one 18 × 18 box per pulse, centred on the pulse time's x, in document order. For example,
// a pulse that maps to x 120 gives x 111 to 129 and y 0 to 18. When the axis cannot map, every box
// sits at x 0. No layer gives an empty list. Hit tests walk the list backwards, so the marker
// painted last wins.
std::vector<TrackItemRect> PulsesTrack::layoutMarkers(const TimeAxis& axis, const TimelineContext& ctx) const
{
    std::vector<TrackItemRect> out;
    if (const Layer* l = layer(ctx))
        for (const Pulse& pu : l->pulses) {
            const double x = axis.maps() ? px(axis.x(pu.time)) : 0;
            out.push_back({QRectF(x - 9, 0, 18, 18), pu.id});
        }
    return out;
}

void PulsesTrack::paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext&)
{
    paintTitleGutter(p, gutter, *this);
    paintPlus(p, plusRect(gutter.width()).translated(gutter.topLeft()), true);
}

void PulsesTrack::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    // The opaque track tint is painted first, with 8% alpha composed over the window colour, so
    // later marks are drawn over it.
    paintTrackBackground(p, size.width(), 0, kRowHeight, 0.08);
    const OrderedSet<TimelineItemRef> sel = ctx.selection();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor acc = accent();
    const Layer* l = layer(ctx);
    // Points per second: for example, a width of 600 over 10 visible seconds gives 60. The value
    // is 0 when the axis does not map.
    const double oneSecond = axis.maps() ? std::max(0.0, axis.width / axis.visibleDuration) : 0;
    for (const TrackItemRect& m : layoutMarkers(axis, ctx)) {
        // Culling. A marker is skipped when it lies more than 20 points plus one second's tail off
        // to the left, or more than 20 points past the right edge. The extra oneSecond keeps a
        // marker drawn while its tail still reaches into view.
        if (m.rect.right() < -20 - oneSecond || m.rect.left() > size.width() + 20)
            continue;
        const Pulse* pulse = l ? firstWithId(l->pulses, m.itemID) : nullptr;
        const QPointF c = m.rect.center();
        // The second the pulse plays, as a tail under the marker.
        if (pulse && !pulse->effects.empty() && oneSecond > 1) {
            const double end = c.x() + oneSecond;
            const double w = std::max(0.0, std::min(end, size.width()) - c.x());
            p.fillRect(QRectF(c.x(), c.y() - 0.75, w, 1.5), QColor(255, 255, 255, 217));
            if (end < size.width())
                drawCachedMark(p, QPointF(c.x() + w, c.y()), MarkKind::dot, acc);
        }
        const bool selected = sel.contains(TimelineItemRef::pulse(m_layerID, m.itemID));
        // The marker is painted after its tail, so it covers the tail's start.
        drawCachedMark(p, c, selected ? MarkKind::pulseSelected : MarkKind::pulse, acc);
    }
    // The guide runs from y −2 to 20, 2 points past the 18-point row on each side.
    paintSnapGuide(p, axis, ctx, -2, 22);
    // The bubble appears only once the pointer has really moved. It reads the pulse's time back
    // from the document, so it shows where the drag has put the pulse; y = 9 − 22 − 8 places it
    // above the marker centre at 9.
    if (m_drag.active() && m_drag.didDrag() && l)
        if (const Pulse* pu = firstWithId(l->pulses, *m_drag.itemID())) {
            const double x = axis.maps() ? px(axis.x(pu->time)) : 0;
            timecodeBubble(p, QPointF(x, 9 - 22 - 8), pu->time, ctx.sceneFps());
        }
}

bool PulsesTrack::pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx)
{
    // Only a left press inside the "+", tested in gutter coordinates, and only with an editor.
    // Returning false lets the press fall through.
    if (e.button != Qt::LeftButton || !plusRect(leftGutter()).contains(QPointF(gutterX(*this, e), e.pos.y())) ||
        !ctx.edit)
        return false;
    addPulseAtPlayhead(*ctx.edit, m_layerID);
    return true;
}

bool PulsesTrack::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    // Any drag left from an earlier press is ended without the click rule before this press is
    // examined.
    m_drag.release(ctx, e.modifiers, false);
    if (e.button != Qt::LeftButton)
        return false;
    const auto markers = layoutMarkers(axis, ctx);
    // Topmost first: with overlapping markers, the press goes to the one painted last.
    for (auto it = markers.rbegin(); it != markers.rend(); ++it)
        if (it->rect.contains(e.pos)) {
            // The press point is kept in section coordinates; each move passes the offset from it.
            m_pressX = e.sectionPos.x();
            m_pressY = e.sectionPos.y();
            // A refused press starts no watch and returns false.
            return startWatch(m_drag.press(ctx, PointDragController::Kind::pulse, m_layerID, it->itemID), ctx);
        }
    // A double-click on the empty band adds a pulse at the time under the pointer.
    if (e.clickCount == 2 && ctx.edit && layer(ctx)) {
        const double D = ctx.sceneDuration();
        const double t = std::max(0.0, std::min(axis.time(e.pos.x()), D));
        const Pulse pulse(t);
        const Uuid layerID = m_layerID;
        ctx.edit->mutateScene("Add Pulse", [&](TweenScene& s) {
            mutateLayer(s.layers, layerID, [&](Layer& l) { l.pulses.push_back(pulse); });
        });
        // The new pulse becomes the only selected item, named by the id its constructor gave it.
        ctx.setSelection(OrderedSet<TimelineItemRef>{TimelineItemRef::pulse(layerID, pulse.id)});
        return true;
    }
    return false;
}

void PulsesTrack::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    // The context is refreshed for loseGrab on every move, even when no drag is active.
    keepContext(ctx);
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
}

void PulsesTrack::releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    // The watch is stopped first: this release ends the drag normally, so the lost-grab path must
    // not run as well.
    stopWatch();
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
    // Release keeps its default third argument, unlike endDragWithoutRelease, which passes false.
    m_drag.release(ctx, e.modifiers);
}

// Returns the time range covered by this layer's selected pulses. For example, pulses at 1.5 and 4
// give [1.5, 4], and a single pulse gives a zero-length range. It returns nullopt when there is no
// layer or no pulse is selected.
std::optional<TimeRange> PulsesTrack::selectedBounds(const TimelineContext& ctx) const
{
    const Layer* l = layer(ctx);
    if (!l)
        return std::nullopt;
    std::optional<TimeRange> b;
    const auto sel = ctx.selection();
    for (const Pulse& pu : l->pulses)
        if (sel.contains(TimelineItemRef::pulse(l->id, pu.id)))
            b = b ? TimeRange{std::min(b->start, pu.time), std::max(b->end, pu.time)} : TimeRange{pu.time, pu.time};
    return b;
}

QString PulsesTrack::trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    // The gutter "+" is tested first, in the section coordinates of `row`.
    const QRectF g = gutterRect(row);
    if (plusRect(g.width()).translated(g.topLeft()).contains(pos))
        return trText("Add pulse marker at playhead");
    const QRectF content = contentRect(row);
    // Markers are laid out in content coordinates, so the pointer is shifted to match.
    const QPointF local = pos - content.topLeft();
    const auto markers = layoutMarkers(contentAxis(row, ctx), ctx);
    const Layer* l = layer(ctx);
    // Topmost first, as in pressContent. A pulse at 2.5 reads "2.50s" followed by the hint.
    for (auto it = markers.rbegin(); l && it != markers.rend(); ++it)
        if (it->rect.contains(local))
            if (const Pulse* p = firstWithId(l->pulses, it->itemID))
                return QString::asprintf("%.2fs", p->time) + trText(" \u2014 drag to retime, Delete to remove");
    return {};
}

} // namespace knt
