/*
 * Implements the aggregate timeline rows (spans, video clips, keyframes and pulses), which merge
 * items from many layers into shared markers or bars. The factory functions choose a row class
 * from a kind. AggregateRow keeps the shared state: a revision counter bumped on each
 * documentChanged, which makes each subclass's groups() recompute its items and groups lazily; the
 * open popover and the item it was opened for; and a Watch that sets the hover cursor on the rows
 * view. layout() turns groups into rectangles, and painting, hovering and pressing all go through
 * it. A press starts the kind's drag helper, a move feeds it the horizontal distance from the
 * press, and a release ends the drag and may open the layer popover, where a pick selects a layer.
 */
#include "timeline/tracks/aggregate/AggregateRows.h"

#include "commands/EditContext.h"
#include "model/Document.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

namespace knt {

using namespace aggregate;

namespace {

const QColor kTeal(48, 176, 199);
const QColor kPurple(175, 82, 222);
// Used for the selection rings drawn by paintRings.
const QColor kYellow(255, 204, 0);

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

QColor accent()
{
    return timelinePalette().color(QPalette::Highlight);
}

// 45° white stripes (6 points apart, 2 thick) from upper left to lower right, as a brush whose
// pattern starts at `origin`. The pattern repeats every 6 points across and down, so one 6 × 6
// tile, made once per opacity, fills any bar in one pass.
QBrush stripesBrush(double opacity, const QPointF& origin)
{
    // Keyed by opacity in thousandths (0.22 becomes 220). The cache is never cleared; in this file
    // four opacities reach it.
    static std::map<int, QImage> tiles;
    const int key = static_cast<int>(std::lround(opacity * 1000));
    auto it = tiles.find(key);
    if (it == tiles.end()) {
        QImage tile(6, 6, QImage::Format_ARGB32_Premultiplied);
        tile.fill(Qt::transparent);
        QPainter tp(&tile);
        tp.setRenderHint(QPainter::Antialiasing);
        tp.setPen(Qt::NoPen);
        tp.setBrush(withAlpha(Qt::white, opacity));
        // Parallelograms start at x = −12, −6, 0 and 6, each 2 wide and slanting 6 across over 6
        // down. The ones that start left of the tile carry each stripe across the left edge, so
        // tiles join without seams.
        for (double x = -12; x < 12; x += 6) {
            QPolygonF poly;
            poly << QPointF(x, 0) << QPointF(x + 2, 0) << QPointF(x + 2 + 6, 6) << QPointF(x + 6, 6);
            tp.drawPolygon(poly);
        }
        tp.end();
        it = tiles.emplace(key, tile).first;
    }
    QBrush brush(it->second);
    // The transform anchors the pattern at the bar's top-left, so the stripes move with the bar
    // instead of staying fixed to the painter's origin.
    brush.setTransform(QTransform::fromTranslate(origin.x(), origin.y()));
    return brush;
}

void paintRings(QPainter& p, const QPointF& centre, double diameter)
{
    const QRectF r(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter);
    p.setBrush(Qt::NoBrush);
    // A wide dark ring goes under a narrower yellow one, leaving a dark rim so the ring shows on
    // any background.
    p.setPen(QPen(withAlpha(Qt::black, 0.55), 3.5));
    p.drawEllipse(r);
    p.setPen(QPen(kYellow, 2));
    p.drawEllipse(r);
}

// The small monospaced count of a marker or bar, `pixels` high (made once per size).
const QFont& countFont(int pixels)
{
    // std::map nodes never move on insert, so the returned reference stays valid as sizes are
    // added.
    static std::map<int, QFont> fonts;
    auto it = fonts.find(pixels);
    if (it == fonts.end()) {
        QFont f = timelineCaptionFont();
        f.setPixelSize(pixels);
        it = fonts.emplace(pixels, f).first;
    }
    return it->second;
}

// A striped bar (spans: teal; clips: purple) with its selected look.
void paintBar(QPainter& p, const QRectF& r, const QColor& colour, bool selected, double fill, double fillSelected,
              double stripes, double stripesSelected, double outline)
{
    QPainterPath shape;
    shape.addRoundedRect(r, 4, 4);
    p.fillPath(shape, withAlpha(colour, selected ? fillSelected : fill));
    // The stripes are filled through the same rounded shape, so they stop at the corners.
    p.fillPath(shape, stripesBrush(selected ? stripesSelected : stripes, r.topLeft()));
    p.setBrush(Qt::NoBrush);
    if (selected)
        p.setPen(QPen(Qt::white, 2));
    else
        p.setPen(QPen(withAlpha(colour, outline), 0.5));
    p.drawPath(shape);
}

void paintCountBadge(QPainter& p, const QRectF& r, std::size_t count)
{
    // A group of one has no badge; a count of 3 shows as "×3".
    if (count < 2)
        return;
    p.setFont(countFont(10));
    p.setPen(Qt::white);
    const QString text = QString::asprintf("\u00d7%lld", static_cast<long long>(count));
    // TextDontClip lets a badge wider than a thin bar spill over its edge instead of being cut
    // off.
    p.drawText(r.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextDontClip, text);
}

// A count drawn centred on `centre` (laid out once per font size and text).
void drawCentredCount(QPainter& p, const QPointF& centre, const QString& text, int pixels)
{
    // One prepared text per pair of size and string, kept for the life of the program.
    static std::map<std::pair<int, QString>, QStaticText> cache;
    auto key = std::make_pair(pixels, text);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), countFont(pixels));
        it = cache.emplace(key, st).first;
    }
    const QSizeF size = it->second.size();
    p.setFont(countFont(pixels));
    // Subtracting half the text size from the centre places the text centred on that point.
    p.drawStaticText(QPointF(centre.x() - size.width() / 2, centre.y() - size.height() / 2), it->second);
}

