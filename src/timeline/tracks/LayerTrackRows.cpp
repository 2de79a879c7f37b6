#include "timeline/tracks/LayerTrackRows.h"

#include "commands/EditContext.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/AddAtPlayhead.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"
#include "timeline/tracks/SceneSummaryRow.h"
#include "timeline/tracks/aggregate/AggregateRows.h"
#include "timeline/tracks/SpanClipboard.h"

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

namespace {

QString trText(const char* s) { return QCoreApplication::translate("LayerTracks", s); }

QColor accent()
{
    return timelinePalette().color(QPalette::Highlight);
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(static_cast<float>(a));
    return c;
}

const TweenScene* sceneOf(const TimelineContext& ctx)
{
    if (!ctx.edit || ctx.edit->document().scenes.empty())
        return nullptr;
    return &ctx.edit->document().scenes[ctx.edit->document().clampedActiveIndex()];
}

double px(double x) { return paintableX(x).value_or(0); }

// The "+" button at the gutter's right end.
QRectF plusRect(double gutterWidth, double rowTop = 0) { return QRectF(gutterWidth - 18, rowTop, 18, 18); }

void drawPlus(QPainter& p, const QRectF& r, const QColor& fg)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(path, withAlpha(fg, 0.06));
    p.setPen(QPen(withAlpha(fg, 0.2), 0.5));
    p.drawPath(path);
    p.setPen(QPen(fg, 1.5));
    const QPointF c = r.center();
    p.drawLine(QPointF(c.x() - 3.5, c.y()), QPointF(c.x() + 3.5, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - 3.5), QPointF(c.x(), c.y() + 3.5));
}

// The "+" button, drawn once per colour and scale into a pixmap (every row header shows one).
void paintPlus(QPainter& p, const QRectF& r, bool enabled)
{
    const QColor fg = timelinePalette().color(QPalette::WindowText);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QPixmap> cache;
    const QString key = fg.name(QColor::HexArgb) + QString::number(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPixmap pm(QSize(qCeil(r.width() * dpr), qCeil(r.height() * dpr)));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter pp(&pm);
        drawPlus(pp, QRectF(QPointF(0, 0), r.size()), fg);
        pp.end();
        if (cache.size() > 16)
            cache.clear();
        it = cache.insert(key, pm);
    }
    const qreal opacity = p.opacity();
    p.setOpacity(opacity * (enabled ? 1.0 : 0.35));
    p.drawPixmap(r.topLeft(), *it);
    p.setOpacity(opacity);
}

// Small round marks, drawn once per kind, colour and scale into pixmaps and centred on `c`.
enum class MarkKind { dot, pulse, pulseSelected };

void drawMark(QPainter& p, QPointF c, MarkKind kind, const QColor& acc)
{
    p.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case MarkKind::dot:
        p.setPen(QPen(acc, 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 3, 3);
        break;
    case MarkKind::pulseSelected:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 140), 3.5));
        p.drawEllipse(c, 9, 9);
        p.setPen(QPen(QColor(255, 204, 0), 2));
        p.drawEllipse(c, 9, 9);
        [[fallthrough]];
    case MarkKind::pulse:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(acc, 0.55), 1.25));
        p.drawEllipse(c, 7, 7);
        p.setPen(Qt::NoPen);
        p.setBrush(acc);
        p.drawEllipse(c, 4, 4);
        break;
    }
}

void drawCachedMark(QPainter& p, const QPointF& c, MarkKind kind, const QColor& acc)
{
    constexpr double half = 12;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    static QHash<QString, QPixmap> cache;
    const QString key = acc.name(QColor::HexArgb) + QString::number(static_cast<int>(kind)) + QString::number(dpr);
    auto it = cache.find(key);
    if (it == cache.end()) {
        QPixmap pm(QSize(qCeil(2 * half * dpr), qCeil(2 * half * dpr)));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter pp(&pm);
        drawMark(pp, QPointF(half, half), kind, acc);
        pp.end();
        if (cache.size() > 32)
            cache.clear();
        it = cache.insert(key, pm);
    }
    p.drawPixmap(QPointF(c.x() - half, c.y() - half), *it);
}

// Labels are laid out once per text and font (a row repaints at 60 Hz during playback).
void paintLabel(QPainter& p, const QRectF& r, const QString& text)
{
    QFont f = p.font();
    f.setPointSizeF(10);
    f.setWeight(QFont::Normal);  // the callout style; the info icon is placed by its metrics
    p.setFont(f);
    p.setPen(timelinePalette().color(QPalette::WindowText));
    static QHash<QString, QStaticText> cache;
    const QString key = f.key() + QLatin1Char('|') + text;
    auto it = cache.find(key);
    if (it == cache.end()) {
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), f);
        if (cache.size() > 512)
            cache.clear();
        it = cache.insert(key, st);
    }
    const QSizeF sz = it->size();
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.drawStaticText(QPointF(r.left(), r.top() + (r.height() - sz.height()) / 2), *it);
    p.restore();
}

