#include "timeline/TimelineTrackArea.h"

#include "commands/EditContext.h"
#include "model/LayerLookup.h"
#include "timeline/AddAtPlayhead.h"
#include "timeline/PlayheadDragState.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineRowsView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <set>
#include <unordered_map>

namespace knt {

namespace {

constexpr double kTopPadding = 4;
constexpr double kHeaderHeight = 14;
constexpr double kRowSpacing = 4;
constexpr double kSectionSpacing = 14;
constexpr double kMarqueeMinDistance = 4;

const TweenScene* activeScene(const TweenDocument& doc)
{
    return doc.scenes.empty() ? nullptr : &doc.scenes[doc.clampedActiveIndex()];
}

QString titleOf(SectionRow kind)
{
    switch (kind) {
    case SectionRow::video:
        return QObject::tr("Video");
    case SectionRow::spans:
    case SectionRow::aggregateSpans:
        return QObject::tr("Visibility");
    case SectionRow::pulses:
    case SectionRow::aggregatePulses:
        return QObject::tr("Pulses");
    case SectionRow::keyframes:
    case SectionRow::aggregateKeyframes:
        return QObject::tr("Keyframes");
    }
    return {};
}

std::optional<PerLayerTrackBand::Kind> bandKind(SectionRow kind)
{
    switch (kind) {
    case SectionRow::video:
        return PerLayerTrackBand::Kind::video;
    case SectionRow::spans:
        return PerLayerTrackBand::Kind::spans;
    case SectionRow::pulses:
        return PerLayerTrackBand::Kind::pulses;
    case SectionRow::keyframes:
        return PerLayerTrackBand::Kind::keyframes;
    default:
        return std::nullopt;
    }
}

} // namespace

// ---- default factory ----------------------------------------------------------------------------

TimelineRowFactory::~TimelineRowFactory() = default;

std::shared_ptr<TimelineRow> TimelineRowFactory::makeLayerRow(SectionRow kind, const Uuid&, TimelinePanel&)
{
    return std::make_shared<PlaceholderRow>(titleOf(kind), TimelinePanel::kLeftGutter);
}

std::shared_ptr<TimelineRow> TimelineRowFactory::makeAllLayersRow(AllLayersRow kind, TimelinePanel&)
{
    static const char* titles[] = {"Visibility", "Video", "Keyframes", "Pulses"};
    return std::make_shared<PlaceholderRow>(QObject::tr(titles[static_cast<int>(kind)]), TimelinePanel::kLeftGutter);
}

std::shared_ptr<TimelineRow> TimelineRowFactory::makeSceneSummaryRow(TimelinePanel&)
{
    return std::make_shared<PlaceholderRow>(QString(), TimelinePanel::kLeftGutter, 14);
}

// ---- track area ---------------------------------------------------------------------------------

TimelineTrackArea::TimelineTrackArea(TimelinePanel& panel, TimelineRowsView& view)
    : QObject(&view), m_panel(panel), m_view(view), m_factory(std::make_shared<TimelineRowFactory>())
{
    m_autoScroll.setInterval(1000 / 30);
    connect(&m_autoScroll, &QTimer::timeout, this, &TimelineTrackArea::autoScrollTick);
    connect(&view, &TimelineRowsView::backgroundPressed, this, &TimelineTrackArea::backgroundPressed);
    connect(&view, &TimelineRowsView::backgroundMoved, this, &TimelineTrackArea::backgroundMoved);
    connect(&view, &TimelineRowsView::backgroundReleased, this, &TimelineTrackArea::backgroundReleased);
    view.paintOver = [this](QPainter& p, const QRect& dirty) { paintOver(p, dirty); };
    view.installEventFilter(this);

    view.setStyleSheet(QStringLiteral(
        "QToolButton#timelineAddTrack { color: palette(highlight); font-weight: 600; padding: 0 3px; border: none; }"
        "QToolButton#timelineAddTrack::menu-indicator { image: none; width: 0; }"));
    m_scope = new QToolButton(&view);
    m_scope->setText(QStringLiteral("\u25CE"));
    m_scope->setFixedSize(18, 14);
    m_scope->setAutoRaise(true);
    m_scope->setFocusPolicy(Qt::NoFocus);
    m_scope->setToolTip(tr("Select all timeline items at the playhead"));
    m_scope->setAccessibleName(m_scope->toolTip());
    m_scope->setStyleSheet(QStringLiteral(
        "QToolButton { font-size: 9pt; font-weight: 600; color: palette(highlight); background: palette(base);"
        " border: 1px solid palette(highlight); border-radius: 4px; padding: 0; }"
        "QToolButton:hover { color: white; background: palette(highlight); }"));
    connect(m_scope, &QToolButton::clicked, this, &TimelineTrackArea::selectAllAtPlayhead);
    connect(&PlayheadDragState::shared(), &PlayheadDragState::draggingChanged, this,
            [this](bool dragging) { m_scope->setVisible(!dragging); });
    m_scope->setVisible(!PlayheadDragState::shared().isDragging());
}

// Owned by the view it paints over, so it never outlives it.
TimelineTrackArea::~TimelineTrackArea() = default;

void TimelineTrackArea::setRowFactory(std::shared_ptr<TimelineRowFactory> factory)
{
    m_factory = factory ? std::move(factory) : std::make_shared<TimelineRowFactory>();
    m_layerRows.clear();
    m_placedRows.clear();
    m_allLayersRows.clear();
    m_summaryRow.reset();
    m_built = false;
    refresh();
}

TimelineTrackArea::Signature TimelineTrackArea::currentSignature() const
{
    Signature sig;
    const TweenScene* scene = activeScene(m_panel.host().edit().document());
    if (!scene)
        return sig;
    const OrderedSet<Uuid> pinned = m_panel.host().timelinePinnedLayerIDs();
    const auto shown = collectSelectedLayers(scene->layers, m_panel.host().edit().selectedLayerIDs(), pinned);
    sig.allLayers = shown.empty();
    sig.sections.reserve(shown.size());
    sig.names.reserve(shown.size());
    for (const Layer* l : shown) {
        sig.sections.emplace_back(l->id, sectionRows(*l, shown.size()));
        sig.names.push_back(l->name);
    }
    sig.summary = showsSceneSummary(shown.size(), m_panel.zoomedIn());
    return sig;
}

bool TimelineTrackArea::rowsKeepTheirHeights() const
{
    // Rows that size themselves (a keyframe block) change the layout when they grow. The rows
    // placed last are asked in order: same sections, same rows.
    if (m_placedRows.size() != m_signature.heights.size())
        return false;
    for (std::size_t i = 0; i < m_placedRows.size(); ++i)
        if (m_placedRows[i]->rowHeight() != m_signature.heights[i])
            return false;
    return true;
}

void TimelineTrackArea::refresh()
{
    // The rebuild's new height changes the scroll range, whose handler refreshes: the rebuild
    // already reads the document as it is.
    if (m_rebuilding)
        return;
    Signature sig = currentSignature();
    sig.heights = m_signature.heights;
    if (!m_built || !(sig == m_signature) || !rowsKeepTheirHeights())
        rebuild(sig);
    else
        m_view.update();
    placeScope();
}

std::shared_ptr<TimelineRow> TimelineTrackArea::rowFor(const Uuid& layerID, SectionRow kind) const
{
    auto it = m_layerRows.find({layerID, kind});
    return it == m_layerRows.end() ? nullptr : it->second;
}

void TimelineTrackArea::rebuild(const Signature& sig)
{
    struct Rebuilding {
        bool& flag;
        explicit Rebuilding(bool& f) : flag(f) { flag = true; }
        ~Rebuilding() { flag = false; }
    } rebuilding(m_rebuilding);
    std::vector<double> heights; // the rows' heights as placed: the signature's last part
    m_placedRows.clear();
    for (QToolButton* b : m_addButtons)
        b->deleteLater();
    m_addButtons.clear();
    m_pendingHeaders.clear();
    m_bands.clear();
    m_allLayers = sig.allLayers;
    std::vector<TimelineRowsView::Entry> entries;
    double y = kTopPadding;
    const TweenScene* scene = activeScene(m_panel.host().edit().document());
    if (sig.allLayers) {
        if (m_allLayersRows.empty()) {
            for (auto kind : {TimelineRowFactory::AllLayersRow::spans, TimelineRowFactory::AllLayersRow::video,
                              TimelineRowFactory::AllLayersRow::keyframes, TimelineRowFactory::AllLayersRow::pulses})
                m_allLayersRows.push_back(m_factory->makeAllLayersRow(kind, m_panel));
        }
        entries.push_back({nullptr, tr("ALL LAYERS"), y, kHeaderHeight, true});
        y += kHeaderHeight + 2 + kRowSpacing;
        double tops[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < m_allLayersRows.size(); ++i) {
            tops[i] = y;
            entries.push_back({m_allLayersRows[i], {}, y, m_allLayersRows[i]->rowHeight()});
            y += m_allLayersRows[i]->rowHeight() + kRowSpacing;
        }
        m_aggregateBands = {tops[0], tops[1], tops[2], tops[3], 18};
    } else {
        // Keep the rows of layers still shown; drop the others.
        RowMap kept;
        kept.reserve(sig.sections.size() * 2);
        heights.reserve(sig.sections.size() * 2);
        // The shown layers by id, found in one walk (the first found wins, as a search by id would).
        std::unordered_map<Uuid, const Layer*> shownByID;
        if (scene) {
            const OrderedSet<Uuid> pinned = m_panel.host().timelinePinnedLayerIDs();
            for (const Layer* l :
                 collectSelectedLayers(scene->layers, m_panel.host().edit().selectedLayerIDs(), pinned))
                shownByID.emplace(l->id, l);
        }
        bool first = true;
        for (const auto& [id, rows] : sig.sections) {
            if (!first)
                y += kSectionSpacing - kRowSpacing;
            first = false;
            const auto found = shownByID.find(id);
            const Layer* layer = found == shownByID.end() ? nullptr : found->second;
            const QString name = layer ? QString::fromStdString(layer->name) : QString();
            entries.push_back({nullptr, name, y, kHeaderHeight});
            if (layer)
                m_pendingHeaders.push_back({layer->id, name, y});
            y += kHeaderHeight + kRowSpacing;
            for (SectionRow r : rows) {
                auto key = std::make_pair(id, r);
                auto it = m_layerRows.find(key);
                std::shared_ptr<TimelineRow> row =
                    it != m_layerRows.end() ? it->second : m_factory->makeLayerRow(r, id, m_panel);
                kept[key] = row;
                const double height = row->rowHeight();
                heights.push_back(height);
                m_placedRows.push_back(row.get());
                entries.push_back({row, {}, y, height});
                if (auto kind = bandKind(r))
                    m_bands.push_back({id, *kind, y, y + height});
                y += height + kRowSpacing;
            }
        }
        m_layerRows = std::move(kept);
        if (sig.summary) {
            if (!m_summaryRow)
                m_summaryRow = m_factory->makeSceneSummaryRow(m_panel);
            y += kSectionSpacing - kRowSpacing;
            entries.push_back({m_summaryRow, {}, y, m_summaryRow->rowHeight()});
        }
    }
    m_view.setEntries(std::move(entries));
    materializeHeaderButtons(m_view.visibleRegion().boundingRect());
    m_signature = sig;
    m_signature.heights = std::move(heights);
    m_built = true;
}

void TimelineTrackArea::materializeHeaderButtons(const QRect& area)
{
    constexpr std::size_t kAlwaysMade = 64; // up to this many sections, every button is made at once
    constexpr double kMargin = 400;         // made a little ahead of scrolling
    const bool all = m_pendingHeaders.size() + m_addButtons.size() <= kAlwaysMade;
    std::vector<PendingHeader> later;
    for (PendingHeader& h : m_pendingHeaders) {
        if (all ||
            (!area.isEmpty() && h.top + kHeaderHeight >= area.top() - kMargin && h.top <= area.bottom() + kMargin))
            addHeaderButton(h.layerID, h.name, h.top);
        else
            later.push_back(std::move(h));
    }
    m_pendingHeaders = std::move(later);
}

void TimelineTrackArea::addHeaderButton(const Uuid& layerID, const QString& name, double top)
{
    QFont f = m_view.font();
    f.setPointSizeF(9);
    f.setBold(true);
    const int nameWidth = static_cast<int>(std::ceil(QFontMetricsF(f).horizontalAdvance(name)));
    auto* plus = new QToolButton(&m_view);
    plus->setText(QStringLiteral("+"));
    plus->setAutoRaise(true);
    plus->setFocusPolicy(Qt::NoFocus);
    plus->setPopupMode(QToolButton::InstantPopup);
    plus->setObjectName(QStringLiteral("timelineAddTrack"));
    plus->setToolTip(tr("Add pulse or keyframe at playhead"));
    plus->setAccessibleName(plus->toolTip());
    plus->setFixedHeight(14);
    // The entries are made when the menu opens: a hundred sections cost a hundred empty menus.
    auto* menu = new QMenu(plus);
    const Uuid id = layerID;
    connect(menu, &QMenu::aboutToShow, menu, [this, menu, id] {
        menu->clear();
        const TweenScene* scene = activeScene(m_panel.host().edit().document());
        const Layer* current = scene ? findLayerPtr(scene->layers, id) : nullptr;
        if (!current)
            return;
        std::unique_ptr<QMenu> entries(buildAddTrackMenu(m_panel.host().edit(), *current, nullptr));
        for (QAction* a : entries->actions()) {
            a->setParent(menu);
            menu->addAction(a);
        }
    });
    plus->setMenu(menu);
    plus->move(static_cast<int>(TimelinePanel::kPadding) + nameWidth + 4, static_cast<int>(top));
    plus->show();
    m_addButtons.push_back(plus);
}

// ---- background: click and marquee ----------------------------------------------------------------

bool TimelineTrackArea::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden mid-drag (the panel closed, the section switched): no marquee or timer survives it.
    // Sections scrolled into view get their "+" buttons just after the paint that shows them.
    if (watched == &m_view && event->type() == QEvent::Paint && !m_pendingHeaders.empty() && !m_materializeQueued) {
        m_materializeQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_materializeQueued = false;
            materializeHeaderButtons(m_view.visibleRegion().boundingRect());
        });
    }
    if (watched == &m_view && event->type() == QEvent::Hide) {
        stopAutoScroll();
        m_pressAt.reset();
        m_marqueeStart.reset();
        m_marqueeCurrent.reset();
    }
    return QObject::eventFilter(watched, event);
}

