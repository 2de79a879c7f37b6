#pragma once

// The frame of every track row. A row is a painted object, not a widget: the section that holds
// it gives it a rectangle, calls paint() for visible rows and hands it the mouse before anything
// else. Layout, left to right: the gutter (leftGutter wide: title, info tip, controls), 8 points,
// the accessory (timecodeWidth, 0 for track rows), 8 points, then the content area onto which the
// row maps time. The content is clipped to its rectangle grown by the horizontal bleed sideways
// and 32 points up and down.
//
// A row sees the mouse as a TimelineRowEvent: content-area position and the time under it. Pills
// are hit-tested first; press() says whether the row took the press, so what it leaves reaches the
// section (background click, marquee).

#include "timeline/RipplePills.h"
#include "timeline/TimeAxis.h"
#include "timeline/TimelineContext.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace knt {

struct TimelineRowEvent {
    QPointF pos;        // content-area coordinates (0, 0 = the content's top-left)
    QPointF sectionPos; // the section's coordinates
    double time = 0;    // time under the pointer, by the row's axis (unclamped)
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    int clickCount = 1; // 2 for a double-click
};

class TimelineRow {
public:
    static constexpr double kGap = 8;
    static constexpr double kVerticalBleed = 32;

    explicit TimelineRow(double leftGutter = 122, double timecodeWidth = 0, double rowHeight = 18,
                         double horizontalBleed = 0);
    virtual ~TimelineRow();
    TimelineRow(const TimelineRow&) = delete;
    TimelineRow& operator=(const TimelineRow&) = delete;

    double leftGutter() const { return m_leftGutter; }
    double timecodeWidth() const { return m_timecodeWidth; }
    // Fixed for most rows; a block of rows (one per animated property) may size itself.
    virtual double rowHeight() const { return m_rowHeight; }
    double horizontalBleed() const { return m_bleed; }
    // Where the row's layer sits in the document now (child indices from the top), as the track
    // area has just found it: a row that looks its layer up by id tries there first.
    virtual void layerFoundAt(std::span<const std::uint32_t>) { }

    // Cells of a row placed at `row` (only its left, top and width count; height is rowHeight()).
    QRectF gutterRect(const QRectF& row) const;
    QRectF accessoryRect(const QRectF& row) const;
    QRectF contentRect(const QRectF& row) const;
    QRectF clipRect(const QRectF& row) const;
    // The row's time axis in content-area coordinates (left 0).
    TimeAxis contentAxis(const QRectF& row, const TimelineContext& ctx) const;

    void paint(QPainter& p, const QRectF& row, const TimelineContext& ctx);

    // Mouse, in the section's coordinates. press() → true when the row (or one of its pills) took
    // the press; then move() and release() follow for that row only.
    bool press(const QPointF& pos, const QRectF& row, const TimelineContext& ctx, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int clickCount = 1);
    void move(const QPointF& pos, const QRectF& row, const TimelineContext& ctx, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers);
    void release(const QPointF& pos, const QRectF& row, const TimelineContext& ctx, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers);
    // Hover help under `pos` (a pill's or the info tip's text), empty for none.
    QString toolTipAt(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const;
    // The info icon's rectangle in the section's coordinates, when the row shows one.
    std::optional<QRectF> infoIconRect(const QRectF& row) const;

    // The help text of the info tip after the row's label; empty: no info tip.
    virtual QString infoTipText() const { return {}; }
    virtual QString title() const { return {}; }

protected:
    // The gutter is painted unclipped: label (and info icon when infoTipText() is not empty) by
    // default.
    virtual void paintGutter(QPainter& p, const QRectF& gutter, const TimelineContext& ctx);
    virtual void paintAccessory(QPainter&, const QRectF&, const TimelineContext&) { }
    // Painted translated to the content's top-left and clipped; `axis` has left 0.
    virtual void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) = 0;

    virtual bool pressContent(const TimelineRowEvent&, const TimeAxis&, const TimelineContext&) { return false; }
    virtual void moveContent(const TimelineRowEvent&, const TimeAxis&, const TimelineContext&) { }
    virtual void releaseContent(const TimelineRowEvent&, const TimeAxis&, const TimelineContext&) { }
    virtual bool pressGutter(const TimelineRowEvent&, const TimelineContext&) { return false; }

    // Rows with ripple pills: the time range of their selected items, and the pill gap (8 or 16).
    virtual std::optional<TimeRange> selectedBounds(const TimelineContext&) const { return std::nullopt; }
    virtual double pillGap() const { return 8; }
    // The lanes that carry pills, each with the range of its own selected items. One lane, the
    // whole row, by default; a block of lanes gives each its pills.
    struct PillLane {
        double top = 0; // content coordinates
        std::optional<TimeRange> bounds;
    };
    virtual std::vector<PillLane> pillLanes(const TimelineContext& ctx) const { return {{0, selectedBounds(ctx)}}; }

    // The pills of every lane, top lane first.
    std::vector<InlineRipplePills> pillsFor(const QRectF& row, const TimelineContext& ctx) const;

private:
    // The pill under `pos` (content coordinates), the lowest lane's first.
    InlineRipplePills::Hit pillAt(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const;
    TimelineRowEvent eventAt(const QPointF& pos, const QRectF& row, const TimelineContext& ctx) const;

    double m_leftGutter;
    double m_timecodeWidth;
    double m_rowHeight;
    double m_bleed;
    enum class Grab { none, pill, content, gutter } m_grab = Grab::none;
};

// Stands in where a row is not built yet: its title in the gutter and an empty lane.
class PlaceholderRow final : public TimelineRow {
public:
    explicit PlaceholderRow(QString title, double leftGutter = 122, double rowHeight = 18)
        : TimelineRow(leftGutter, 0, rowHeight), m_title(std::move(title))
    { }
    QString title() const override { return m_title; }

protected:
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;

private:
    QString m_title;
};

} // namespace knt
