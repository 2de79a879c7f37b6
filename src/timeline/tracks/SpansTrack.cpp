// The "Visibility" row: span bars, their drags and their menu.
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

// ---- spans ----

SpansTrack::SpansTrack(const Uuid& layerID, TimelinePanel* panel)
    : LayerTrackRow(layerID, kRowHeight, 10), m_panel(panel)
{ }

QString SpansTrack::title() const
{
    return trText("Visibility");
}

QString SpansTrack::infoTipText() const
{
    // Without a panel there is no context, so the generic layer text is returned.
    const Layer* l = m_panel ? layer(m_panel->context()) : nullptr;
    // Zoom layers get their own wording: with no spans a zoom is active for the whole scene.
    if (l && l->kind == LayerKind::zoom)
        return trText(
            "Visibility spans are an easy way to transition this zoom on and off the canvas \u2014 without any "
            "spans, the zoom is active for the whole scene. Add one with the + button at the playhead, then "
            "drag it to move, drag an edge to resize, or click to select and edit the zoom-in / zoom-out "
            "transition.");
    return trText("Visibility spans are an easy way to transition this layer on and off the canvas \u2014 without any "
                  "spans, it shows for the whole scene. Add one with the + button at the playhead, then drag it to "
                  "move, drag an edge to resize, or click to select and pick how it fades in and out.");
}

QString SpansTrack::addButtonHelp(const TimelineContext& ctx) const
{
    const Layer* l = layer(ctx);
    // This is the same playhead-inside test that greys the plus button in paintGutter and makes
    // addSpanAtPlayhead refuse, so the tooltip, the drawing and the action agree.
    if (l && ctx.edit && playheadInsideSpan(l->spans, ctx.edit->playhead()))
        return trText("Playhead is already inside a visibility span on this layer");
    return trText("Add visibility span at playhead");
}

bool SpansTrack::addSpanAtPlayhead(const TimelineContext& ctx)
{
    const Layer* l = layer(ctx);
    // Refuses when there is no layer, no editor, or when the playhead is already inside a span.
    if (!l || !ctx.edit || playheadInsideSpan(l->spans, ctx.edit->playhead()))
        return false;
    // spanToAddAtPlayhead returns nothing when it finds no range to add, and then no step is made.
    const auto range = spanToAddAtPlayhead(l->spans, ctx.edit->playhead(), ctx.sceneDuration());
    if (!range)
        return false;
    // The span is built before the step so its id can be selected afterwards.
    const TimeSpan span(range->start, range->end);
    const Uuid layerID = m_layerID;
    ctx.edit->mutateScene("Add Span", [&](TweenScene& s) {
        mutateLayer(s.layers, layerID, [&](Layer& layer) { layer.spans.push_back(span); });
    });
    // After the step the new span is both the only timeline selection and the primary selected
    // span.
    ctx.edit->setTimelineSelection(OrderedSet<TimelineItemRef>{TimelineItemRef::span(layerID, span.id)});
    ctx.edit->setSelectedSpanID(span.id);
    return true;
}

std::vector<TrackItemRect> SpansTrack::layoutBars(const TimeAxis& axis, const TimelineContext& ctx) const
{
    std::vector<TrackItemRect> out;
    const Layer* l = layer(ctx);
    if (!l)
        return out;
    for (const TimeSpan& s : l->spans)
        if (auto b = placeSpanBar(s, axis.windowStart, axis.visibleDuration, axis.width))
            out.push_back({QRectF(px(b->x), 0, std::min(b->w, 2e6), kRowHeight), s.id});
    return out;
}

void SpansTrack::paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext& ctx)
{
    paintTitleGutter(p, gutter, *this);
    const Layer* l = layer(ctx);
    // The plus button is drawn disabled in exactly the case where addSpanAtPlayhead refuses
    // because the playhead is inside a span.
    const bool enabled = !(l && ctx.edit && playheadInsideSpan(l->spans, ctx.edit->playhead()));
    paintPlus(p, plusRect(gutter.width()).translated(gutter.topLeft()), enabled);
}