void TimelineTrackArea::backgroundPressed(QPointF pos, Qt::KeyboardModifiers)
{
    m_pressAt = pos;
    m_marqueeStart.reset();
    m_marqueeCurrent.reset();
}

void TimelineTrackArea::backgroundMoved(QPointF pos, Qt::KeyboardModifiers)
{
    if (!m_pressAt)
        return;
    if (!m_marqueeStart) {
        if (std::hypot(pos.x() - m_pressAt->x(), pos.y() - m_pressAt->y()) < kMarqueeMinDistance)
            return;
        m_marqueeStart = m_pressAt;
    }
    const QRectF before = marqueeRect().value_or(QRectF());
    m_marqueeCurrent = pos;
    m_view.update(before.united(*marqueeRect()).adjusted(-2, -2, 2, 2).toAlignedRect());
    const TimeAxis axis = m_panel.axis().shifted(m_view.mapTo(&m_panel, QPoint()).x());
    m_autoScrollSpeed =
        marqueeAutoScrollSpeed(m_panel.zoomedIn(), axis.visibleDuration, pos.x(), axis.left, axis.width);
    if (m_autoScrollSpeed != 0 && !m_autoScroll.isActive())
        m_autoScroll.start();
    else if (m_autoScrollSpeed == 0)
        stopAutoScroll();
}