// True when the rectangle overlaps [−bleed, width + bleed]. With width 500 and bleed 10, a
// rectangle at 505–515 passes and one at 511–520 fails.
bool meetsStrip(const QRectF& r, double width, double bleed)
{
    return r.right() >= -bleed && r.left() <= width + bleed;
}

// The union of the time ranges of the selected items (scene range for clips), or nullopt when none
// is selected; [1, 3] and [2, 5] give [1, 5].
template <class Refs>
std::optional<TimeRange> rangeOf(const Refs& items, const SelectionSet& selection)
{
    std::optional<TimeRange> out;
    for (const auto& r : items) {
        if (!selection.count(itemRef(r)))
            continue;
        double s, e;
        if constexpr (std::is_same_v<std::decay_t<decltype(r)>, ClipRef>) {
            s = r.clip.sceneStart;
            e = r.clip.sceneEnd;
        } else {
            s = r.start;
            e = r.end;
        }
        if (!out)
            out = TimeRange{s, e};
        else {
            out->start = std::min(out->start, s);
            out->end = std::max(out->end, e);
        }
    }
    return out;
}

} // namespace

// ---- factory functions ----

std::shared_ptr<TimelineRow> makeAggregateRow(AggregateKind kind, std::optional<Uuid> groupID, TimelinePanel& panel)
{
    // Kinds not handled by the switch give nullptr.
    switch (kind) {
    case AggregateKind::spans:
        return std::make_shared<AggregateSpansRow>(groupID, panel);
    case AggregateKind::video:
        if (groupID)
            return nullptr; // a group's section has no video row
        return std::make_shared<AggregateVideoRow>(panel);
    case AggregateKind::keyframes:
    case AggregateKind::pulses:
        return std::make_shared<AggregatePointRow>(kind, groupID, panel);
    }
    return nullptr;
}

std::shared_ptr<TimelineRow> makeAllLayersAggregateRow(TimelineRowFactory::AllLayersRow kind, TimelinePanel& panel)
{
    switch (kind) {
    case TimelineRowFactory::AllLayersRow::spans:
        return makeAggregateRow(AggregateKind::spans, std::nullopt, panel);
    case TimelineRowFactory::AllLayersRow::video:
        return makeAggregateRow(AggregateKind::video, std::nullopt, panel);
    case TimelineRowFactory::AllLayersRow::keyframes:
        return makeAggregateRow(AggregateKind::keyframes, std::nullopt, panel);
    case TimelineRowFactory::AllLayersRow::pulses:
        return makeAggregateRow(AggregateKind::pulses, std::nullopt, panel);
    }
    return nullptr;
}

