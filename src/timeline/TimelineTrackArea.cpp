/*
 * Lays out and drives the timeline's track list: it reads the active scene and the selected or
 * pinned layers into a Signature (layer ids, names, section rows, row heights), and turns that
 * into header and row entries of a TimelineRowsView. Rows come from a replaceable
 * TimelineRowFactory, are kept per layer and kind across rebuilds, and past 64 sections are made
 * only when painted, pressed or asked for. refresh decides between a repaint and a rebuild, and
 * the view's scroll, paint and hide events drive the per-section "+" buttons and the background
 * gesture. Over the rows it paints the playhead line and the marquee, and moves the scope button
 * that selects everything at the playhead.
 */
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

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace knt {

namespace {

// Space above the first entry, in view pixels.
constexpr double kTopPadding = 4;
// One below the view's no-key value, so it never collides with a section index used as a header
// key.
constexpr std::uint32_t kAllLayersTitle = TimelineRowsView::kNoKey - 1; // the key of the "ALL LAYERS" title
constexpr double kHeaderHeight = 14;
constexpr double kRowSpacing = 4;
constexpr double kSectionSpacing = 14;
// Pixels the pointer must travel from the press before a background drag becomes a marquee.
constexpr double kMarqueeMinDistance = 4;

// Null when the document has no scene; otherwise the scene at the clamped active index, so an
// out-of-range index still gives a scene.
const TweenScene* activeScene(const TweenDocument& doc)
{
    return doc.scenes.empty() ? nullptr : &doc.scenes[doc.clampedActiveIndex()];
}

// Section title used by the default factory's placeholder rows; a layer row and its aggregate
// counterpart share a title.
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

// Only per-layer kinds map to a hit-test band; aggregate kinds give nullopt, so perLayerBands
// skips them.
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

// Default rows are titled placeholders, so the list is usable before a real factory is set.
std::shared_ptr<TimelineRow> TimelineRowFactory::makeLayerRow(SectionRow kind, const Uuid&, TimelinePanel&)
{
    return std::make_shared<PlaceholderRow>(titleOf(kind), TimelinePanel::kLeftGutter);
}

// No height known from the layer alone: rowHeightOf then makes the row and asks it.
std::optional<double> TimelineRowFactory::layerRowHeight(SectionRow, const Layer&)
{
    return std::nullopt;
}

// The kind's integer value indexes the titles, so the array follows the order of AllLayersRow.
std::shared_ptr<TimelineRow> TimelineRowFactory::makeAllLayersRow(AllLayersRow kind, TimelinePanel&)
{
    static const char* titles[] = {"Visibility", "Video", "Keyframes", "Pulses"};
    return std::make_shared<PlaceholderRow>(QObject::tr(titles[static_cast<int>(kind)]), TimelinePanel::kLeftGutter);
}

std::shared_ptr<TimelineRow> TimelineRowFactory::makeSceneSummaryRow(TimelinePanel&)
{
    // An untitled placeholder, 14 pixels high.
    return std::make_shared<PlaceholderRow>(QString(), TimelinePanel::kLeftGutter, 14);
}

// ---- track area ---------------------------------------------------------------------------------

TimelineTrackArea::TimelineTrackArea(TimelinePanel& panel, TimelineRowsView& view)
    : QObject(&view), m_panel(panel), m_view(view), m_factory(std::make_shared<TimelineRowFactory>())
{
    // About 30 ticks a second (33 ms); autoScrollTick divides the speed by 30 to match.
    m_autoScroll.setInterval(1000 / 30);
    connect(&m_autoScroll, &QTimer::timeout, this, &TimelineTrackArea::autoScrollTick);
    connect(&view, &TimelineRowsView::backgroundPressed, this, &TimelineTrackArea::backgroundPressed);
    connect(&view, &TimelineRowsView::backgroundMoved, this, &TimelineTrackArea::backgroundMoved);
    connect(&view, &TimelineRowsView::backgroundReleased, this, &TimelineTrackArea::backgroundReleased);
    // The view calls back into this object for its overlay and for rows it holds only as deferred
    // entries.
    view.paintOver = [this](QPainter& p, const QRect& dirty) { paintOver(p, dirty); };
    view.makeRow = [this](std::uint32_t key) { return makeDeferredRow(key); };
    // Titles are read when painted: the names of thousands of sections are not converted for every
    // change of the list.
    view.titleOf = [this](std::uint32_t key) {
        // The all-layers header has its own key; every other header key is a section index into
        // the current signature's names.
        if (key == kAllLayersTitle)
            return tr("ALL LAYERS");
        // A key past the names (a stale entry) paints as an empty title.
        return key < m_signature.names.size() ? QString::fromStdString(m_signature.names[key]) : QString();
    };
    view.installEventFilter(this);
    // Scrolling can bring unbuilt sections into view, and the buttons are children of the view
    // placed in view coordinates, so they are made and moved after each scroll.
    connect(&view, &TimelineRowsView::scrolled, this, [this] {
        materializeHeaderButtons(m_view.rect());
        placeHeaderButtons();
        placeScope();
    });

    // Styles the per-section "+" buttons by object name, so each new button picks it up without
    // its own sheet.
    view.setStyleSheet(QStringLiteral(
        "QToolButton#timelineAddTrack { color: palette(highlight); font-weight: 600; padding: 0 3px; border: none; }"
        "QToolButton#timelineAddTrack::menu-indicator { image: none; width: 0; }"));
    m_scope = new QToolButton(&view);
    // The scope button is 18 pixels wide; placeScope subtracts 9 to centre it on the playhead
    // line.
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
    // Hidden while the playhead is dragged, and shown with the drag state current at construction.
    connect(&PlayheadDragState::shared(), &PlayheadDragState::draggingChanged, this,
            [this](bool dragging) { m_scope->setVisible(!dragging); });
    m_scope->setVisible(!PlayheadDragState::shared().isDragging());
}

// Owned by the view it paints over, so it never outlives it.
TimelineTrackArea::~TimelineTrackArea() = default;

// A null factory falls back to the default one. Every kept row came from the old factory, so all
// are dropped and m_built is cleared to force a full rebuild.
void TimelineTrackArea::setRowFactory(std::shared_ptr<TimelineRowFactory> factory)
{
    m_factory = factory ? std::move(factory) : std::make_shared<TimelineRowFactory>();
    m_layerRows.clear();
    m_allLayersRows.clear();
    m_summaryRow.reset();
    m_built = false;
    refresh();
}

// Fills sig from the active scene: one entry in ids and names per shown layer, its section rows
// appended to rows with their heights, and rowEnds holding the running row count after each layer.
// No shown layer means the all-layers view.
void TimelineTrackArea::readSignature(Signature& sig, const OrderedSet<Uuid>& pinned) const
{
    sig.allLayers = true;
    sig.summary = false;
    sig.ids.clear();
    // The names are assigned over the strings of the signature read before last: no allocation
    // for a name that fits the string it replaces.
    std::size_t named = 0;
    // Cleared vectors keep their capacity, so repeated reads do not reallocate.
    sig.rowEnds.clear();
    sig.rows.clear();
    sig.heights.clear();
    const TweenScene* scene = activeScene(m_panel.host().edit().document());
    // Without a scene nothing is shown; allLayers stays true and the path cache is emptied so no
    // row is told a stale path.
    if (!scene) {
        sig.names.clear();
        m_shownPaths.indices.clear();
        m_shownPaths.ends.clear();
        return;
    }
    std::vector<const Layer*>& shown = m_shownScratch;
    // Also fills m_shownPaths with each shown layer's path; m_shownMemo lets this reuse earlier
    // work until refresh forgets it.
    collectSelectedLayers(scene->layers, m_panel.host().edit().selectedLayerIDs(), pinned, shown, &m_shownPaths,
                          &m_shownMemo);
    sig.allLayers = shown.empty();
    sig.ids.reserve(shown.size());
    // Names only grow here and are trimmed to the count after the loop, so existing strings are
    // reused in place.
    if (sig.names.size() < shown.size())
        sig.names.resize(shown.size());
    sig.rowEnds.reserve(shown.size());
    sig.rows.reserve(shown.size() * 3);
    sig.heights.reserve(shown.size() * 3);
    for (const Layer* l : shown) {
        sig.ids.push_back(l->id);
        sig.names[named++] = l->name;
        const std::size_t from = sig.rows.size();
        // Example: a layer with three section rows, after a first with two, adds rows 2 to 4 and
        // pushes rowEnds 5.
        appendSectionRows(*l, shown.size(), sig.rows);
        for (std::size_t i = from; i < sig.rows.size(); ++i)
            sig.heights.push_back(rowHeightOf(sig.rows[i], *l));
        sig.rowEnds.push_back(static_cast<std::uint32_t>(sig.rows.size()));
    }
    sig.names.resize(named);
    // The scene summary row depends on the number of shown layers and the zoom.
    sig.summary = showsSceneSummary(shown.size(), m_panel.zoomedIn());
}

// A row made here to learn its height is kept in m_layerRows, so rebuild finds it and does not
// make it again.
double TimelineTrackArea::rowHeightOf(SectionRow kind, const Layer& layer) const
{
    // Rows that size themselves (a keyframe block) change the layout when they grow: the factory
    // tells the height from the layer, else the row (made now when it was not) is asked.
    if (auto h = m_factory->layerRowHeight(kind, layer))
        return *h;
    const RowKey key{layer.id, kind};
    auto it = m_layerRows.find(key);
    if (it == m_layerRows.end())
        it = m_layerRows.emplace(key, m_factory->makeLayerRow(kind, layer.id, m_panel)).first;
    return it->second->rowHeight();
}

// Cheap path: the document unread since last time is not the trigger, the zoom and the layer sets
// are unchanged, so the layout stands and only a repaint and the scope move are needed.
void TimelineTrackArea::refresh()
{
    // The rebuild's new height changes the scroll range, whose handler refreshes: the rebuild
    // already reads the document as it is.
    if (m_rebuilding)
        return;
    const OrderedSet<Uuid>& selected = m_panel.host().edit().selectedLayerIDs();
    const OrderedSet<Uuid> pinned = m_panel.host().timelinePinnedLayerIDs();
    const bool zoomedIn = m_panel.zoomedIn();
    // The pinned set is copied because its items are stored and compared after the call that gives
    // it.
    const bool sameLayers = selected.items() == m_readSelected && pinned.items() == m_readPinned;
    if (m_built && m_readDocument && zoomedIn == m_readZoomedIn && sameLayers) {
        m_view.update();
        placeScope();
        return;
    }
    // The memo of shown layers is only valid for the same selected and pinned sets.
    if (!sameLayers || !m_built)
        m_shownMemo.forget();
    // Read into the spare signature so the current one stays intact for comparison.
    readSignature(m_nextSignature, pinned);
    m_readDocument = true;
    m_readSelected = selected.items();
    m_readPinned = pinned.items();
    m_readZoomedIn = zoomedIn;
    // An equal signature keeps every entry; only the contents can differ, so a repaint is enough.
    if (!m_built || !(m_nextSignature == m_signature)) {
        std::swap(m_signature, m_nextSignature); // rows made from here on read the new sections
        rebuild(m_signature);
    } else
        m_view.update();
    // Layer paths can change even when the signature does not (a layer moved in the tree), so made
    // rows are told again on each read.
    tellRowsWhereLayersAre();
    placeScope();
}

// Gives each made row the path of its layer in the tree. Skipped in the all-layers view and when
// the path cache does not match the shown ids, since the indices would not line up.
void TimelineTrackArea::tellRowsWhereLayersAre()
{
    const Signature& sig = m_signature;
    if (m_layerRows.empty() || sig.allLayers || m_shownPaths.ends.size() != sig.ids.size())
        return;
    std::unordered_map<Uuid, std::vector<TimelineRow*>> made;
    made.reserve(m_layerRows.size());
    for (const auto& [key, row] : m_layerRows)
        made[key.first].push_back(row.get());
    std::size_t told = 0;
    // Stops once each layer that has rows has been told, so a few made rows among thousands of
    // sections cost few lookups.
    for (std::size_t i = 0; i < sig.ids.size() && told < made.size(); ++i) {
        auto it = made.find(sig.ids[i]);
        if (it == made.end())
            continue;
        for (TimelineRow* row : it->second)
            row->layerFoundAt(m_shownPaths.path(i));
        ++told;
    }
}

// Forces the next refresh to reread the document even when the layer sets and zoom are unchanged.
void TimelineTrackArea::documentChanged()
{
    m_readDocument = false;
    refresh();
}

// Layout inputs other than the document moved: repaint unless nothing is built yet.
void TimelineTrackArea::relayout()
{
    if (!m_built) {
        refresh();
        return;
    }
    m_view.update();
    placeScope();
}

// Returns the row of a layer's section, making a deferred one if needed; null when the layer or
// kind is not shown.
std::shared_ptr<TimelineRow> TimelineTrackArea::rowFor(const Uuid& layerID, SectionRow kind) const
{
    auto it = m_layerRows.find({layerID, kind});
    if (it != m_layerRows.end())
        return it->second;
    // A row placed but not made yet: made now through its entry.
    if (!m_built || m_signature.allLayers)
        return nullptr;
    const Signature& sig = m_signature;
    for (std::size_t i = 0; i < sig.ids.size(); ++i) {
        if (sig.ids[i] != layerID)
            continue;
        // Section i's rows run from the previous rowEnd to its own.
        for (std::size_t r = i == 0 ? 0 : sig.rowEnds[i - 1]; r < sig.rowEnds[i]; ++r) {
            // Each section has one header entry before its rows, so row r of section i sits at
            // entry r + i + 1. Example: rowEnds {3, 5}: row 3 (first of section 1) is entry 5,
            // after section 0's header, its three rows and section 1's header.
            const std::size_t entry = r + i + 1;
            // The entry must still be the deferred slot for this row index before the view is
            // asked to make it.
            if (sig.rows[r] == kind && entry < m_view.entries().size() && m_view.entries()[entry].deferred &&
                m_view.entries()[entry].key == r)
                return m_view.rowAt(entry);
        }
        return nullptr;
    }
    return nullptr;
}

// Called by the view with a deferred entry's key, which rebuild sets to the row's index in
// sig.rows.
std::shared_ptr<TimelineRow> TimelineTrackArea::makeDeferredRow(std::size_t rowIndex) const
{
    const Signature& sig = m_signature;
    if (sig.allLayers || rowIndex >= sig.rows.size())
        return nullptr;
    // The first rowEnd greater than the index names the section. Example: rowEnds {3, 5}: index 2
    // gives section 0, index 3 gives section 1.
    const auto section = static_cast<std::size_t>(
        std::upper_bound(sig.rowEnds.begin(), sig.rowEnds.end(), static_cast<std::uint32_t>(rowIndex)) -
        sig.rowEnds.begin());
    if (section >= sig.ids.size())
        return nullptr;
    const RowKey key{sig.ids[section], sig.rows[rowIndex]};
    auto it = m_layerRows.find(key);
    if (it == m_layerRows.end()) {
        it = m_layerRows.emplace(key, m_factory->makeLayerRow(key.second, key.first, m_panel)).first;
        // A freshly made row gets its layer's path at once, since tellRowsWhereLayersAre ran
        // before it existed.
        if (it->second && m_shownPaths.ends.size() == sig.ids.size())
            it->second->layerFoundAt(m_shownPaths.path(section));
    }
    return it->second;
}

// Vertical extents of each per-layer band, cached until the next rebuild clears m_bandsKnown.
const std::vector<PerLayerTrackBand>& TimelineTrackArea::perLayerBands() const
{
    if (m_bandsKnown)
        return m_bands;
    m_bands.clear();
    m_bandsKnown = true;
    if (!m_built || m_signature.allLayers)
        return m_bands;
    const Signature& sig = m_signature;
    const auto& entries = m_view.entries();
    m_bands.reserve(sig.rows.size());
    std::size_t r = 0;
    for (std::size_t i = 0; i < sig.ids.size(); ++i) {
        for (; r < sig.rowEnds[i]; ++r) {
            const std::size_t entry = r + i + 1;
            // Entries shorter than the signature expects end the list early with the bands found
            // so far.
            if (entry >= entries.size())
                return m_bands;
            if (auto band = bandKind(sig.rows[r]))
                m_bands.push_back({sig.ids[i], *band, entries[entry].top, entries[entry].top + entries[entry].height});
        }
    }
    return m_bands;
}

void TimelineTrackArea::rebuild(const Signature& sig)
{
    // Raised for the whole rebuild and lowered by the destructor on any exit, so refresh calls
    // from the scroll range change return at once.
    struct Rebuilding {
        bool& flag;
        explicit Rebuilding(bool& f) : flag(f) { flag = true; }
        ~Rebuilding() { flag = false; }
    } rebuilding(m_rebuilding);
    // The buttons belong to headers about to be replaced; deleteLater lets any pending event on
    // them finish first.
    for (QToolButton* b : m_addButtons)
        b->deleteLater();
    m_addButtons.clear();
    m_headers.clear();
    m_madeHeaders.clear();
    m_bands.clear();
    m_bandsKnown = false;
    m_allLayers = sig.allLayers;
    // The view's entries are taken and refilled, then handed back with setEntries.
    std::vector<TimelineRowsView::Entry> entries = m_view.takeEntries();
    double y = kTopPadding;
    if (sig.allLayers) {
        // The four aggregate rows are made once and reused until the factory changes.
        if (m_allLayersRows.empty()) {
            for (auto kind : {TimelineRowFactory::AllLayersRow::spans, TimelineRowFactory::AllLayersRow::video,
                              TimelineRowFactory::AllLayersRow::keyframes, TimelineRowFactory::AllLayersRow::pulses})
                m_allLayersRows.push_back(m_factory->makeAllLayersRow(kind, m_panel));
        }
        TimelineRowsView::Entry header{nullptr, y, kHeaderHeight, kAllLayersTitle};
        header.stackIcon = true;
        entries.push_back(std::move(header));
        // The all-layers header takes two more pixels than a section header.
        y += kHeaderHeight + 2 + kRowSpacing;
        double tops[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < m_allLayersRows.size(); ++i) {
            tops[i] = y;
            entries.push_back({m_allLayersRows[i], y, static_cast<float>(m_allLayersRows[i]->rowHeight())});
            y += m_allLayersRows[i]->rowHeight() + kRowSpacing;
        }
        // Tops of the four aggregate rows in the order they were made (spans, video, keyframes,
        // pulses), for the marquee hit test.
        m_aggregateBands = {tops[0], tops[1], tops[2], tops[3], 18};
    } else {
        // Keep the rows of layers still shown; drop the others. With many sections, rows not made
        // yet are left for when they are needed (painted, pressed, asked for).
        constexpr std::size_t kAlwaysMade = 64; // up to this many sections, every row is made at once
        const bool lazy = sig.ids.size() > kAlwaysMade;
        RowMap kept;
        // Lazy builds reserve room only for rows already made; eager builds also for every row
        // made now.
        kept.reserve(std::min<std::size_t>(m_layerRows.size(), sig.rows.size()) + (lazy ? 0 : sig.rows.size()));
        entries.reserve(sig.ids.size() + sig.rows.size() + 1);
        m_headers.reserve(sig.ids.size());
        std::size_t r = 0;
        for (std::size_t i = 0; i < sig.ids.size(); ++i) {
            const Uuid& id = sig.ids[i];
            // Between sections the gap is kSectionSpacing in place of the row spacing already
            // added: 14 pixels rather than 4.
            if (i > 0)
                y += kSectionSpacing - kRowSpacing;
            entries.push_back({nullptr, y, kHeaderHeight, static_cast<std::uint32_t>(i)});
            m_headers.push_back({i, y, nullptr});
            y += kHeaderHeight + kRowSpacing;
            for (; r < sig.rowEnds[i]; ++r) {
                const SectionRow kind = sig.rows[r];
                const RowKey key{id, kind};
                std::shared_ptr<TimelineRow> row;
                // With no kept rows the lookup is skipped entirely.
                if (!m_layerRows.empty()) {
                    if (auto it = m_layerRows.find(key); it != m_layerRows.end())
                        row = it->second;
                }
                if (!row && !lazy)
                    row = m_factory->makeLayerRow(kind, id, m_panel);
                const double height = sig.heights[r];
                if (row) {
                    kept.emplace(key, row);
                    entries.push_back({std::move(row), y, static_cast<float>(height)});
                } else {
                    // A deferred entry: no row, the section row index as key and the deferred flag
                    // set; rowFor and makeDeferredRow find it through that key.
                    entries.push_back({nullptr, y, static_cast<float>(height), static_cast<std::uint32_t>(r), true});
                }
                y += height + kRowSpacing;
            }
        }
        // Rows of layers no longer shown are dropped here, since only rows placed in this layout
        // were copied to kept.
        m_layerRows = std::move(kept);
        if (sig.summary) {
            if (!m_summaryRow)
                m_summaryRow = m_factory->makeSceneSummaryRow(m_panel);
            y += kSectionSpacing - kRowSpacing;
            entries.push_back({m_summaryRow, y, static_cast<float>(m_summaryRow->rowHeight())});
        }
    }
    m_view.setEntries(std::move(entries));
    // Only headers near what is visible get buttons now; scrolling and painting add the rest.
    materializeHeaderButtons(m_view.visibleRegion().boundingRect());
    m_built = true;
}

void TimelineTrackArea::materializeHeaderButtons(const QRect& area)
{
    constexpr std::size_t kAlwaysMade = 64; // up to this many sections, every button is made at once
    constexpr double kMargin = 400;         // made a little ahead of scrolling
    // With few sections every header gets a button; the size check skips the walk once all are
    // made.
    if (m_headers.size() <= kAlwaysMade) {
        if (m_addButtons.size() < m_headers.size())
            for (Header& h : m_headers)
                if (!h.button)
                    addHeaderButton(h);
        return;
    }
    // Nothing is visible (a hidden or zero-sized view): no buttons are made or removed.
    if (area.isEmpty())
        return;
    // In content coordinates: the headers are kept top to bottom, the ones near the area are a run.
    const double top = area.top() + m_view.scrollOffset() - kMargin;
    const double bottom = area.bottom() + m_view.scrollOffset() + kMargin;
    // Buttons scrolled far away go: a long scroll leaves only the ones near the view.
    for (std::size_t k = 0; k < m_madeHeaders.size();) {
        Header& h = m_headers[m_madeHeaders[k]];
        if (h.top + kHeaderHeight >= top - kMargin && h.top <= bottom + kMargin) {
            ++k;
            continue;
        }
        m_addButtons.erase(std::find(m_addButtons.begin(), m_addButtons.end(), h.button));
        h.button->hide();
        h.button->deleteLater();
        h.button = nullptr;
        // Unordered removal: the last made index takes this slot, and k is not advanced so that
        // index is checked too.
        m_madeHeaders[k] = m_madeHeaders.back();
        m_madeHeaders.pop_back();
    }
    // Headers were built top to bottom, so a binary search gives the run that overlaps the area
    // plus margin.
    const auto from = std::partition_point(m_headers.begin(), m_headers.end(),
                                           [&](const Header& h) { return h.top + kHeaderHeight < top; });
    const auto to = std::partition_point(from, m_headers.end(), [&](const Header& h) { return h.top <= bottom; });
    for (auto it = from; it != to; ++it)
        if (!it->button)
            addHeaderButton(*it);
}

// Buttons are children of the view in view coordinates, so each is moved to its header's content
// top less the scroll offset.
void TimelineTrackArea::placeHeaderButtons()
{
    for (std::size_t index : m_madeHeaders) {
        const Header& h = m_headers[index];
        h.button->move(h.button->x(), static_cast<int>(std::lround(h.top)) - m_view.scrollOffset());
    }
}

// Makes the "+" button just right of the section's bold 9-point title.
void TimelineTrackArea::addHeaderButton(Header& header)
{
    const std::size_t section = header.section;
    if (section >= m_signature.ids.size())
        return;
    const Uuid& layerID = m_signature.ids[section];
    const QString name = QString::fromStdString(m_signature.names[section]);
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
    // The menu is rebuilt on each opening from the layer as it is then; a layer no longer in the
    // scene leaves the menu empty.
    connect(menu, &QMenu::aboutToShow, menu, [this, menu, id] {
        menu->clear();
        const TweenScene* scene = activeScene(m_panel.host().edit().document());
        const Layer* current = scene ? findLayerPtr(scene->layers, id) : nullptr;
        if (!current)
            return;
        // Actions are moved onto the button's menu before the temporary menu is destroyed by the
        // unique pointer.
        std::unique_ptr<QMenu> entries(buildAddTrackMenu(m_panel.host().edit(), *current, nullptr));
        for (QAction* a : entries->actions()) {
            a->setParent(menu);
            menu->addAction(a);
        }
    });
    plus->setMenu(menu);
    plus->move(static_cast<int>(TimelinePanel::kPadding) + nameWidth + 4,
               static_cast<int>(std::lround(header.top)) - m_view.scrollOffset());
    plus->show();
    header.button = plus;
    // Stored as an index into m_headers, derived from the header's address in the vector.
    m_madeHeaders.push_back(static_cast<std::size_t>(&header - m_headers.data()));
    m_addButtons.push_back(plus);
}

// ---- background: click and marquee ----------------------------------------------------------------

bool TimelineTrackArea::eventFilter(QObject* watched, QEvent* event)
{
    // Hidden mid-drag (the panel closed, the section switched): no marquee or timer survives it.
    // Sections scrolled into view get their "+" buttons just after the paint that shows them.
    if (watched == &m_view && event->type() == QEvent::Paint && m_addButtons.size() < m_headers.size() &&
        !m_materializeQueued) {
        // Many paints before the timer fires queue one materialization only.
        m_materializeQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_materializeQueued = false;
            materializeHeaderButtons(m_view.visibleRegion().boundingRect());
        });
    }
    // Hiding ends the gesture: auto-scroll stops and press and marquee points are dropped, so a
    // later move or release does nothing.
    if (watched == &m_view && event->type() == QEvent::Hide) {
        stopAutoScroll();
        m_pressAt.reset();
        m_marqueeStart.reset();
        m_marqueeCurrent.reset();
    }
    return QObject::eventFilter(watched, event);
}