// The row's title and info icon, as the frame draws them, through the label cache.
void paintTitleGutter(QPainter& p, const QRectF& gutter, const TimelineRow& row)
{
    const QString title = row.title();
    paintLabel(p, QRectF(gutter.left(), gutter.top(), gutter.width() - 22, row.rowHeight()), title);
    // The icon's place depends only on the title (measuring it shapes the text): kept per title.
    static QHash<QString, std::optional<QPointF>> iconOffsets;
    auto it = iconOffsets.find(title);
    if (it == iconOffsets.end()) {
        std::optional<QPointF> offset;
        if (auto icon = row.infoIconRect(QRectF(QPointF(0, 0), QSizeF(gutter.width(), row.rowHeight()))))
            offset = icon->topLeft();
        it = iconOffsets.insert(title, offset);
    }
    if (*it)
        paintInfoIcon(p, QRectF(gutter.topLeft() + **it, QSizeF(14, 14)), timelinePalette());
}

// The track tint composed over the panel's window colour once, so the lane is an opaque fill (the
// rows sit on the panel's background; an opaque fill costs a fraction of a blended one).
void paintTrackBackground(QPainter& p, double width, double top, double height, double alpha)
{
    const QPalette pal = timelinePalette();
    const QColor bg = pal.color(QPalette::Window), fg = pal.color(QPalette::PlaceholderText);
    const double a = alpha * fg.alphaF();
    const QColor lane = QColor::fromRgbF(static_cast<float>(bg.redF() * (1 - a) + fg.redF() * a),
                                         static_cast<float>(bg.greenF() * (1 - a) + fg.greenF() * a),
                                         static_cast<float>(bg.blueF() * (1 - a) + fg.blueF() * a));
    p.fillRect(QRectF(0, top, width, height), lane);
}

// Gutter x of an event (content-relative position + gutter + gaps).
double gutterX(const TimelineRow& row, const TimelineRowEvent& e)
{
    return e.pos.x() + row.leftGutter() + 2 * TimelineRow::kGap + row.timecodeWidth();
}

// The painter is antialiased by the caller; pen and brush are left as they come out.
void paintDiamond(QPainter& p, const QPointF& c, bool selected, bool highlighted, const QColor& acc)
{
    if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 0, 0, 140), 3.5));
        p.drawEllipse(c, 9, 9);
        p.setPen(QPen(QColor(255, 204, 0), 2));
        p.drawEllipse(c, 9, 9);
    }
    if (highlighted) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 204, 0, 90));
        p.drawEllipse(c, 8, 8);
    }
    const QPointF d[4] = {{c.x(), c.y() - 6}, {c.x() + 5, c.y()}, {c.x(), c.y() + 6}, {c.x() - 5, c.y()}};
    p.setPen(highlighted ? QPen(acc, 1) : QPen(Qt::NoPen));
    p.setBrush(highlighted ? QColor(255, 204, 0) : acc);
    p.drawConvexPolygon(d, 4);
}

} // namespace

// ---- base ----

LayerTrackRow::LayerTrackRow(const Uuid& layerID, double rowHeight, double bleed)
    : TimelineRow(TimelinePanel::kLeftGutter, 0, rowHeight, bleed), m_layerID(layerID)
{
}

const Layer* LayerTrackRow::layer(const TimelineContext& ctx) const
{
    const TweenScene* s = sceneOf(ctx);
    return s ? findLayerPtr(s->layers, m_layerID) : nullptr;
}

namespace {

class GrabWatch final : public QObject {
public:
    explicit GrabWatch(std::function<void()> lost) : m_lost(std::move(lost)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        bool lost = false;
        switch (e->type()) {
        case QEvent::UngrabMouse:
        case QEvent::WindowDeactivate:
        case QEvent::ApplicationDeactivate:
            lost = true;
            break;
        case QEvent::Show:
            lost = watched->isWidgetType() && static_cast<QWidget*>(watched)->windowType() == Qt::Popup;
            break;
        default:
            break;
        }
        if (lost && m_lost) {
            auto f = std::move(m_lost);
            m_lost = nullptr;
            f();
        }
        return false;
    }

private:
    std::function<void()> m_lost;
};

} // namespace

bool LayerTrackRow::startWatch(bool took, const TimelineContext& ctx)
{
    if (!took)
        return false;
    m_ctx = ctx;
    if (!m_watch && QCoreApplication::instance()) {
        m_watch = std::make_unique<GrabWatch>([this] { loseGrab(); });
        QCoreApplication::instance()->installEventFilter(m_watch.get());
    }
    return true;
}

void LayerTrackRow::stopWatch()
{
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
    if (!ctx.snap || !ctx.snap->time() || !axis.maps())
        return;
    p.fillRect(QRectF(px(axis.x(*ctx.snap->time())) - 0.5, top, 1, height), QColor(255, 204, 0));
}

// ---- spans ----

SpansTrack::SpansTrack(const Uuid& layerID, TimelinePanel* panel)
    : LayerTrackRow(layerID, kRowHeight, 10), m_panel(panel)
{
}