std::shared_ptr<TimelineRow> makeGroupAggregateRow(SectionRow kind, const Uuid& groupID, TimelinePanel& panel)
{
    switch (kind) {
    case SectionRow::aggregateSpans:
        return makeAggregateRow(AggregateKind::spans, groupID, panel);
    case SectionRow::aggregatePulses:
        return makeAggregateRow(AggregateKind::pulses, groupID, panel);
    case SectionRow::aggregateKeyframes:
        return makeAggregateRow(AggregateKind::keyframes, groupID, panel);
    default:
        return nullptr;
    }
}

// Times become fractions of the visible window and then pixels. With windowStart 10,
// visibleDuration 20 and width 400, the range 15–20 gives x 100 and w 100. A window of no length
// gives x 0 and the full width. The width is at least 2 and at most 2e6, and x falls back to 0
// when paintableX has no value.
AggregateBarPlacement placeAggregateBar(double start, double end, const TimeAxis& axis)
{
    const double v = axis.visibleDuration;
    const double fStart = v > 0 ? (start - axis.windowStart) / v : 0;
    const double fEnd = v > 0 ? (end - axis.windowStart) / v : 1;
    const double x = axis.width * fStart;
    const double w = std::max(axis.width * (fEnd - fStart), 2.0);
    return {paintableX(x).value_or(0), std::min(w, 2e6)};
}

// ---- the shared frame ----

AggregateRow::AggregateRow(AggregateKind kind, std::optional<Uuid> groupID, TimelinePanel& panel, double bleed)
    : TimelineRow(TimelinePanel::kLeftGutter, 0, kRowHeight, bleed)
    , m_kind(kind)
    , m_groupID(std::move(groupID))
    , m_panel(panel)
{
    // Bumping the revision makes the next groups() call recompute. The connection's context is
    // m_watch, so it ends when the row's Watch is destroyed.
    QObject::connect(&panel.host(), &TimelineHost::documentChanged, &m_watch, [this] { ++m_revision; });
    // Only spans and video rows install the cursor filter, matching hoverCursor, which gives
    // nothing for the other kinds.
    if ((kind == AggregateKind::spans || kind == AggregateKind::video) && panel.rowsView())
        panel.rowsView()->installEventFilter(&m_watch);
}

std::optional<Qt::CursorShape> AggregateRow::hoverCursor(const QPointF& pos, const TimeAxis& axis,
                                                         const TimelineContext& ctx) const
{
    if (m_kind != AggregateKind::spans && m_kind != AggregateKind::video)
        return std::nullopt;
    const double handle =
        m_kind == AggregateKind::spans ? AggregateSpanDrag::kEdgeHandleWidth : AggregateClipDrag::kEdgeHandleWidth;
    const auto drawn = layout(axis, ctx);
    // Walks backwards because later rectangles are painted on top, so the topmost bar under the
    // pointer decides the cursor.
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        if (!it->rect.contains(pos))
            continue;
        // The zone depends on the pointer's offset within the bar and the kind's handle width: the
        // middle moves, the edges resize.
        const SpanDragMode zone = dragModeAt(pos.x() - it->rect.left(), it->rect.width(), handle);
        return zone == SpanDragMode::move ? Qt::OpenHandCursor : Qt::SizeHorCursor;
    }
    return std::nullopt;
}

std::optional<Qt::CursorShape> AggregateRow::Watch::shapeAt(TimelineRowsView& view, const QPointF& pos) const
{
    // Finds this row among the view's entries, then turns the view position into content
    // coordinates before asking hoverCursor.
    for (const TimelineRowsView::Entry& e : view.entries()) {
        if (e.row.get() != &m_row)
            continue;
        const QRectF r = view.rowRect(e);
        const QRectF content = m_row.contentRect(r);
        if (!content.contains(pos))
            return std::nullopt;
        const TimelineContext ctx = m_row.panel().context();
        return m_row.hoverCursor(pos - content.topLeft(), m_row.contentAxis(r, ctx), ctx);
    }
    return std::nullopt;
}

