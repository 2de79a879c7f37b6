#pragma once

// The per-layer rows of the timeline's sections: "Visibility" (span bars), "Video" (the clip),
// "Pulses" (markers) and the keyframe block (one row of diamonds per animated property). Each is a
// painted TimelineRow: the items it draws are laid out by one function per row over the row's time
// axis, and presses hit-test that same layout, topmost first. Drags run through the controllers of
// TrackDrags.h; edits go through the editor's mutate, live write and commit.

#include "model/Keyframe.h"
#include "timeline/TimelineRow.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/TrackDrags.h"

#include <QRectF>

#include <cstdint>
#include <memory>
#include <vector>

class QMenu;
class QObject;
class QWidget;

namespace knt {

class TimelinePanel;

// One drawn item of a row, in content coordinates.
struct TrackItemRect {
    QRectF rect;
    Uuid itemID;
    int subRow = 0; // keyframe block: the property row
};

class LayerTrackRow : public TimelineRow {
public:
    LayerTrackRow(const Uuid& layerID, double rowHeight, double bleed);
    const Uuid& layerID() const { return m_layerID; }
    // The row's layer in the current document, or nullptr.
    const Layer* layer(const TimelineContext& ctx) const;
    // The row's layer among `layers`: where it was found last is tried first (checked by id), so
    // the many asks of a paint cost no walk of a large tree; else the tree is walked.
    const Layer* findOwnLayer(const std::vector<Layer>& layers) const;
    void layerFoundAt(std::span<const std::uint32_t> path) override { m_path.assign(path.begin(), path.end()); }

    // Hover help of the row's own controls and markers at `pos` (the section's coordinates), empty
    // for none (the frame's pills and info tip answer then).
    virtual QString trackToolTip(const QPointF&, const QRectF&, const TimelineContext&) const { return {}; }
    // The pointer over the row at `pos`: resize over a bar's edge zone, open hand over its body.
    virtual std::optional<Qt::CursorShape> trackCursor(const QPointF&, const QRectF&, const TimelineContext&) const
    {
        return std::nullopt;
    }

    // A drag whose grab is lost (a popup opens, the window or application is deactivated, the
    // mouse is ungrabbed) ends as a release would: one step, state reset, guide and ripple cleared.
    void loseGrab();
    bool watchingGrab() const { return m_watch != nullptr; }

protected:
    static void paintSnapGuide(QPainter& p, const TimeAxis& axis, const TimelineContext& ctx, double top,
                               double height);
    // Called by a press that started a drag, by every move and by the release.
    bool startWatch(bool took, const TimelineContext& ctx);
    void keepContext(const TimelineContext& ctx) { m_ctx = ctx; }
    void stopWatch();
    // Ends the row's running drag without the click rule.
    virtual void endDragWithoutRelease(const TimelineContext& ctx) = 0;
    Uuid m_layerID;
    double m_pressX = 0, m_pressY = 0;

private:
    std::unique_ptr<QObject> m_watch;
    TimelineContext m_ctx;
    mutable std::vector<std::uint32_t> m_path; // child indices from the top to the layer, as found last
};

class SpansTrack final : public LayerTrackRow {
public:
    static constexpr double kRowHeight = 18;
    static constexpr double kEdgeHandleWidth = 6;
    explicit SpansTrack(const Uuid& layerID, TimelinePanel* panel = nullptr);

    QString title() const override;
    QString infoTipText() const override;
    // Help of the "+" button for the playhead of the moment.
    QString addButtonHelp(const TimelineContext& ctx) const;
    // "+": adds a span at the playhead ("Add Span"), selects it; false when nothing was added.
    bool addSpanAtPlayhead(const TimelineContext& ctx);
    std::vector<TrackItemRect> layoutBars(const TimeAxis& axis, const TimelineContext& ctx) const;
    // The bar menu of a span (Copy / Paste Effects and Timing, Order Layers by Start Time).
    QMenu* buildMenu(const TimelineContext& ctx, const Uuid& spanID, QWidget* parent);
    const SpanDragController& drag() const { return m_drag; }
    QString trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const override;
    std::optional<Qt::CursorShape> trackCursor(const QPointF& pos, const QRectF& row,
                                               const TimelineContext& ctx) const override;

protected:
    void paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext& ctx) override;
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx) override;
    std::optional<TimeRange> selectedBounds(const TimelineContext& ctx) const override;
    void endDragWithoutRelease(const TimelineContext& ctx) override { m_drag.release(ctx, {}, false); }