QString SpansTrack::title() const { return trText("Visibility"); }

QString SpansTrack::infoTipText() const
{
    const Layer* l = m_panel ? layer(m_panel->context()) : nullptr;
    if (l && l->kind == LayerKind::zoom)
        return trText("Visibility spans are an easy way to transition this zoom on and off the canvas \u2014 without any "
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
    if (l && ctx.edit && playheadInsideSpan(l->spans, ctx.edit->playhead()))
        return trText("Playhead is already inside a visibility span on this layer");
    return trText("Add visibility span at playhead");
}

bool SpansTrack::addSpanAtPlayhead(const TimelineContext& ctx)
{
    const Layer* l = layer(ctx);
    if (!l || !ctx.edit || playheadInsideSpan(l->spans, ctx.edit->playhead()))
        return false;
    const auto range = spanToAddAtPlayhead(l->spans, ctx.edit->playhead(), ctx.sceneDuration());
    if (!range)
        return false;
    const TimeSpan span(range->start, range->end);
    const Uuid layerID = m_layerID;
    ctx.edit->mutateScene("Add Span", [&](TweenScene& s) {
        mutateLayer(s.layers, layerID, [&](Layer& layer) { layer.spans.push_back(span); });
    });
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
    const QRectF visible(-20, -40, size.width() + 40, size.height() + 80);
    for (const TimeSpan& s : l->spans) {
        const auto b = placeSpanBar(s, axis.windowStart, axis.visibleDuration, axis.width);
        if (!b)
            continue;
        const QRectF r(px(b->x), 0, std::min(b->w, 2e6), kRowHeight);
        if (!r.intersects(visible))
            continue;
        const bool selected = sel.contains(TimelineItemRef::span(m_layerID, s.id)) || primary == s.id;
        const bool inside = s.contains(playhead);
        QPainterPath path;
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
        if (selected) {
            p.setPen(QPen(withAlpha(acc, 0.35), 5));
            p.drawPath(path);
        }
        p.fillPath(path, withAlpha(acc, selected ? 0.85 : inside ? 0.55 : 0.32));
        p.setPen(selected ? QPen(Qt::white, 2) : QPen(withAlpha(acc, 0.7), 0.5));
        p.drawPath(path);
        // Effect marks.
        const double spanDur = std::max(s.end - s.start, 0.001);
        const EffectMarks marks = effectIndicatorDurations(s, zoom);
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
    if (m_drag.active() && m_drag.spanID())
        if (const TimeSpan* s = firstWithId(l->spans, *m_drag.spanID())) {
            const double t = m_drag.mode() == SpanDragMode::resizeRight ? s->end : s->start;
            const double x = axis.maps() ? px(axis.x(t)) : 0;
            timecodeBubble(p, QPointF(x, kRowHeight / 2 - 22 - 8), t, ctx.sceneFps());
        }
}

bool SpansTrack::pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx)
{
    if (e.button != Qt::LeftButton || !plusRect(leftGutter()).contains(QPointF(gutterX(*this, e), e.pos.y())))
        return false;
    addSpanAtPlayhead(ctx);
    return true;
}

bool SpansTrack::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    m_drag.release(ctx, e.modifiers, false);  // a drag whose release never came (lost grab) ends here
    const std::vector<TrackItemRect> bars = layoutBars(axis, ctx);
    for (auto it = bars.rbegin(); it != bars.rend(); ++it) {
        if (!it->rect.contains(e.pos))
            continue;
        if (e.button == Qt::RightButton) {
            QMenu* menu = buildMenu(ctx, it->itemID, nullptr);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(QCursor::pos());
            return true;
        }
        if (e.button != Qt::LeftButton)
            return false;
        const SpanDragMode mode = dragModeAt(e.pos.x() - it->rect.left(), it->rect.width(), kEdgeHandleWidth);
        m_pressX = e.sectionPos.x();
        return startWatch(m_drag.press(ctx, m_layerID, it->itemID, mode), ctx);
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
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width);  // where the pointer was let go
    m_drag.release(ctx, e.modifiers);
}

std::optional<TimeRange> SpansTrack::selectedBounds(const TimelineContext& ctx) const
{
    const auto b = localSpanSelectionBounds(layer(ctx), ctx.selection(), ctx.edit ? ctx.edit->selectedSpanID() : std::nullopt);
    if (!b)
        return std::nullopt;
    return TimeRange{b->first, b->second};
}