void TimelineTrackArea::backgroundReleased(QPointF pos, Qt::KeyboardModifiers modifiers)
{
    stopAutoScroll();
    if (!m_pressAt)
        return;
    EditContext& edit = m_panel.host().edit();
    const QPointF start = *m_pressAt;
    const bool marquee = m_marqueeStart.has_value();
    m_pressAt.reset();
    if (!marquee) {
        // A click: the all-layers section always clears; per-layer sections not with Shift or Ctrl.
        if (m_allLayers || !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier)))
            edit.setTimelineSelection({});
        return;
    }
    const QRectF shown = marqueeRect().value_or(QRectF());
    m_marqueeStart.reset();
    m_marqueeCurrent.reset();
    m_view.update(shown.adjusted(-2, -2, 2, 2).toAlignedRect());
    const TweenScene* scene = activeScene(edit.document());
    if (!scene || !(scene->duration > 0))
        return;
    const MarqueeRect rect = MarqueeRect::from(start.x(), start.y(), pos.x(), pos.y());
    const TimeAxis axis = m_panel.axis().shifted(m_view.mapTo(&m_panel, QPoint()).x());
    std::vector<TimelineItemRef> hits;
    if (m_allLayers) {
        hits = aggregateMarqueeHits(scene->layers, rect, axis, m_aggregateBands);
    } else {
        std::set<Uuid> ids;
        for (const auto& [id, rows] : m_signature.sections)
            ids.insert(id);
        hits = perLayerMarqueeHits(collectSelectedLayers(scene->layers, ids), rect, axis, m_bands);
    }
    OrderedSet<TimelineItemRef> selection =
        modifiers.testFlag(Qt::ShiftModifier) ? edit.timelineSelection() : OrderedSet<TimelineItemRef>{};
    for (const TimelineItemRef& ref : hits)
        selection.insert(ref);
    edit.setTimelineSelection(selection);
}