bool AggregateRow::Watch::eventFilter(QObject* watched, QEvent* event)
{
    auto* view = qobject_cast<TimelineRowsView*>(watched);
    if (!view)
        return false;
    if (event->type() == QEvent::Leave) {
        // A far-off position makes a pending reapply find no shape.
        m_lastPos = QPointF(-1e9, -1e9);
        if (m_cursorSet) {
            view->unsetCursor();
            m_cursorSet = false;
        }
        return false;
    }
    if (event->type() != QEvent::MouseMove)
        return false;
    auto* move = static_cast<QMouseEvent*>(event);
    if (move->buttons() != Qt::NoButton)
        return false; // a drag keeps the pointer it started with
    m_lastPos = move->position();
    const std::optional<Qt::CursorShape> shape = shapeAt(*view, m_lastPos);
    if (shape) {
        view->setCursor(*shape);
        m_cursorSet = true;
        // Other watchers of the view (the layer rows' hover) may reset the pointer for rows they do
        // not know after this filter; set it again once the event is through, where the pointer
        // last was.
        if (!m_reapplyPending) {
            m_reapplyPending = true;
            QPointer<TimelineRowsView> guard(view);
            // The Watch is the context, so the timer does not fire after the Watch is gone, and
            // the guard checks the view. m_reapplyPending limits this to one pending timer at a
            // time.
            QTimer::singleShot(0, this, [this, guard] {
                m_reapplyPending = false;
                if (!guard)
                    return;
                if (auto again = shapeAt(*guard, m_lastPos)) {
                    guard->setCursor(*again);
                    m_cursorSet = true;
                }
            });
        }
    } else if (m_cursorSet) {
        view->unsetCursor();
        m_cursorSet = false;
    }
    // Always returns false, so the event still reaches the view and the other filters.
    return false;
}

AggregateRow::~AggregateRow()
{
    // detach comes before close, so hiding does not run the closed callback, which captures this
    // row.
    if (m_popover) {
        m_popover->detach();
        m_popover->close();
    }
}

QString AggregateRow::title() const
{
    switch (m_kind) {
    case AggregateKind::spans:
        return QObject::tr("Visibility");
    case AggregateKind::video:
        return QObject::tr("Video");
    case AggregateKind::keyframes:
        return QObject::tr("Keyframes");
    case AggregateKind::pulses:
        return QObject::tr("Pulses");
    }
    return {};
}

QString AggregateRow::infoTipText() const
{
    switch (m_kind) {
    case AggregateKind::spans:
        return QObject::tr("Aggregate view across all layers. Bars share the same start and end across multiple "
                           "layers; dragging a bar moves every contributing layer's matching span by the same delta.");
    case AggregateKind::video:
        return QObject::tr("Aggregate view across all video layers. Bars sharing the same scene range collapse into "
                           "one; dragging or trimming moves every matching clip by the same delta.");
    case AggregateKind::keyframes:
        return QObject::tr("Aggregate view of every keyframe in the scene. Diamonds sharing a time collapse into one; "
                           "dragging shifts every keyframe at that time by the same delta.");
    case AggregateKind::pulses:
        return QObject::tr("Aggregate view of every pulse marker. Markers at the same time collapse into one; "
                           "dragging shifts every contributing layer's matching pulse together.");
    }
    return {};
}

const std::vector<Layer>* AggregateRow::roots(const TimelineContext& ctx) const
{
    const TweenScene* scene = ctx.activeScene();
    return scene ? aggregateRoots(*scene, m_groupID) : nullptr;
}

bool AggregateRow::needsFold(const TimelineContext& ctx) const
{
    // Recomputes only when the revision or ctx.edit has changed since the last fold; m_folds
    // counts the recomputations.
    if (m_foldedRevision == m_revision && m_foldedEdit == ctx.edit)
        return false;
    m_foldedRevision = m_revision;
    m_foldedEdit = ctx.edit;
    ++m_folds;
    return true;
}

void AggregateRow::paintBackground(QPainter& p, const QSizeF& size)
{
    p.fillRect(QRectF(0, 0, size.width(), kRowHeight),
               withAlpha(timelinePalette().color(QPalette::PlaceholderText), 0.08));
}