QMenu* SpansTrack::buildMenu(const TimelineContext& ctx, const Uuid& spanID, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    EditContext* edit = ctx.edit;
    const Uuid layerID = m_layerID;
    QAction* copy = menu->addAction(trText("Copy Effects and Timing"));
    QObject::connect(copy, &QAction::triggered, menu, [edit, layerID, spanID] {
        if (edit)
            SpanClipboard::shared().copyFrom(*edit, layerID, spanID);
    });
    QAction* paste = menu->addAction(trText("Paste Effects and Timing"));
    paste->setEnabled(SpanClipboard::shared().hasSnapshot());
    QObject::connect(paste, &QAction::triggered, menu, [edit, layerID, spanID] {
        if (edit)
            SpanClipboard::shared().pasteOnto(*edit, layerID, spanID);
    });
    std::set<Uuid> layers;
    for (const TimelineItemRef& r : ctx.selection())
        layers.insert(r.layerID);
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

// ---- pulses ----

PulsesTrack::PulsesTrack(const Uuid& layerID) : LayerTrackRow(layerID, 18, 10) {}

QString PulsesTrack::title() const { return trText("Pulses"); }

QString PulsesTrack::infoTipText() const
{
    return trText("Drop pulse markers to flash this layer at specific times \u2014 useful for drawing attention to a "
                  "UI element. Double-click an empty spot to add, drag to retime, or use the + button to drop one at "
                  "the playhead.");
}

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
    paintTrackBackground(p, size.width(), 0, 18, 0.08);
    const OrderedSet<TimelineItemRef> sel = ctx.selection();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor acc = accent();
    const Layer* l = layer(ctx);
    const double oneSecond = axis.maps() ? std::max(0.0, axis.width / axis.visibleDuration) : 0;
    for (const TrackItemRect& m : layoutMarkers(axis, ctx)) {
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
        drawCachedMark(p, c, selected ? MarkKind::pulseSelected : MarkKind::pulse, acc);
    }
    paintSnapGuide(p, axis, ctx, -2, 22);
    if (m_drag.active() && m_drag.didDrag() && l)
        if (const Pulse* pu = firstWithId(l->pulses, *m_drag.itemID())) {
            const double x = axis.maps() ? px(axis.x(pu->time)) : 0;
            timecodeBubble(p, QPointF(x, 9 - 22 - 8), pu->time, ctx.sceneFps());
        }
}

bool PulsesTrack::pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx)
{
    if (e.button != Qt::LeftButton || !plusRect(leftGutter()).contains(QPointF(gutterX(*this, e), e.pos.y())) || !ctx.edit)
        return false;
    addPulseAtPlayhead(*ctx.edit, m_layerID);
    return true;
}

bool PulsesTrack::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    m_drag.release(ctx, e.modifiers, false);
    if (e.button != Qt::LeftButton)
        return false;
    const auto markers = layoutMarkers(axis, ctx);
    for (auto it = markers.rbegin(); it != markers.rend(); ++it)
        if (it->rect.contains(e.pos)) {
            m_pressX = e.sectionPos.x();
            m_pressY = e.sectionPos.y();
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
        ctx.setSelection(OrderedSet<TimelineItemRef>{TimelineItemRef::pulse(layerID, pulse.id)});
        return true;
    }
    return false;
}

void PulsesTrack::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    keepContext(ctx);
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
}

void PulsesTrack::releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    stopWatch();
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
    m_drag.release(ctx, e.modifiers);
}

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

std::vector<QRectF> PulsesTrack::pillCoveredItems(const TimeAxis& axis, const TimelineContext& ctx) const
{
    std::vector<QRectF> out;
    for (const TrackItemRect& m : layoutMarkers(axis, ctx))
        out.push_back(m.rect);
    return out;
}

// ---- keyframes ----

KeyframeTracks::KeyframeTracks(const Uuid& layerID, TimelinePanel* panel)
    : LayerTrackRow(layerID, kRowHeight, 10), m_panel(panel)
{
}

std::vector<AnimatableProperty> KeyframeTracks::properties(const TimelineContext& ctx) const
{
    std::map<std::string_view, AnimatableProperty> byRaw;
    if (const Layer* l = layer(ctx))
        for (const Keyframe& k : l->keyframes)
            byRaw.emplace(toRaw(k.property), k.property);
    std::vector<AnimatableProperty> out;
    for (const auto& [raw, prop] : byRaw)
        out.push_back(prop);
    m_rowCount = out.size();
    return out;
}

double KeyframeTracks::rowHeight() const
{
    if (m_panel)
        properties(m_panel->context());
    if (m_rowCount == 0)
        return 0;
    return static_cast<double>(m_rowCount) * (kRowHeight + kSpacing) - kSpacing;
}

std::vector<TrackItemRect> KeyframeTracks::layoutDiamonds(const TimeAxis& axis, const TimelineContext& ctx) const
{
    std::vector<TrackItemRect> out;
    const Layer* l = layer(ctx);
    if (!l)
        return out;
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = static_cast<double>(i) * (kRowHeight + kSpacing);
        for (const Keyframe& k : l->keyframes)
            if (k.property == props[i]) {
                const double x = axis.maps() ? px(axis.x(k.time)) : 0;
                out.push_back({QRectF(x - 10, top + kRowHeight / 2 - 10, 20, 20), k.id, static_cast<int>(i)});
            }
    }
    return out;
}