std::optional<QRectF> TimelineTrackArea::marqueeRect() const
{
    if (!m_marqueeStart || !m_marqueeCurrent)
        return std::nullopt;
    return QRectF(*m_marqueeStart, *m_marqueeCurrent).normalized();
}

void TimelineTrackArea::stopAutoScroll()
{
    m_autoScroll.stop();
    m_autoScrollSpeed = 0;
}

void TimelineTrackArea::autoScrollTick()
{
    const double d = m_panel.duration();
    if (d * 0.25 < d)
        m_panel.setViewportStart(m_panel.viewportStart() + m_autoScrollSpeed / 30.0);
}

// ---- playhead overlay -----------------------------------------------------------------------------

double TimelineTrackArea::playheadX() const
{
    const TimeAxis axis = m_panel.axis().shifted(m_view.mapTo(&m_panel, QPoint()).x());
    return paintableX(axis.x(m_panel.playhead())).value_or(axis.left);
}

void TimelineTrackArea::placeScope()
{
    const double x = playheadX();
    m_scope->move(static_cast<int>(std::lround(x - 9)), 1);
    m_scope->raise();
}

void TimelineTrackArea::playheadMoved()
{
    const double x = playheadX();
    const int h = m_view.height();
    if (m_lastLineX >= 0)
        m_view.update(QRect(static_cast<int>(m_lastLineX) - 2, 0, 5, h));
    m_view.update(QRect(static_cast<int>(x) - 2, 0, 5, h));
    placeScope();
}

void TimelineTrackArea::paintOver(QPainter& p, const QRect& dirty)
{
    const QColor accent = timelinePalette().color(QPalette::Highlight);
    const double x = playheadX();
    m_lastLineX = x;
    const QRectF line(x - 1, 0, 2, m_view.height());
    if (line.intersects(dirty))
        p.fillRect(line, accent);
    if (auto r = marqueeRect()) {
        QColor fill = accent;
        fill.setAlphaF(0.15);
        p.fillRect(*r, fill);
        p.setPen(QPen(accent, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(*r);
    }
}

void TimelineTrackArea::selectAllAtPlayhead()
{
    EditContext& edit = m_panel.host().edit();
    const TweenScene* scene = activeScene(edit.document());
    if (!scene)
        return;
    const auto vp = m_panel.activeViewport();
    const double ws = vp ? vp->start : 0.0;
    const double we = vp ? vp->end() : scene->duration;
    edit.setTimelineSelection(knt::selectAllAtPlayhead(scene->layers, edit.playhead(), scene->fps, ws, we,
                                                       m_panel.currentTimelineLayerIDs()));
}

} // namespace knt