aggregate::SelectionSet AggregateRow::beginPaint(QPainter& p, const QSizeF& size, const TimelineContext& ctx)
{
    // closeStalePopover needs the groups, so it runs during paint, after the background.
    paintBackground(p, size);
    closeStalePopover(ctx);
    p.setRenderHint(QPainter::Antialiasing);
    return selectionSet(ctx.selection());
}

std::optional<AggregateRow::Drawn> AggregateRow::pressedDrawn(const TimelineRowEvent& e, const TimeAxis& axis,
                                                              const TimelineContext& ctx)
{
    if (e.button != Qt::LeftButton)
        return std::nullopt;
    const auto drawn = layout(axis, ctx);
    for (auto it = drawn.rbegin(); it != drawn.rend(); ++it) {
        if (!it->rect.contains(e.pos))
            continue;
        // The press x is stored in section coordinates, which moves measure from; the rectangle
        // becomes the popover's anchor.
        m_pressX = e.sectionPos.x();
        m_pressRect = it->rect;
        return *it;
    }
    return std::nullopt;
}

void AggregateRow::afterRelease(const std::optional<AggregateLayerPopoverItem>& item, const TimelineRowEvent& e,
                                const TimelineContext& ctx, AggregateLayerPopover::Pick pick)
{
    repaint();
    if (!item)
        return;
    if (!pick)
        pick = [this](const Uuid& layerID) {
            TimelinePanel& p = panel();
            m_layerPopover.reset();
            p.host().edit().setSelectedLayerIDs(OrderedSet<Uuid>{layerID});
        };
    openPopover(*item, m_pressRect, e, ctx, std::move(pick));
}

void AggregateRow::repaint() const
{
    if (TimelineRowsView* view = m_panel.rowsView())
        view->update();
}

void AggregateRow::closePopover()
{
    // m_popover is cleared before detach and close so that anything running during the close sees
    // no open popup.
    m_layerPopover.reset();
    if (m_popover) {
        AggregateLayerPopover* p = m_popover.data();
        m_popover = nullptr;
        p->detach();
        p->close();
    }
}

void AggregateRow::openPopover(const AggregateLayerPopoverItem& item, const QRectF& anchor, const TimelineRowEvent& e,
                               const TimelineContext& ctx, AggregateLayerPopover::Pick pick)
{
    // A row keeps at most one popup open; opening a new one closes the old one.
    closePopover();
    const TweenScene* scene = ctx.activeScene();
    if (!scene)
        return;
    m_layerPopover = item;
    TimelineRowsView* view = m_panel.rowsView();
    auto* popover = new AggregateLayerPopover(item.layerIDs, scene->layers, std::move(pick), item.overlapGroups, view);
    m_popover = popover;
    popover->setOnClosed([this, popover] {
        // Only the current popup clears the state, so an older popup that closes late cannot wipe
        // out a newer one.
        if (m_popover == popover) {
            m_popover = nullptr;
            m_layerPopover.reset();
        }
    });
    // The anchor in the rows view: the content's origin lies at the event's section position less
    // its content position.
    const QRectF inView = anchor.translated(e.sectionPos - e.pos);
    QRect global = inView.toAlignedRect();
    // Without a view, the rectangle is used unmapped.
    if (view)
        global.moveTopLeft(view->mapToGlobal(global.topLeft()));
    popover->popUp(global);
}

void AggregateRow::closeStalePopover(const TimelineContext& ctx)
{
    if (!m_layerPopover)
        return;
    // If no current group is named by the stored id, the item the popup refers to is gone.
    const std::size_t n = groupCount(ctx);
    for (std::size_t i = 0; i < n; ++i)
        if (groupNamedBy(ctx, i, m_layerPopover->id))
            return;
    // Not while painting: close on the next turn of the event loop.
    QTimer::singleShot(0, &m_watch, [this] {
        // Checked again because the popup may already have closed before the timer fires.
        if (m_layerPopover)
            closePopover();
    });
}

// ---- keyframes and pulses ----

AggregatePointRow::AggregatePointRow(AggregateKind kind, std::optional<Uuid> groupID, TimelinePanel& panel)
    : AggregateRow(kind, std::move(groupID), panel, 10), m_drag(kind)
{ }

