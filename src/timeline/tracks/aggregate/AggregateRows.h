#pragma once

// The aggregate rows of the timeline: in the "ALL LAYERS" section "Visibility" (span bars),
// "Video" (clip bars), "Keyframes" (diamonds) and "Pulses" (markers) over the whole active scene;
// in a group layer's section the same rows but video, over the group's children (read live).
// Items sharing a millisecond collapse into one marker or bar, with a count when there are several.
// A click selects them by the timeline's click rule and opens the contributing-layers popover on
// the marker or bar; a drag moves (bars: or trims) them all as one undo step.
//
// Each row is a painted TimelineRow: its groups are folded once per document change (a playhead
// tick repaints without regrouping), laid out over the row's time axis by one function that both
// the painting and the hit tests use, and only what is visible is painted.

#include "timeline/TimelineRow.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/aggregate/AggregateDrags.h"
#include "timeline/tracks/aggregate/AggregateGrouping.h"
#include "timeline/tracks/aggregate/AggregatePopover.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

namespace knt {

class TimelinePanel;
class TimelineRowsView;

// ---- what the row factory calls ----

// One aggregate row; `groupID` set: a group layer's section (never the video kind there).
std::shared_ptr<TimelineRow> makeAggregateRow(AggregateKind kind, std::optional<Uuid> groupID, TimelinePanel& panel);
// The four rows of "ALL LAYERS".
std::shared_ptr<TimelineRow> makeAllLayersAggregateRow(TimelineRowFactory::AllLayersRow kind, TimelinePanel& panel);
// A group section's aggregate kinds (aggregateSpans, aggregatePulses, aggregateKeyframes); nullptr
// for any other kind.
std::shared_ptr<TimelineRow> makeGroupAggregateRow(SectionRow kind, const Uuid& groupID, TimelinePanel& panel);

// ---- the rows ----

class AggregateRow : public TimelineRow {
public:
    static constexpr double kRowHeight = 18;

    // One drawn marker or bar: its rectangle in content coordinates and its group's index.
    struct Drawn {
        QRectF rect;
        std::size_t group = 0;
    };

    AggregateRow(AggregateKind kind, std::optional<Uuid> groupID, TimelinePanel& panel, double bleed);
    ~AggregateRow() override;

    AggregateKind kind() const { return m_kind; }
    const std::optional<Uuid>& groupID() const { return m_groupID; }
    QString title() const override;
    QString infoTipText() const override;

    // The item naming the open popover (absent: none open), and the open popover itself.
    const std::optional<AggregateLayerPopoverItem>& layerPopover() const { return m_layerPopover; }
    AggregateLayerPopover* popover() const { return m_popover.data(); }

    // The markers or bars over `axis` (content coordinates), back to front; only those meeting the
    // visible strip.
    virtual std::vector<Drawn> layout(const TimeAxis& axis, const TimelineContext& ctx) const = 0;
    virtual std::size_t groupCount(const TimelineContext& ctx) const = 0;
    // The stableID of group `index` (layout order).
    virtual const std::vector<Uuid>& stableIDOf(const TimelineContext& ctx, std::size_t index) const = 0;
    // Whether group `index` is named by `ids` (a stableID).
    virtual bool groupNamedBy(const TimelineContext& ctx, std::size_t index, const std::vector<Uuid>& ids) const = 0;
    // Times the groups were folded (a test's window on the cache).
    std::size_t foldCount() const { return m_folds; }
    // The pointer over content position `pos` (bar rows: resize at the edges, open hand inside;
    // nullopt elsewhere and on the point rows).
    virtual std::optional<Qt::CursorShape> hoverCursor(const QPointF& pos, const TimeAxis& axis,
                                                       const TimelineContext& ctx) const;

protected:
    // The layers the row shows, live (nullptr: the group is gone).
    const std::vector<Layer>* roots(const TimelineContext& ctx) const;
    // True when the cached groups are stale; marks them fresh.
    bool needsFold(const TimelineContext& ctx) const;
    static void paintBackground(QPainter& p, const QSizeF& size);
    // The start of every row's paint: the background, a stale popover closed, antialiasing on;
    // returns the timeline's selection.
    aggregate::SelectionSet beginPaint(QPainter& p, const QSizeF& size, const TimelineContext& ctx);
    // The topmost drawn marker or bar under a left press, kept as the press's rectangle and x.
    std::optional<Drawn> pressedDrawn(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx);
    // After a release: the row repainted, and the popover of a clicked group opened under it, where
    // `pick` (by default: select that layer) runs for a layer picked in it.
    void afterRelease(const std::optional<AggregateLayerPopoverItem>& item, const TimelineRowEvent& e,
                      const TimelineContext& ctx, AggregateLayerPopover::Pick pick = {});
    // Opens the popover of `item` under `anchor` (content coordinates of the event's row).
    void openPopover(const AggregateLayerPopoverItem& item, const QRectF& anchor, const TimelineRowEvent& e,
                     const TimelineContext& ctx, AggregateLayerPopover::Pick pick);
    // Closes the popover when no group carries its id any more.
    void closeStalePopover(const TimelineContext& ctx);
    void closePopover();
    void repaint() const;
    TimelinePanel& panel() const { return m_panel; }