// The gesture's points are kept in content coordinates: the rows may scroll under a marquee.
QPointF TimelineTrackArea::contentPoint(QPointF pos) const
{
    return pos + QPointF(0, m_view.scrollOffset());
}

void TimelineTrackArea::backgroundPressed(QPointF viewPos, Qt::KeyboardModifiers)
{
    // A new press drops any marquee; it only starts once the pointer has moved far enough.
    m_pressAt = contentPoint(viewPos);
    m_marqueeStart.reset();
    m_marqueeCurrent.reset();
}

void TimelineTrackArea::backgroundMoved(QPointF viewPos, Qt::KeyboardModifiers)
{
    if (!m_pressAt)
        return;
    const QPointF pos = contentPoint(viewPos);
    if (!m_marqueeStart) {
        // Example: press at (100, 50) and move to (102, 52): the distance is about 2.8, below 4,
        // so nothing happens yet.
        if (std::hypot(pos.x() - m_pressAt->x(), pos.y() - m_pressAt->y()) < kMarqueeMinDistance)
            return;
        m_marqueeStart = m_pressAt;
    }
    // The old and new rectangles together cover both what must be erased and what must be drawn;
    // two pixels around them take the outline.
    const QRectF before = marqueeRect().value_or(QRectF());
    m_marqueeCurrent = pos;
    m_view.update(before.united(*marqueeRect()).adjusted(-2, -2, 2, 2).toAlignedRect());
    // The panel's axis is shifted by the view's offset in the panel, so x positions match the
    // view's.
    const TimeAxis axis = m_panel.axis().shifted(m_view.mapTo(&m_panel, QPoint()).x());
    m_autoScrollSpeed =
        marqueeAutoScrollSpeed(m_panel.zoomedIn(), axis.visibleDuration, pos.x(), axis.left, axis.width);
    if (m_autoScrollSpeed != 0 && !m_autoScroll.isActive())
        m_autoScroll.start();
    else if (m_autoScrollSpeed == 0)
        stopAutoScroll();
}