std::vector<KeyframeTracks::WaitTailShape> KeyframeTracks::layoutWaitTails(const TimeAxis& axis,
                                                                          const TimelineContext& ctx) const
{
    std::vector<WaitTailShape> out;
    const Layer* l = layer(ctx);
    if (!l || !axis.maps())
        return out;
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = static_cast<double>(i) * (kRowHeight + kSpacing);
        for (const Keyframe& k : l->keyframes) {
            if (k.property != props[i] || !(k.wait > 0.001))
                continue;
            const double x0 = axis.x(k.time);
            const double t = axis.x(k.time + k.wait) - x0;
            if (t <= 1)
                continue;
            WaitTailShape w{k.id, top, px(x0), px(x0 + t), std::nullopt};
            if (x0 + t < axis.width)
                w.handle = QRectF(x0 + t - 7, top + kRowHeight / 2 - 7, 14, 14);
            out.push_back(w);
        }
    }
    return out;
}

void KeyframeTracks::paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext& ctx)
{
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = gutter.top() + static_cast<double>(i) * (kRowHeight + kSpacing);
        paintLabel(p, QRectF(gutter.left(), top, gutter.width() - 22, kRowHeight),
                   trText(std::string(displayName(props[i])).c_str()));
        paintPlus(p, plusRect(gutter.width(), top).translated(gutter.left(), 0), true);
    }
}

void KeyframeTracks::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    const Layer* l = layer(ctx);
    if (!l)
        return;
    const auto props = properties(ctx);
    const QColor fg = timelinePalette().color(QPalette::WindowText);
    for (std::size_t i = 0; i < props.size(); ++i) {
        const double top = static_cast<double>(i) * (kRowHeight + kSpacing);
        paintTrackBackground(p, size.width(), top, kRowHeight, 0.12);
        p.setPen(QPen(withAlpha(fg, 0.05), 0.5));
        p.drawRect(QRectF(0, top, size.width(), kRowHeight));
    }
    const auto sel = ctx.selection();
    const std::optional<Uuid> primary = ctx.edit ? ctx.edit->selectedKeyframeID() : std::nullopt;
    const double playhead = ctx.edit ? ctx.edit->playhead() : 0;
    const double halfFrame = 0.5 / static_cast<double>(std::max<std::int64_t>(ctx.sceneFps(), 1));
    // Wait tails under the diamonds.
    for (const WaitTailShape& w : layoutWaitTails(axis, ctx)) {
        const double y = w.top + kRowHeight / 2;
        p.setPen(QPen(QColor(255, 255, 255, 217), 1.5, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(w.x0, y), QPointF(w.x1, y));
        if (!w.handle)
            continue;
        const QPointF c = w.handle->center();
        if (sel.contains(TimelineItemRef::waitTail(m_layerID, w.kfID))) {
            p.setPen(QPen(QColor(0, 0, 0, 140), 3.5));
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
            p.setPen(QPen(QColor(255, 204, 0), 2));
            p.drawRect(QRectF(c.x() - 5, c.y() - 5, 10, 10));
        }
        p.setPen(QPen(accent(), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(c.x() - 3, c.y() - 3, 6, 6));
        p.setBrush(Qt::NoBrush);
    }
    const QColor acc = accent();
    p.setRenderHint(QPainter::Antialiasing);
    for (const TrackItemRect& d : layoutDiamonds(axis, ctx)) {
        if (d.rect.right() < -20 || d.rect.left() > size.width() + 20)
            continue;
        const Keyframe* k = firstWithId(l->keyframes, d.itemID);
        if (!k)
            continue;
        const bool selected = sel.contains(TimelineItemRef::keyframe(m_layerID, k->id)) || primary == k->id;
        const bool highlighted = m_drag.snapEngagedID() == k->id || std::abs(k->time - playhead) < halfFrame;
        paintDiamond(p, d.rect.center(), selected, highlighted, acc);
    }
    paintSnapGuide(p, axis, ctx, 0, size.height());
    if (m_drag.active() && m_drag.itemID())
        if (const Keyframe* k = firstWithId(l->keyframes, *m_drag.itemID())) {
            const auto it = std::find(props.begin(), props.end(), k->property);
            const double top = static_cast<double>(it - props.begin()) * (kRowHeight + kSpacing);
            const double x = axis.maps() ? px(axis.x(k->time)) : 0;
            timecodeBubble(p, QPointF(x, top + kRowHeight / 2 - 22 - 8), k->time, ctx.sceneFps());
        }
    if (m_wait.active() && m_wait.keyframeID())
        if (const Keyframe* k = firstWithId(l->keyframes, *m_wait.keyframeID())) {
            const auto it = std::find(props.begin(), props.end(), k->property);
            const double top = static_cast<double>(it - props.begin()) * (kRowHeight + kSpacing);
            const double t = k->time + k->wait;
            const double x = axis.maps() ? px(axis.x(t)) : 0;
            timecodeBubble(p, QPointF(x, top + kRowHeight / 2 - 22 - 8), t, ctx.sceneFps());
        }
}

bool KeyframeTracks::pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx)
{
    if (e.button != Qt::LeftButton || !ctx.edit)
        return false;
    const auto props = properties(ctx);
    const double gx = gutterX(*this, e);
    for (std::size_t i = 0; i < props.size(); ++i)
        if (plusRect(leftGutter(), static_cast<double>(i) * (kRowHeight + kSpacing)).contains(QPointF(gx, e.pos.y()))) {
            addKeyframeAtPlayhead(*ctx.edit, m_layerID, props[i]);
            return true;
        }
    return false;
}

