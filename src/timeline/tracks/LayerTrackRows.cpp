// The rows' shared base (pointer grab watch, snap guide), their hover help and the row factory.
#include "timeline/tracks/LayerTrackRows.h"

#include "commands/EditContext.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "model/LayerPath.h"
#include "timeline/AddAtPlayhead.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/tracks/LayerTrackPaint.h"
#include "timeline/tracks/SceneSummaryRow.h"
#include "timeline/tracks/SpanClipboard.h"
#include "timeline/tracks/aggregate/AggregateRows.h"
#include "widgets/DragLossWatch.h"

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

// ---- base ----

LayerTrackRow::LayerTrackRow(const Uuid& layerID, double rowHeight, double bleed)
    : TimelineRow(TimelinePanel::kLeftGutter, 0, rowHeight, bleed), m_layerID(layerID)
{ }

// Looks the layer up again on every call. With no scene the result is nullptr; otherwise it is
// whatever findOwnLayer finds among the scene's top-level layers.
const Layer* LayerTrackRow::layer(const TimelineContext& ctx) const
{
    const TweenScene* s = sceneOf(ctx);
    return s ? findOwnLayer(s->layers) : nullptr;
}

const Layer* LayerTrackRow::findOwnLayer(const std::vector<Layer>& layers) const
{
    // m_path, the remembered child-index path, is handed to the lookup so it can try that path
    // first; m_path is mutable so this const method can pass it.
    return findLayerRemembering(layers, m_layerID, m_path);
}

// Returns the press's own answer. A refused press (false) leaves the context and the watch
// untouched. An accepted one stores the context for loseGrab and creates the drag-loss filter only
// if none is running. Without a QCoreApplication no watch is made, so watchingGrab stays false.
bool LayerTrackRow::startWatch(bool took, const TimelineContext& ctx)
{
    if (!took)
        return false;
    // Stored because loseGrab runs from an event filter that has no context at hand; it ends the
    // drag with the context kept here or by the last move.
    m_ctx = ctx;
    if (!m_watch && QCoreApplication::instance()) {
        m_watch = std::make_unique<DragLossWatch>([this] { loseGrab(); });
        QCoreApplication::instance()->installEventFilter(m_watch.get());
    }
    return true;
}

void LayerTrackRow::stopWatch()
{
    // release() followed by deleteLater, because this can run inside the watch's own callback
    // (loseGrab calls stopWatch). Destroying the filter while its code is still executing must be
    // avoided, so deletion waits for the event loop.
    if (m_watch)
        m_watch.release()->deleteLater();
}

void LayerTrackRow::loseGrab()
{
    endDragWithoutRelease(m_ctx);
    stopWatch();
}

void LayerTrackRow::paintSnapGuide(QPainter& p, const TimeAxis& axis, const TimelineContext& ctx, double top,
                                   double height)
{
    // Nothing is drawn without a snap source, without a snapped time, or when the axis cannot map
    // a time to x.
    if (!ctx.snap || !ctx.snap->time() || !axis.maps())
        return;
    // A 1-point-wide line; subtracting 0.5 centres it on the x that px returns.
    p.fillRect(QRectF(px(axis.x(*ctx.snap->time())) - 0.5, top, 1, height), QColor(255, 204, 0));
}

// ---- hover help ----

namespace {

// An event filter on the rows view, parented to the view so that it is deleted with it. It gives
// the layer rows the first say over tool tips and keeps the hover cursor in step with them.
class TrackToolTips final : public QObject {
public:
    TrackToolTips(TimelineRowsView& view, TimelinePanel& panel) : QObject(&view), m_view(view), m_panel(panel) { }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != &m_view)
            return false;
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::Leave) {
            updateCursor(e);
            // Cursor updates never consume the event, so the view's own mouse handling still sees
            // the move or the leave.
            return false;
        }
        if (e->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(e);
        const QPointF pos = help->pos();
        const TimelineRowsView::Entry* entry = m_view.entryAt(pos);
        auto* row = entry ? dynamic_cast<LayerTrackRow*>(entry->row.get()) : nullptr;
        // Empty space, or a row that is not a LayerTrackRow, falls through to the view's normal
        // tool tip handling.
        if (!row)
            return false;
        const QString text = row->trackToolTip(pos, m_view.rowRect(*entry), m_panel.context());
        // Empty text means the row has no help at this spot; returning false lets the frame's
        // pills and info tip answer.
        if (text.isEmpty())
            return false;
        QToolTip::showText(help->globalPos(), text, &m_view);
        return true;
    }

