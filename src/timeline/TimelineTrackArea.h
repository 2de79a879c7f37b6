#pragma once

// The track area's sections: "ALL LAYERS" with its four aggregate rows while no layer is selected
// or pinned, else one section per shown layer (name, "+", its rows) and, for one shown layer not
// zoomed in, the scene summary row. Rows come from a TimelineRowFactory and are kept per layer, so
// a row's drag or popover survives selecting another layer; the list is rebuilt only when the
// shown layers, a layer's row set or a row's height change. With many sections shown, a row is
// made only when it is first painted, pressed or asked for: the layout needs only its height,
// which the factory tells from the layer. What no row takes is the section's: a click clears
// the timeline selection, a drag of 4 points draws the marquee. Over the rows: the playhead line
// with its select-at-playhead button.

#include "timeline/TimelineRow.h"
#include "timeline/TrackAreaRules.h"

#include <QObject>
#include <QPointF>
#include <QTimer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;
class QToolButton;

namespace knt {

class TimelinePanel;
class TimelineRowsView;

// Makes the rows the sections place. The default makes placeholders; the track rows' factory
// replaces it (TimelinePanel::setRowFactory).
class TimelineRowFactory {
public:
    enum class AllLayersRow { spans, video, keyframes, pulses };
    virtual ~TimelineRowFactory();
    // One row of a layer's section (for the group aggregate kinds, over the group's children).
    virtual std::shared_ptr<TimelineRow> makeLayerRow(SectionRow kind, const Uuid& layerID, TimelinePanel& panel);
    // The height the row of `kind` made for `layer` would have now, when the factory can tell it
    // without making the row; nullopt: the row is made and asked.
    virtual std::optional<double> layerRowHeight(SectionRow kind, const Layer& layer);
    // One of the four rows of the all-layers section (the whole scene).
    virtual std::shared_ptr<TimelineRow> makeAllLayersRow(AllLayersRow kind, TimelinePanel& panel);
    // The scene summary row (14 points high).
    virtual std::shared_ptr<TimelineRow> makeSceneSummaryRow(TimelinePanel& panel);
};

class TimelineTrackArea : public QObject {
    Q_OBJECT
public:
    TimelineTrackArea(TimelinePanel& panel, TimelineRowsView& view);
    ~TimelineTrackArea() override;

    void setRowFactory(std::shared_ptr<TimelineRowFactory> factory);

    // Re-reads the sections when the document, the selected or pinned layers or the zoom changed
    // since they were read last; rebuilds the list only when the sections changed.
    void refresh();
    // The document changed (an edit, undo, another scene): the sections are read again.
    void documentChanged();
    // The view's geometry changed (a resize, its scroll range): repaints and places the playhead's
    // button without reading the document again.
    void relayout();
    // Repaints the playhead line's strip and moves its button.
    void playheadMoved();

    bool showsAllLayers() const { return m_allLayers; }
    // The per-layer rows' bands (worked out when first asked after a rebuild).
    const std::vector<PerLayerTrackBand>& perLayerBands() const;
    // The row of a shown layer's section (made now if it was left for later), or nullptr.
    std::shared_ptr<TimelineRow> rowFor(const Uuid& layerID, SectionRow kind) const;
    // Layer rows made so far for the sections shown.
    std::size_t madeLayerRowCount() const { return m_layerRows.size(); }
    // The marquee being drawn, in the rows view's coordinates.
    std::optional<QRectF> marqueeRect() const;
    QToolButton* selectAtPlayheadButton() const { return m_scope; }
    bool autoScrolling() const { return m_autoScroll.isActive(); }