bool KeyframeTracks::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    m_drag.release(ctx, e.modifiers, false);
    if (e.button != Qt::LeftButton)
        return false;
    m_wait.release(ctx, e.modifiers, false);
    m_pressX = e.sectionPos.x();
    m_pressY = e.sectionPos.y();
    const auto diamonds = layoutDiamonds(axis, ctx);
    for (auto it = diamonds.rbegin(); it != diamonds.rend(); ++it)
        if (it->rect.contains(e.pos))
            return startWatch(m_drag.press(ctx, PointDragController::Kind::keyframe, m_layerID, it->itemID), ctx);
    const auto tails = layoutWaitTails(axis, ctx);
    for (auto it = tails.rbegin(); it != tails.rend(); ++it)
        if (it->handle && it->handle->contains(e.pos))
            return startWatch(m_wait.press(ctx, m_layerID, it->kfID), ctx);
    return false;
}

void KeyframeTracks::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    keepContext(ctx);
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
    if (m_wait.active())
        m_wait.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
}

void KeyframeTracks::releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    stopWatch();
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.sectionPos.y() - m_pressY, e.modifiers, axis.width);
    if (m_wait.active())
        m_wait.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width);
    m_drag.release(ctx, e.modifiers);
    m_wait.release(ctx, e.modifiers);
}

std::optional<TimeRange> KeyframeTracks::selectedBounds(const TimelineContext& ctx) const
{
    const Layer* l = layer(ctx);
    if (!l)
        return std::nullopt;
    const auto sel = ctx.selection();
    const std::optional<Uuid> primary = ctx.edit ? ctx.edit->selectedKeyframeID() : std::nullopt;
    std::optional<TimeRange> b;
    for (const Keyframe& k : l->keyframes) {
        const bool self = sel.contains(TimelineItemRef::keyframe(l->id, k.id)) || primary == k.id;
        const bool tail = sel.contains(TimelineItemRef::waitTail(l->id, k.id));
        if (!self && !tail)
            continue;
        const TimeRange r{k.time, tail ? k.time + k.wait : k.time};
        b = b ? TimeRange{std::min(b->start, r.start), std::max(b->end, r.end)} : r;
    }
    return b;
}

std::vector<QRectF> KeyframeTracks::pillCoveredItems(const TimeAxis& axis, const TimelineContext& ctx) const
{
    // Diamonds and wait handles of the first property row: the pills sit on it.
    std::vector<QRectF> out;
    for (const TrackItemRect& d : layoutDiamonds(axis, ctx))
        if (d.subRow == 0)
            out.push_back(d.rect);
    for (const WaitTailShape& w : layoutWaitTails(axis, ctx))
        if (w.handle && w.top == 0)
            out.push_back(*w.handle);
    return out;
}

// ---- video clip ----

// Where the trim readout sits, in the coordinates of the key window's content (below its menu
// bar): under the pointer horizontally, 260 points above the content's bottom but never less than
// 140 below its top.
static QPointF trimReadoutPoint()
{
    QWidget* content = QApplication::activeWindow();
    if (!content)
        return QPointF(0, 140);
    if (auto* main = qobject_cast<QMainWindow*>(content); main && main->centralWidget())
        content = main->centralWidget();
    const QPoint local = content->mapFromGlobal(QCursor::pos());
    return QPointF(local.x(), std::max(content->height() - 260, 140));
}