private:
    TimelinePanel* m_panel;
    SpanDragController m_drag;
};

class PulsesTrack final : public LayerTrackRow {
public:
    static constexpr double kRowHeight = 18;
    explicit PulsesTrack(const Uuid& layerID);
    QString title() const override;
    QString infoTipText() const override;
    std::vector<TrackItemRect> layoutMarkers(const TimeAxis& axis, const TimelineContext& ctx) const;
    QString trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const override;

protected:
    void paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext& ctx) override;
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx) override;
    std::optional<TimeRange> selectedBounds(const TimelineContext& ctx) const override;
    void endDragWithoutRelease(const TimelineContext& ctx) override { m_drag.release(ctx, {}, false); }

private:
    PointDragController m_drag;
};

class KeyframeTracks final : public LayerTrackRow {
public:
    static constexpr double kRowHeight = 18;
    static constexpr double kSpacing = 4;
    KeyframeTracks(const Uuid& layerID, TimelinePanel* panel);

    // Properties with keyframes, by raw name.
    std::vector<AnimatableProperty> properties(const TimelineContext& ctx) const;
    double rowHeight() const override;
    // The animated properties of a layer, and the block's height for that many.
    static std::size_t propertyCount(const Layer& layer);
    static double heightFor(std::size_t propertyCount);
    QString title() const override { return {}; }
    std::vector<TrackItemRect> layoutDiamonds(const TimeAxis& axis, const TimelineContext& ctx) const;
    // Wait tails longer than 1 point: `rect` spans the hold line; handles are 14 × 14 at its end
    // (none when the tail reaches the track's right edge).
    struct WaitTailShape {
        Uuid kfID;
        double top = 0;
        double x0 = 0, x1 = 0;
        std::optional<QRectF> handle;
    };
    std::vector<WaitTailShape> layoutWaitTails(const TimeAxis& axis, const TimelineContext& ctx) const;
    QString trackToolTip(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const override;

protected:
    void paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext& ctx) override;
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressGutter(const TimelineRowEvent& e, const TimelineContext& ctx) override;
    double pillGap() const override { return 16; }
    std::vector<PillLane> pillLanes(const TimelineContext& ctx) const override;
    void endDragWithoutRelease(const TimelineContext& ctx) override
    {
        m_drag.release(ctx, {}, false);
        m_wait.release(ctx, {}, false);
    }

private:
    TimelinePanel* m_panel;
    PointDragController m_drag;
    WaitDragController m_wait;
    mutable std::size_t m_rowCount = 0; // rows at the last read of the document
};

class VideoClipTrack final : public LayerTrackRow {
public:
    static constexpr double kRowHeight = 18;
    static constexpr double kEdgeHandleWidth = 8;
    explicit VideoClipTrack(const Uuid& layerID);
    QString title() const override;
    QString infoTipText() const override;
    std::optional<QRectF> clipRect(const TimeAxis& axis, const TimelineContext& ctx) const;
    std::optional<Qt::CursorShape> trackCursor(const QPointF& pos, const QRectF& row,
                                               const TimelineContext& ctx) const override;

protected:
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
    bool pressContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void moveContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    void releaseContent(const TimelineRowEvent& e, const TimeAxis& axis, const TimelineContext& ctx) override;
    std::optional<TimeRange> selectedBounds(const TimelineContext& ctx) const override;
    void endDragWithoutRelease(const TimelineContext& ctx) override { m_drag.release(ctx, {}, false); }

private:
    ClipDragController m_drag;
};

// Routes the rows view's hover help to the layer rows first (installed by the factory).
void installTrackToolTips(TimelinePanel& panel);

// The factory the timeline panel installs: panel.setRowFactory(std::make_shared<LayerTrackRowFactory>()).
// Layer rows, the group sections' aggregate rows and the four "ALL LAYERS" rows.
class LayerTrackRowFactory : public TimelineRowFactory {
public:
    std::shared_ptr<TimelineRow> makeLayerRow(SectionRow kind, const Uuid& layerID, TimelinePanel& panel) override;
    std::optional<double> layerRowHeight(SectionRow kind, const Layer& layer) override;
    std::shared_ptr<TimelineRow> makeAllLayersRow(AllLayersRow kind, TimelinePanel& panel) override;
    std::shared_ptr<TimelineRow> makeSceneSummaryRow(TimelinePanel& panel) override;
};

} // namespace knt