const std::vector<PointGroup>& AggregatePointRow::groups(const TimelineContext& ctx) const
{
    if (needsFold(ctx)) {
        const std::vector<Layer>* r = roots(ctx);
        if (!r)
            m_items.clear();
        else
            m_items = m_kind == AggregateKind::pulses ? collectPulses(*r) : collectKeyframes(*r);
        m_groups = groupPoints(m_items);
    }
    return m_groups;
}

std::vector<AggregateRow::Drawn> AggregatePointRow::layout(const TimeAxis& axis, const TimelineContext& ctx) const
{
    const auto& gs = groups(ctx);
    const double w = markerWidth();
    std::vector<Drawn> out;
    for (std::size_t i = 0; i < gs.size(); ++i) {
        const double t = m_drag.displayedTime(gs[i]);
        // When axis.maps() is false, every marker sits at axis.left.
        const auto x = paintableX(axis.maps() ? axis.x(t) : axis.left);
        if (!x)
            continue;
        const QRectF r(*x - w / 2, 0, w, kRowHeight);
        // Point rows are built with a bleed of 10, so a marker whose centre is just off the strip
        // still draws its visible half.
        if (meetsStrip(r, axis.width, horizontalBleed()))
            out.push_back({r, i});
    }
    return out;
}

void AggregatePointRow::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    const SelectionSet selection = beginPaint(p, size, ctx);
    const auto& gs = groups(ctx);
    const QColor tint = accent();
    for (const Drawn& d : layout(axis, ctx)) {
        const PointGroup& g = gs[d.group];
        const bool highlighted = groupSelected(g, m_kind, selection);
        const QPointF c = d.rect.center();
        if (m_kind == AggregateKind::keyframes) {
            if (highlighted)
                paintRings(p, c, 18);
            QPolygonF diamond;
            diamond << QPointF(c.x(), c.y() - 8) << QPointF(c.x() + 7.5, c.y()) << QPointF(c.x(), c.y() + 8)
                    << QPointF(c.x() - 7.5, c.y());
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            p.drawPolygon(diamond);
            if (g.refs.size() >= 2) {
                p.setPen(Qt::white);
                // The count sits inside the diamond and is drawn only for groups of two or more.
                drawCentredCount(p, c, QString::number(g.refs.size()), 8);
            }
        } else {
            if (highlighted)
                paintRings(p, c, kMarkerSize + 4);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(withAlpha(tint, 0.55), 1.25));
            p.drawEllipse(c, kMarkerSize / 2, kMarkerSize / 2);
            p.setPen(Qt::NoPen);
            p.setBrush(tint);
            // A filled dot kMarkerSize − 6 across sits inside the faint full-size outline.
            p.drawEllipse(c, (kMarkerSize - 6) / 2, (kMarkerSize - 6) / 2);
            if (g.refs.size() >= 2) {
                p.setPen(Qt::white);
                // A pulse's count goes 6 below the marker's bottom edge rather than inside it.
                drawCentredCount(p, QPointF(c.x(), c.y() + kMarkerSize / 2 + 6), QString::number(g.refs.size()), 8);
            }
        }
    }
    if (m_drag.didDrag()) {
        const std::int64_t fps = ctx.sceneFps();
        const QSizeF bubble = timecodeBubbleSize(m_drag.currentTime(), fps);
        if (auto x = paintableX(axis.x(m_drag.currentTime())))
            timecodeBubble(p, QPointF(*x, kRowHeight / 2 - 22 - bubble.height() / 2), m_drag.currentTime(), fps);
    }
}

bool AggregatePointRow::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    const std::optional<Drawn> hit = pressedDrawn(e, axis, ctx);
    if (!hit)
        return false;
    const PointGroup& g = groups(ctx)[hit->group];
    m_drag.press(ctx, g.refs, g.time);
    return true;
}

void AggregatePointRow::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    if (!m_drag.pressed())
        return;
    // The drag is given the pointer's distance from the press x in section coordinates.
    m_drag.move(ctx, groups(ctx), e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
    repaint();
}