// The symbol on the hatched tail of a clip: two arrows chasing round a circle for a loop, a
// snowflake for a frozen last frame; white at 0.95, semibold strokes, in a 9-point box.
static void paintClipTailSymbol(QPainter& p, const QRectF& box, VideoEndBehavior behavior)
{
    if (behavior == VideoEndBehavior::end || box.width() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(255, 255, 255, 242);
    const QPointF c = box.center();
    const double r = box.width() / 2 - 0.6;
    if (behavior == VideoEndBehavior::loop) {
        p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(c.x() - r + 0.6, c.y() - r + 0.6, 2 * r - 1.2, 2 * r - 1.2);
        // Two arcs with a gap at the upper right and the lower left, each ending in an arrowhead.
        p.drawArc(ring, 30 * 16, 140 * 16);
        p.drawArc(ring, 210 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        const double rr = ring.width() / 2;
        for (double endDeg : {170.0, 350.0}) {
            const double a = qDegreesToRadians(endDeg);
            const QPointF tip(c.x() + rr * std::cos(a), c.y() - rr * std::sin(a));
            // Pointing along the direction of travel (counter-clockwise on screen).
            const QPointF dir(-std::sin(a), -std::cos(a));
            const QPointF side(dir.y(), -dir.x());
            QPainterPath head;
            head.moveTo(tip + dir * 2.2);
            head.lineTo(tip + side * 1.9 - dir * 0.4);
            head.lineTo(tip - side * 1.9 - dir * 0.4);
            head.closeSubpath();
            p.drawPath(head);
        }
    } else {
        p.setPen(QPen(ink, 1.1, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const double a = qDegreesToRadians(90.0 + 60.0 * i);
            const QPointF d(std::cos(a) * r, -std::sin(a) * r);
            p.drawLine(c - d, c + d);
            // Small branches near both ends of each arm.
            for (double sign : {1.0, -1.0}) {
                const QPointF at = c + d * (0.6 * sign);
                for (double turn : {35.0, -35.0}) {
                    const double b = a + qDegreesToRadians(turn) + (sign < 0 ? M_PI : 0.0);
                    p.drawLine(at, at + QPointF(std::cos(b), -std::sin(b)) * (r * 0.38));
                }
            }
        }
    }
    p.restore();
}

VideoClipTrack::VideoClipTrack(const Uuid& layerID) : LayerTrackRow(layerID, 18, 0) {}

QString VideoClipTrack::title() const { return trText("Video"); }

QString VideoClipTrack::infoTipText() const
{
    return trText("Video clip placement on the scene timeline. Drag the body to move it; drag an edge to trim. "
                  "Trimming the left edge reveals later frames from the source.");
}

std::optional<QRectF> VideoClipTrack::clipRect(const TimeAxis& axis, const TimelineContext& ctx) const
{
    const Layer* l = layer(ctx);
    if (!l)
        return std::nullopt;
    const VideoClip& c = l->videoClip;
    const double xs = axis.maps() ? axis.x(c.sceneStart) : 0;
    const double xe = axis.maps() ? axis.x(c.sceneEnd) : 0;
    return QRectF(px(xs), 0, std::min(std::max(2.0, xe - xs), 2e6), 18);
}

void VideoClipTrack::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    paintTrackBackground(p, size.width(), 0, 18, 0.08);
    const auto r = clipRect(axis, ctx);
    if (!r)
        return;
    const bool selected = ctx.selection().contains(TimelineItemRef::videoClip(m_layerID));
    const QColor purple(175, 82, 222);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(*r, 4, 4);
    p.fillPath(path, withAlpha(purple, selected ? 0.85 : 0.55));
    p.setPen(selected ? QPen(Qt::white, 2) : QPen(withAlpha(purple, 0.85), 0.5));
    p.drawPath(path);
    // A small play glyph at the leading edge.
    QPainterPath play;
    play.moveTo(r->left() + 6, 5);
    play.lineTo(r->left() + 12, 9);
    play.lineTo(r->left() + 6, 13);
    play.closeSubpath();
    p.fillPath(play, QColor(255, 255, 255, 217));
    // Past the footage a looping or frozen clip shows a hatched tail.
    const Layer* l = layer(ctx);
    const VideoClip& c = l->videoClip;
    if (const auto tail = clipTailStart(c, l->videoDuration); tail && axis.maps()) {
        const double contentW = std::max(0.0, axis.x(std::max(c.sceneStart, *tail)) - axis.x(c.sceneStart));
        const double tailW = std::max(0.0, r->width() - contentW);
        if (tailW > 0) {
            p.save();
            p.setClipPath(path, Qt::IntersectClip);
            p.translate(r->left() + contentW, 0);
            p.setClipRect(QRectF(0, 0, std::min(tailW, 4e3), 18), Qt::IntersectClip);
            p.fillPath(diagonalStripes(std::min(tailW, 4e3), 18), QColor(255, 255, 255, 77));
            // The end behaviour's symbol, 4 points in from the tail's trailing edge.
            const double right = std::min(tailW, 4e3) - 4;
            paintClipTailSymbol(p, QRectF(right - 9, 4.5, 9, 9), c.endBehavior);
            p.restore();
        }
    }
    paintSnapGuide(p, axis, ctx, -2, 22);
}

bool VideoClipTrack::pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    m_drag.release(ctx, e.modifiers, false);
    if (e.button != Qt::LeftButton)
        return false;
    const auto r = clipRect(axis, ctx);
    if (!r || !r->contains(e.pos))
        return false;
    m_pressX = e.sectionPos.x();
    return startWatch(m_drag.press(ctx, m_layerID, dragModeAt(e.pos.x() - r->left(), r->width(), kEdgeHandleWidth)), ctx);
}

void VideoClipTrack::moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    keepContext(ctx);
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width, trimReadoutPoint());
}

void VideoClipTrack::releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx)
{
    stopWatch();
    if (m_drag.active())
        m_drag.move(ctx, e.sectionPos.x() - m_pressX, e.modifiers, axis.width, trimReadoutPoint());
    m_drag.release(ctx, e.modifiers);
}

std::optional<TimeRange> VideoClipTrack::selectedBounds(const TimelineContext& ctx) const
{
    const Layer* l = layer(ctx);
    if (!l || !ctx.selection().contains(TimelineItemRef::videoClip(m_layerID)))
        return std::nullopt;
    return TimeRange{l->videoClip.sceneStart, l->videoClip.sceneEnd};
}