void SpansTrack::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    // Bars overhang the track sideways only while one is dragged.
    if (!m_drag.active())
        p.setClipRect(QRectF(0, -kVerticalBleed, size.width(), size.height() + 2 * kVerticalBleed), Qt::IntersectClip);
    paintTrackBackground(p, size.width(), 0, kRowHeight, 0.08);
    const Layer* l = layer(ctx);
    if (!l)
        return;
    const OrderedSet<TimelineItemRef> sel = ctx.selection();
    const std::optional<Uuid> primary = ctx.edit ? ctx.edit->selectedSpanID() : std::nullopt;
    const double playhead = ctx.edit ? ctx.edit->playhead() : 0;
    const QColor acc = accent();
    const bool zoom = l->kind == LayerKind::zoom;
    p.setRenderHint(QPainter::Antialiasing);
    // The visible rect is padded by 20 px on each side and 40 px above and below, so a bar just
    // off screen still draws if its wide selection stroke would reach in.
    const QRectF visible(-20, -40, size.width() + 40, size.height() + 80);
    for (const TimeSpan& s : l->spans) {
        const auto b = placeSpanBar(s, axis.windowStart, axis.visibleDuration, axis.width);
        if (!b)
            continue;
        const QRectF r(px(b->x), 0, std::min(b->w, 2e6), kRowHeight);
        if (!r.intersects(visible))
            continue;
        // A bar counts as selected when it is in the timeline selection or is the editor's primary
        // span.
        const bool selected = sel.contains(TimelineItemRef::span(m_layerID, s.id)) || primary == s.id;
        const bool inside = s.contains(playhead);
        QPainterPath path;
        // Corners are rounded by 4 except on a side the window cuts (leftCut/rightCut), which
        // stays square.
        const double rl = b->leftCut ? 0 : 4, rr = b->rightCut ? 0 : 4;
        path.moveTo(r.left() + rl, r.top());
        path.lineTo(r.right() - rr, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + rr);
        path.lineTo(r.right(), r.bottom() - rr);
        path.quadTo(r.right(), r.bottom(), r.right() - rr, r.bottom());
        path.lineTo(r.left() + rl, r.bottom());
        path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - rl);
        path.lineTo(r.left(), r.top() + rl);
        path.quadTo(r.left(), r.top(), r.left() + rl, r.top());
        // Selected bars first get a wide translucent stroke that sits under the fill as a halo.
        if (selected) {
            p.setPen(QPen(withAlpha(acc, 0.35), 5));
            p.drawPath(path);
        }
        // Fill alpha is 0.85 when selected, 0.55 when the playhead is inside the span, and 0.32
        // otherwise.
        p.fillPath(path, withAlpha(acc, selected ? 0.85 : inside ? 0.55 : 0.32));
        p.setPen(selected ? QPen(Qt::white, 2) : QPen(withAlpha(acc, 0.7), 0.5));
        p.drawPath(path);
        // Effect marks.
        const double spanDur = std::max(s.end - s.start, 0.001);
        const EffectMarks marks = effectIndicatorDurations(s, zoom);
        // Each mark is a line from the bar's edge inward plus a dot at its tip. For a 4 s span on
        // a 200 px bar, a 1 s intro puts the dot at left + 50 and a 1 s outro puts it at left +
        // 150. Durations longer than the span cap at the full width.
        auto mark = [&](double d, bool intro) {
            const double f = std::min(d / spanDur, 1.0);
            const double xm = intro ? std::max(0.0, r.width() * f) : std::max(0.0, r.width() - r.width() * f);
            const double y = kRowHeight / 2;
            p.setPen(QPen(QColor(255, 255, 255, 217), 1.5, Qt::SolidLine, Qt::FlatCap));
            if (intro)
                p.drawLine(QPointF(r.left(), y), QPointF(r.left() + xm, y));
            else
                p.drawLine(QPointF(r.left() + xm, y), QPointF(r.right(), y));
            p.setPen(QPen(acc, 1.5));
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(r.left() + xm, y), 3, 3);
            p.setBrush(Qt::NoBrush);
        };
        for (double d : marks.intro)
            mark(d, true);
        for (double d : marks.outro)
            mark(d, false);
    }
    paintSnapGuide(p, axis, ctx, -2, kRowHeight + 4);
    // While a bar is dragged, a timecode bubble floats above it. It shows the end time for a right
    // resize and the start time otherwise, at x 0 when the axis does not map.
    if (m_drag.active() && m_drag.spanID())
        if (const TimeSpan* s = firstWithId(l->spans, *m_drag.spanID())) {
            const double t = m_drag.mode() == SpanDragMode::resizeRight ? s->end : s->start;
            const double x = axis.maps() ? px(axis.x(t)) : 0;
            timecodeBubble(p, QPointF(x, kRowHeight / 2 - 22 - 8), t, ctx.sceneFps());
        }
}

bool SpansTrack::pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx)
{
    // Only a left press on the plus button is taken; anything else returns false so other handlers
    // can see it.
    if (e.button != Qt::LeftButton || !plusRect(leftGutter()).contains(QPointF(gutterX(*this, e), e.pos.y())))
        return false;
    // The press is consumed even when the add is refused.
    addSpanAtPlayhead(ctx);
    return true;
}