void AggregatePointRow::releaseContent(const TimelineRowEvent& e, const TimeAxis&, const TimelineContext& ctx)
{
    if (!m_drag.pressed())
        return;
    const auto item = m_drag.release(ctx, e.modifiers);
    // The clicked group's items, for a pick in its popover.
    std::vector<PointRef> refs;
    // The refs are copied by value into the pick lambda, because the groups may be rebuilt before
    // the pick happens.
    if (item)
        for (const PointGroup& g : groups(ctx))
            if (namedBy(g, item->id)) {
                refs = g.refs;
                break;
            }
    afterRelease(item, e, ctx, [this, refs](const Uuid& layerID) { pick(layerID, refs); });
}

void AggregatePointRow::pick(const Uuid& layerID, const std::vector<PointRef>& refs)
{
    TimelinePanel& p = panel();
    EditContext* edit = &p.host().edit();
    // Everything that reads this row runs first: selecting a layer may rebuild the sections.
    m_layerPopover.reset();
    if (m_kind == AggregateKind::keyframes) {
        OrderedSet<TimelineItemRef> items;
        std::optional<Uuid> first;
        for (const PointRef& r : refs)
            if (r.layerID == layerID) {
                items.insert(itemRef(r, AggregateKind::keyframes));
                if (!first)
                    first = r.itemID;
            }
        // The layer is selected now; the keyframe selection is set on the next turn of the event
        // loop. The lambda captures edit and copies, not this, so it does not rely on the row
        // outliving the rebuild.
        edit->setSelectedLayerIDs(OrderedSet<Uuid>{layerID});
        QTimer::singleShot(0, &p.host(), [edit, items, first] {
            edit->setTimelineSelection(items);
            edit->setSelectedKeyframeID(first);
        });
    } else {
        edit->setSelectedLayerIDs(OrderedSet<Uuid>{layerID});
    }
}

std::optional<TimeRange> AggregatePointRow::selectedBounds(const TimelineContext& ctx) const
{
    // Called for its side effect: it refreshes m_items before they are read.
    groups(ctx);
    return m_drag.selectionBounds(m_items, selectionSet(ctx.selection()));
}

// ---- spans ----

AggregateSpansRow::AggregateSpansRow(std::optional<Uuid> groupID, TimelinePanel& panel)
    : AggregateRow(AggregateKind::spans, std::move(groupID), panel, 0)
{ }

const std::vector<SpanGroup>& AggregateSpansRow::groups(const TimelineContext& ctx) const
{
    if (needsFold(ctx)) {
        const std::vector<Layer>* r = roots(ctx);
        m_items = r ? collectSpans(*r) : std::vector<SpanRef>{};
        m_groups = groupSpans(m_items);
    }
    return m_groups;
}

std::vector<AggregateRow::Drawn> AggregateSpansRow::layout(const TimeAxis& axis, const TimelineContext& ctx) const
{
    const auto& gs = groups(ctx);
    std::vector<Drawn> out;
    for (std::size_t i = 0; i < gs.size(); ++i) {
        const AggregateBarPlacement b = placeAggregateBar(gs[i].start, gs[i].end, axis);
        const QRectF r(b.x, 0, b.w, kRowHeight);
        if (meetsStrip(r, axis.width, 0))
            out.push_back({r, i});
    }
    return out;
}

void AggregateSpansRow::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    const SelectionSet selection = beginPaint(p, size, ctx);
    const auto& gs = groups(ctx);
    for (const Drawn& d : layout(axis, ctx)) {
        const SpanGroup& g = gs[d.group];
        paintBar(p, d.rect, kTeal, groupSelected(g, selection), 0.40, 0.85, 0.22, 0.35, 0.7);
        paintCountBadge(p, d.rect, g.refs.size());
    }
}

bool AggregateSpansRow::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    const std::optional<Drawn> hit = pressedDrawn(e, axis, ctx);
    if (!hit)
        return false;
    const SpanGroup& g = groups(ctx)[hit->group];
    // The press position and the bar's left edge and width let the drag tell an edge trim from a
    // move.
    m_drag.press(ctx, g.refs, g.start, g.end, e.pos.x(), hit->rect.x(), hit->rect.width());
    return true;
}