    // Selects every item at the playhead (the scope button's action).
    void selectAllAtPlayhead();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The shown sections in order: layer ids, names (the headers, as the document has them now),
    // each section's rows (ending at rowEnds[i]) and every row's height.
    struct Signature {
        bool allLayers = true;
        std::vector<Uuid> ids;
        std::vector<std::string> names;
        std::vector<std::uint32_t> rowEnds;
        std::vector<SectionRow> rows;
        std::vector<double> heights;
        bool summary = false;
        bool operator==(const Signature&) const = default;
    };
    // Reads the sections as they are now into `sig` (its storage reused), with the shown layers'
    // inputs it was read from.
    void readSignature(Signature& sig, const OrderedSet<Uuid>& pinned) const;
    double rowHeightOf(SectionRow kind, const Layer& layer) const;
    void rebuild(const Signature& sig);
    struct Header;
    // The "+" button of a section's header.
    void addHeaderButton(Header& header);
    // Makes the "+" buttons of the sections near `area` of the view (all of them while few) and,
    // with many, drops the ones far from it.
    void materializeHeaderButtons(const QRect& area);
    // Moves the buttons made with the rows' scroll position.
    void placeHeaderButtons();
    QPointF contentPoint(QPointF viewPos) const;
    void backgroundPressed(QPointF pos, Qt::KeyboardModifiers modifiers);
    void backgroundMoved(QPointF pos, Qt::KeyboardModifiers modifiers);
    void backgroundReleased(QPointF pos, Qt::KeyboardModifiers modifiers);
    void stopAutoScroll();
    void autoScrollTick();
    void paintOver(QPainter& p, const QRect& dirty);
    double playheadX() const;
    void placeScope();

    TimelinePanel& m_panel;
    TimelineRowsView& m_view;
    std::shared_ptr<TimelineRowFactory> m_factory;
    Signature m_signature;
    Signature m_nextSignature;                        // the storage of the signature read at the next refresh
    mutable std::vector<const Layer*> m_shownScratch; // the shown layers while a signature is read
    mutable LayerPaths m_shownPaths;                  // where the sections' layers sat at the last read
    mutable ShownMemo m_shownMemo;                    // which layers the last read showed
    // Tells the rows made so far where their layers sit now: after an edit moved them (a paste in
    // front of them), a row finds its layer without walking the tree.
    void tellRowsWhereLayersAre();
    bool m_built = false;
    bool m_allLayers = true;
    // What the sections were read from: a refresh with the same document, selection, pins and
    // zoom (a timeline selection change, a viewport move) reads nothing again.
    bool m_readDocument = false; // no document change since
    std::vector<Uuid> m_readSelected;
    std::vector<Uuid> m_readPinned;
    bool m_readZoomedIn = false;
    struct RowKeyHash {
        std::size_t operator()(const std::pair<Uuid, SectionRow>& key) const
        {
            return std::hash<Uuid>()(key.first) * 31 + static_cast<std::size_t>(key.second);
        }
    };
    using RowKey = std::pair<Uuid, SectionRow>;
    using RowMap = std::unordered_map<RowKey, std::shared_ptr<TimelineRow>, RowKeyHash>;
    // Rows made for the shown sections (a layer no longer shown loses its rows at the next rebuild).
    mutable RowMap m_layerRows;
    // Rows placed but not made yet carry their index among the signature's rows; row r of section
    // i is entry r + i + 1 of the list (each section's title, then its rows).
    std::shared_ptr<TimelineRow> makeDeferredRow(std::size_t rowIndex) const;
    bool m_rebuilding = false; // a refresh the rebuild's own resize asks for is the rebuild's
    std::vector<std::shared_ptr<TimelineRow>> m_allLayersRows;
    std::shared_ptr<TimelineRow> m_summaryRow;
    mutable std::vector<PerLayerTrackBand> m_bands;
    mutable bool m_bandsKnown = false;
    AggregateBands m_aggregateBands;
    std::vector<QToolButton*> m_addButtons; // the sections' "+" buttons made now
    // The sections' headers, top to bottom; their "+" buttons are made when they come into view:
    // with thousands of layers shown, a button (and its menu) per section would make every rebuild
    // cost thousands of widgets.
    struct Header {
        std::size_t section = 0; // among the signature's sections
        double top = 0;          // in content coordinates
        QToolButton* button = nullptr;
    };
    std::vector<Header> m_headers;
    std::vector<std::size_t> m_madeHeaders; // the headers with a button
    bool m_materializeQueued = false;

public:
    const std::vector<QToolButton*>& addButtons() const { return m_addButtons; }

private:
    // Background gesture.
    std::optional<QPointF> m_pressAt;
    std::optional<QPointF> m_marqueeStart;
    std::optional<QPointF> m_marqueeCurrent;
    QTimer m_autoScroll;
    double m_autoScrollSpeed = 0;

    QToolButton* m_scope = nullptr;
    double m_lastLineX = -1;
};

} // namespace knt