bool SpansTrack::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    // click = false, so ending a stale drag here never changes the selection.
    m_drag.release(ctx, e.modifiers, false); // a drag whose release never came (lost grab) ends here
    const std::vector<TrackItemRect> bars = layoutBars(axis, ctx);
    // Bars are tested in reverse so that where bars overlap, the last-drawn (topmost) one wins.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (!it->rect.contains(e.pos))
            continue;
        if (e.button == Qt::RightButton) {
            // The menu deletes itself when closed and pops up at the global cursor position.
            QMenu* menu = buildMenu(ctx, it->itemID, nullptr);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(QCursor::pos());
            return true;
        }
        // Buttons other than left and right on a bar are not consumed.
        if (e.button != Qt::LeftButton)
            return false;
        // A press within kEdgeHandleWidth of either end resizes that edge; anywhere else it moves
        // the bar.
        const SpanDragMode mode = dragModeAt(e.pos.x() - it->rect.left(), it->rect.width(), kEdgeHandleWidth);
        // Later moves pass their offset from this section x as tx.
        m_pressX = e.sectionPos.x();
        const bool pressed = m_drag.press(ctx, m_layerID, it->itemID, mode);
        // In an edge zone the press itself is the resize's first report: the edge takes the snap
        // rule's time at once, and the drag is under way.
        if (pressed && mode != SpanDragMode::move)
            m_drag.move(ctx, 0, e.modifiers, axis.width);
        return startWatch(pressed, ctx);
    }
    return false;
}

void SpansTrack::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    keepContext(ctx);
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
}

void SpansTrack::releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    stopWatch();
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width); // where the pointer was let go
    m_drag.release(ctx, e.modifiers);
}

std::optional<TimeRange> SpansTrack::selectedBounds(const TimelineContext& ctx) const
{
    const auto b =
        localSpanSelectionBounds(layer(ctx), ctx.selection(), ctx.edit ? ctx.edit->selectedSpanID() : std::nullopt);
    if (!b)
        return std::nullopt;
    return TimeRange{b->first, b->second};
}

QMenu* SpansTrack::buildMenu(const TimelineContext& ctx, const Uuid& spanID, QWidget* parent)
{
    // The actions capture the editor pointer and the ids by value and use the menu as their
    // connection context, so the connections end when the menu is deleted.
    auto* menu = new QMenu(parent);
    EditContext* edit = ctx.edit;
    const Uuid layerID = m_layerID;
    QAction* copy = menu->addAction(trText("Copy Effects and Timing"));
    QObject::connect(copy, &QAction::triggered, menu, [edit, layerID, spanID] {
        if (edit)
            SpanClipboard::shared().copyFrom(*edit, layerID, spanID);
    });
    QAction* paste = menu->addAction(trText("Paste Effects and Timing"));
    // Paste stays disabled until something has been copied in this process.
    paste->setEnabled(SpanClipboard::shared().hasSnapshot());
    QObject::connect(paste, &QAction::triggered, menu, [edit, layerID, spanID] {
        if (edit)
            SpanClipboard::shared().pasteOnto(*edit, layerID, spanID);
    });
    // Distinct layers are collected from selected items of any kind.
    std::set<Uuid> layers;
    for (const TimelineItemRef& r : ctx.selection())
        layers.insert(r.layerID);
    // The order action appears only when the selection spans two or more layers.
    if (layers.size() >= 2) {
        menu->addSeparator();
        QAction* order = menu->addAction(trText("Order Layers by Start Time"));
        QObject::connect(order, &QAction::triggered, menu, [edit] {
            if (edit)
                orderSelectedLayersByStartTime(*edit);
        });
    }
    return menu;
}

QString SpansTrack::trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    const QRectF g = gutterRect(row);
    // A tooltip is given only over the plus button; everywhere else the result is empty.
    if (plusRect(g.width()).translated(g.topLeft()).contains(pos))
        return addButtonHelp(ctx);
    return {};
}

std::optional<Qt::CursorShape> SpansTrack::trackCursor(const QPointF& pos, const QRectF& row,
                                                       const TimelineContext& ctx) const
{
    // The position is moved into content coordinates, the space layoutBars returns rects in.
    const QPointF local = pos - contentRect(row).topLeft();
    const auto bars = layoutBars(contentAxis(row, ctx), ctx);
    // This uses the same reverse hit order and edge rule as pressContent, so the cursor shows what
    // a press there would do.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        if (it->rect.contains(local))
            return dragModeAt(local.x() - it->rect.left(), it->rect.width(), kEdgeHandleWidth) == SpanDragMode::move
                ? Qt::OpenHandCursor
                : Qt::SizeHorCursor;
    return std::nullopt;
}

} // namespace knt