void AggregateSpansRow::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    if (!m_drag.pressed())
        return;
    m_drag.move(ctx, groups(ctx), e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
    repaint();
}

void AggregateSpansRow::releaseContent(const TimelineRowEvent& e, const TimeAxis&, const TimelineContext& ctx)
{
    if (!m_drag.pressed())
        return;
    afterRelease(m_drag.release(ctx, groups(ctx), e.modifiers), e, ctx);
}

std::optional<TimeRange> AggregateSpansRow::selectedBounds(const TimelineContext& ctx) const
{
    groups(ctx);
    // Called for its side effect of refreshing m_items.
    return rangeOf(m_items, selectionSet(ctx.selection()));
}

// ---- video ----

AggregateVideoRow::AggregateVideoRow(TimelinePanel& panel) : AggregateRow(AggregateKind::video, std::nullopt, panel, 0)
{ }

const std::vector<ClipGroup>& AggregateVideoRow::groups(const TimelineContext& ctx) const
{
    if (needsFold(ctx)) {
        const TweenScene* scene = ctx.activeScene();
        m_items = scene ? collectClips(scene->layers) : std::vector<ClipRef>{};
        m_groups = groupClips(m_items);
    }
    return m_groups;
}

std::vector<AggregateRow::Drawn> AggregateVideoRow::layout(const TimeAxis& axis, const TimelineContext& ctx) const
{
    const auto& gs = groups(ctx);
    std::vector<Drawn> out;
    for (std::size_t i = 0; i < gs.size(); ++i) {
        // A window of no length puts every clip bar at the left edge, 2 points wide.
        AggregateBarPlacement b{0, 2};
        if (axis.visibleDuration > 0)
            b = placeAggregateBar(gs[i].start, gs[i].end, axis);
        const QRectF r(b.x, 0, b.w, kRowHeight);
        if (meetsStrip(r, axis.width, 0))
            out.push_back({r, i});
    }
    return out;
}

void AggregateVideoRow::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    const SelectionSet selection = beginPaint(p, size, ctx);
    const auto& gs = groups(ctx);
    for (const Drawn& d : layout(axis, ctx)) {
        const ClipGroup& g = gs[d.group];
        paintBar(p, d.rect, kPurple, groupSelected(g, selection), 0.55, 0.85, 0.18, 0.30, 0.85);
        // The film symbol: a small rounded frame with a play triangle, white at 85 %.
        const QRectF icon(d.rect.left() + 4, d.rect.center().y() - 5, 13, 10);
        QPainterPath frame;
        frame.addRoundedRect(icon, 2, 2);
        QPolygonF play;
        play << QPointF(icon.left() + 5, icon.top() + 2.5) << QPointF(icon.left() + 9.5, icon.center().y())
             << QPointF(icon.left() + 5, icon.bottom() - 2.5);
        QPainterPath triangle;
        triangle.addPolygon(play);
        // Subtracting the triangle cuts the play shape out of the filled frame, so the bar shows
        // through it.
        p.fillPath(frame.subtracted(triangle), withAlpha(Qt::white, 0.85));
        paintCountBadge(p, d.rect, g.refs.size());
    }
}

bool AggregateVideoRow::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    const std::optional<Drawn> hit = pressedDrawn(e, axis, ctx);
    if (!hit)
        return false;
    const ClipGroup& g = groups(ctx)[hit->group];
    m_drag.press(ctx, g.refs, g.start, e.pos.x(), hit->rect.x(), hit->rect.width());
    return true;
}

void AggregateVideoRow::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    if (!m_drag.pressed())
        return;
    // Unlike the other rows, the clip drag is not given the groups.
    m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
    repaint();
}

void AggregateVideoRow::releaseContent(const TimelineRowEvent& e, const TimeAxis&, const TimelineContext& ctx)
{
    if (!m_drag.pressed())
        return;
    afterRelease(m_drag.release(ctx, e.modifiers), e, ctx);
}

std::optional<TimeRange> AggregateVideoRow::selectedBounds(const TimelineContext& ctx) const
{
    // Called for its side effect of refreshing m_items.
    groups(ctx);
    return rangeOf(m_items, selectionSet(ctx.selection()));
}

} // namespace knt