// Auto-scroll stops on any release, even one with no press.
void TimelineTrackArea::backgroundReleased(QPointF viewPos, Qt::KeyboardModifiers modifiers)
{
    stopAutoScroll();
    if (!m_pressAt)
        return;
    const QPointF pos = contentPoint(viewPos);
    EditContext& edit = m_panel.host().edit();
    const QPointF start = *m_pressAt;
    const bool marquee = m_marqueeStart.has_value();
    m_pressAt.reset();
    // A press that never passed the marquee distance counts as a click.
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
    // A scene with no positive duration has nothing to hit.
    if (!scene || !(scene->duration > 0))
        return;
    // Both corners are in content coordinates, the same as the band tops used by the hit tests.
    const MarqueeRect rect = MarqueeRect::from(start.x(), start.y(), pos.x(), pos.y());
    const TimeAxis axis = m_panel.axis().shifted(m_view.mapTo(&m_panel, QPoint()).x());
    std::vector<TimelineItemRef> hits;
    if (m_allLayers) {
        hits = aggregateMarqueeHits(scene->layers, rect, axis, m_aggregateBands);
    } else {
        // The hit test looks up the shown layers again by id from the current scene.
        const std::set<Uuid> ids(m_signature.ids.begin(), m_signature.ids.end());
        hits = perLayerMarqueeHits(collectSelectedLayers(scene->layers, ids), rect, axis, perLayerBands());
    }
    // Shift adds the hits to the current selection; otherwise they replace it.
    OrderedSet<TimelineItemRef> selection =
        modifiers.testFlag(Qt::ShiftModifier) ? edit.timelineSelection() : OrderedSet<TimelineItemRef>{};
    for (const TimelineItemRef& ref : hits)
        selection.insert(ref);
    edit.setTimelineSelection(selection);
}