// ---- factory ----

// ---- hover help ----

namespace {

class TrackToolTips final : public QObject {
public:
    TrackToolTips(TimelineRowsView& view, TimelinePanel& panel) : QObject(&view), m_view(view), m_panel(panel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != &m_view)
            return false;
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::Leave) {
            updateCursor(e);
            return false;
        }
        if (e->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(e);
        const QPointF pos = help->pos();
        const TimelineRowsView::Entry* entry = m_view.entryAt(pos);
        auto* row = entry ? dynamic_cast<LayerTrackRow*>(entry->row.get()) : nullptr;
        if (!row)
            return false;
        const QString text = row->trackToolTip(pos, m_view.rowRect(*entry), m_panel.context());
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
            if (me->buttons() != Qt::NoButton)
                return;
            const TimelineRowsView::Entry* entry = m_view.entryAt(me->position());
            if (auto* row = entry ? dynamic_cast<LayerTrackRow*>(entry->row.get()) : nullptr)
                shape = row->trackCursor(me->position(), m_view.rowRect(*entry), m_panel.context());
        }
        if (shape)
            m_view.setCursor(*shape);
        else if (m_view.testAttribute(Qt::WA_SetCursor))
            m_view.unsetCursor();
    }

    TimelineRowsView& m_view;
    TimelinePanel& m_panel;
};

} // namespace

void installTrackToolTips(TimelinePanel& panel)
{
    TimelineRowsView* view = panel.rowsView();
    if (!view || view->property("kntTrackToolTips").toBool())
        return;
    view->setProperty("kntTrackToolTips", true);
    view->installEventFilter(new TrackToolTips(*view, panel));
}

QString SpansTrack::trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    const QRectF g = gutterRect(row);
    if (plusRect(g.width()).translated(g.topLeft()).contains(pos))
        return addButtonHelp(ctx);
    return {};
}

std::optional<Qt::CursorShape> SpansTrack::trackCursor(const QPointF& pos, const QRectF& row,
                                                       const TimelineContext& ctx) const
{
    const QPointF local = pos - contentRect(row).topLeft();
    const auto bars = layoutBars(contentAxis(row, ctx), ctx);
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        if (it->rect.contains(local))
            return dragModeAt(local.x() - it->rect.left(), it->rect.width(), kEdgeHandleWidth) == SpanDragMode::move
                       ? Qt::OpenHandCursor
                       : Qt::SizeHorCursor;
    return std::nullopt;
}

std::optional<Qt::CursorShape> VideoClipTrack::trackCursor(const QPointF& pos, const QRectF& row,
                                                           const TimelineContext& ctx) const
{
    const QPointF local = pos - contentRect(row).topLeft();
    const auto r = clipRect(contentAxis(row, ctx), ctx);
    if (!r || !r->contains(local))
        return std::nullopt;
    return dragModeAt(local.x() - r->left(), r->width(), kEdgeHandleWidth) == SpanDragMode::move ? Qt::OpenHandCursor
                                                                                                 : Qt::SizeHorCursor;
}

QString PulsesTrack::trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    const QRectF g = gutterRect(row);
    if (plusRect(g.width()).translated(g.topLeft()).contains(pos))
        return trText("Add pulse marker at playhead");
    const QRectF content = contentRect(row);
    const QPointF local = pos - content.topLeft();
    const auto markers = layoutMarkers(contentAxis(row, ctx), ctx);
    const Layer* l = layer(ctx);
    for (auto it = markers.rbegin(); l && it != markers.rend(); ++it)
        if (it->rect.contains(local))
            if (const Pulse* p = firstWithId(l->pulses, it->itemID))
                return QString::asprintf("%.2fs", p->time) + trText(" \u2014 drag to retime, Delete to remove");
    return {};
}

QString KeyframeTracks::trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const
{
    const QRectF g = gutterRect(row);
    const auto props = properties(ctx);
    for (std::size_t i = 0; i < props.size(); ++i)
        if (plusRect(g.width(), static_cast<double>(i) * (kRowHeight + kSpacing)).translated(g.topLeft()).contains(pos))
            return trText("Add ") + trText(std::string(displayName(props[i])).c_str()) + trText(" keyframe at playhead");
    return {};
}

std::shared_ptr<TimelineRow> LayerTrackRowFactory::makeLayerRow(SectionRow kind, const Uuid& layerID, TimelinePanel& panel)
{
    installTrackToolTips(panel);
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

std::shared_ptr<TimelineRow> LayerTrackRowFactory::makeAllLayersRow(AllLayersRow kind, TimelinePanel& panel)
{
    installTrackToolTips(panel);
    if (auto row = makeAllLayersAggregateRow(kind, panel))
        return row;
    return TimelineRowFactory::makeAllLayersRow(kind, panel);
}

std::shared_ptr<TimelineRow> LayerTrackRowFactory::makeSceneSummaryRow(TimelinePanel&)
{
    return std::make_shared<SceneSummaryRow>();
}

} // namespace knt