private:
    // Hover cursors of bars and clips; a running drag keeps the cursor it started with.
    void updateCursor(QEvent* e)
    {
        std::optional<Qt::CursorShape> shape;
        if (e->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(e);
            // A held button means a drag is running; returning here leaves the cursor the drag
            // started with.
            if (me->buttons() != Qt::NoButton)
                return;
            const TimelineRowsView::Entry* entry = m_view.entryAt(me->position());
            if (auto* row = entry ? dynamic_cast<LayerTrackRow*>(entry->row.get()) : nullptr)
                shape = row->trackCursor(me->position(), m_view.rowRect(*entry), m_panel.context());
        }
        // Leave events, and rows that give no shape, reset the cursor only when one was set
        // (WA_SetCursor), so an untouched view stays as it is.
        if (shape)
            m_view.setCursor(*shape);
        else if (m_view.testAttribute(Qt::WA_SetCursor))
            m_view.unsetCursor();
    }

    TimelineRowsView& m_view;
    TimelinePanel& m_panel;
};

} // namespace

// The factory calls this for every row it makes. The dynamic property marks the view, so each view
// gets the filter at most once instead of one filter per row.
void installTrackToolTips(TimelinePanel& panel)
{
    TimelineRowsView* view = panel.rowsView();
    if (!view || view->property("kntTrackToolTips").toBool())
        return;
    view->setProperty("kntTrackToolTips", true);
    view->installEventFilter(new TrackToolTips(*view, panel));
}

std::shared_ptr<TimelineRow> LayerTrackRowFactory::makeLayerRow(SectionRow kind, const Uuid& layerID,
                                                                TimelinePanel& panel)
{
    installTrackToolTips(panel);
    // Row kinds this factory paints itself. Every other kind goes to the group aggregate rows
    // first, then to the base factory.
    switch (kind) {
    case SectionRow::spans:
        return std::make_shared<SpansTrack>(layerID, &panel);
    case SectionRow::pulses:
        return std::make_shared<PulsesTrack>(layerID);
    case SectionRow::keyframes:
        return std::make_shared<KeyframeTracks>(layerID, &panel);
    case SectionRow::video:
        return std::make_shared<VideoClipTrack>(layerID);
    default:
        break;
    }
    // A group section's aggregate rows.
    if (auto row = makeGroupAggregateRow(kind, layerID, panel))
        return row;
    return TimelineRowFactory::makeLayerRow(kind, layerID, panel);
}

// These heights must agree with the rows' own rowHeight, or section layout and painting would
// disagree. The keyframe block grows with the layer's animated property count. nullopt is returned
// for every other kind.
std::optional<double> LayerTrackRowFactory::layerRowHeight(SectionRow kind, const Layer& layer)
{
    // The heights the rows above report (the aggregate rows are made and asked).
    switch (kind) {
    case SectionRow::spans:
        return SpansTrack::kRowHeight;
    case SectionRow::pulses:
        return PulsesTrack::kRowHeight;
    case SectionRow::video:
        return VideoClipTrack::kRowHeight;
    case SectionRow::keyframes:
        return KeyframeTracks::heightFor(KeyframeTracks::propertyCount(layer));
    default:
        return std::nullopt;
    }
}

// Like makeLayerRow, this makes sure the tool tip filter is on the view before any row is handed
// out.
std::shared_ptr<TimelineRow> LayerTrackRowFactory::makeAllLayersRow(AllLayersRow kind, TimelinePanel& panel)
{
    installTrackToolTips(panel);
    if (auto row = makeAllLayersAggregateRow(kind, panel))
        return row;
    return TimelineRowFactory::makeAllLayersRow(kind, panel);
}

// Gets the panel so it can follow documentChanged; it is not a LayerTrackRow, so no tool tip
// filter is installed for it.
std::shared_ptr<TimelineRow> LayerTrackRowFactory::makeSceneSummaryRow(TimelinePanel& panel)
{
    return std::make_shared<SceneSummaryRow>(&panel);
}

} // namespace knt