    AggregateKind m_kind;
    std::optional<Uuid> m_groupID;
    std::optional<AggregateLayerPopoverItem> m_layerPopover;
    double m_pressX = 0;
    QRectF m_pressRect;

private:
    TimelinePanel& m_panel;
    // Connections to the document's change signal; for the bar rows also the hover watch over the
    // rows view, which sets the pointer over the bars' edge zones and bodies.
    class Watch : public QObject {
    public:
        explicit Watch(AggregateRow& row) : m_row(row) { }
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        std::optional<Qt::CursorShape> shapeAt(TimelineRowsView& view, const QPointF& pos) const;
        AggregateRow& m_row;
        bool m_cursorSet = false;
        bool m_reapplyPending = false;
        QPointF m_lastPos;
    };
    Watch m_watch{*this};
    std::uint64_t m_revision = 1;
    mutable std::uint64_t m_foldedRevision = 0;
    mutable const void* m_foldedEdit = nullptr;
    mutable std::size_t m_folds = 0;
    QPointer<AggregateLayerPopover> m_popover;
};

// Keyframes (diamonds) or pulses (markers), 10 points of bleed, a time readout while dragging.
class AggregatePointRow final : public AggregateRow {
public:
    static constexpr double kDiamondWidth = 20;
    static constexpr double kMarkerSize = 14;

    AggregatePointRow(AggregateKind kind, std::optional<Uuid> groupID, TimelinePanel& panel);

    const std::vector<aggregate::PointGroup>& groups(const TimelineContext& ctx) const;
    std::vector<Drawn> layout(const TimeAxis& axis, const TimelineContext& ctx) const override;
    std::size_t groupCount(const TimelineContext& ctx) const override { return groups(ctx).size(); }
    const std::vector<Uuid>& stableIDOf(const TimelineContext& ctx, std::size_t i) const override
    {
        return groups(ctx).at(i).stableID();
    }
    bool groupNamedBy(const TimelineContext& ctx, std::size_t i, const std::vector<Uuid>& ids) const override
    {
        return aggregate::namedBy(groups(ctx).at(i), ids);
    }
    const AggregatePointDrag& drag() const { return m_drag; }
    double markerWidth() const { return m_kind == AggregateKind::pulses ? kMarkerSize + 10 : kDiamondWidth; }

protected:
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    std::optional<TimeRange> selectedBounds(const TimelineContext& ctx) const override;
    double pillGap() const override { return 16; }

private:
    void pick(const Uuid& layerID, const std::vector<aggregate::PointRef>& refs);

    AggregatePointDrag m_drag;
    mutable std::vector<aggregate::PointRef> m_items;
    mutable std::vector<aggregate::PointGroup> m_groups;
};

// "Visibility": one striped teal bar per span range.
class AggregateSpansRow final : public AggregateRow {
public:
    AggregateSpansRow(std::optional<Uuid> groupID, TimelinePanel& panel);

    const std::vector<aggregate::SpanGroup>& groups(const TimelineContext& ctx) const;
    std::vector<Drawn> layout(const TimeAxis& axis, const TimelineContext& ctx) const override;
    std::size_t groupCount(const TimelineContext& ctx) const override { return groups(ctx).size(); }
    const std::vector<Uuid>& stableIDOf(const TimelineContext& ctx, std::size_t i) const override
    {
        return groups(ctx).at(i).stableID();
    }
    bool groupNamedBy(const TimelineContext& ctx, std::size_t i, const std::vector<Uuid>& ids) const override
    {
        return aggregate::namedBy(groups(ctx).at(i), ids);
    }
    const AggregateSpanDrag& drag() const { return m_drag; }

protected:
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    std::optional<TimeRange> selectedBounds(const TimelineContext& ctx) const override;

private:
    AggregateSpanDrag m_drag;
    mutable std::vector<aggregate::SpanRef> m_items;
    mutable std::vector<aggregate::SpanGroup> m_groups;
};

// "Video": one striped purple bar per clip range of the top-level video layers.
class AggregateVideoRow final : public AggregateRow {
public:
    explicit AggregateVideoRow(TimelinePanel& panel);

    const std::vector<aggregate::ClipGroup>& groups(const TimelineContext& ctx) const;
    std::vector<Drawn> layout(const TimeAxis& axis, const TimelineContext& ctx) const override;
    std::size_t groupCount(const TimelineContext& ctx) const override { return groups(ctx).size(); }
    const std::vector<Uuid>& stableIDOf(const TimelineContext& ctx, std::size_t i) const override
    {
        return groups(ctx).at(i).stableID();
    }
    bool groupNamedBy(const TimelineContext& ctx, std::size_t i, const std::vector<Uuid>& ids) const override
    {
        return aggregate::namedBy(groups(ctx).at(i), ids);
    }
    const AggregateClipDrag& drag() const { return m_drag; }

protected:
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    std::optional<TimeRange> selectedBounds(const TimelineContext& ctx) const override;

private:
    AggregateClipDrag m_drag;
    mutable std::vector<aggregate::ClipRef> m_items;
    mutable std::vector<aggregate::ClipGroup> m_groups;
};

// Where a bar of [start, end] sits on a row `width` wide: x and width (≥ 2); a window of no length
// puts every bar over the whole row from its left edge.
struct AggregateBarPlacement {
    double x = 0;
    double w = 0;
};
AggregateBarPlacement placeAggregateBar(double start, double end, const TimeAxis& axis);

} // namespace knt