// The marquee in view coordinates: the content points are normalized and shifted up by the scroll
// offset.
std::optional<QRectF> TimelineTrackArea::marqueeRect() const
{
    if (!m_marqueeStart || !m_marqueeCurrent)
        return std::nullopt;
    return QRectF(*m_marqueeStart, *m_marqueeCurrent).normalized().translated(0, -m_view.scrollOffset());
}

void TimelineTrackArea::stopAutoScroll()
{
    m_autoScroll.stop();
    m_autoScrollSpeed = 0;
}

// The speed is per second and there are 30 ticks a second, so each tick moves the viewport start
// by a thirtieth; the move happens only when the duration is positive.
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
    // A playhead outside the paintable range draws at the axis's left edge.
    return paintableX(axis.x(m_panel.playhead())).value_or(axis.left);
}

void TimelineTrackArea::placeScope()
{
    const double x = playheadX();
    // At the top of the list: it scrolls away with the rows.
    m_scope->move(static_cast<int>(std::lround(x - 9)), 1 - m_view.scrollOffset());
    m_scope->raise();
}

// Invalidates five-pixel strips around the line as last painted and at its new x, so the old line
// is erased without a full repaint.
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
    // Remembered so playheadMoved can erase the line drawn here.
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

// Limits the search to the active viewport when there is one, else the whole scene, and to the
// layers the panel currently shows.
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
