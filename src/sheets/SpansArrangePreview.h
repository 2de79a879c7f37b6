#pragma once

// The before/after diagram of the span sheets: the selected spans now and as planned, on one time
// scale, with a thin line where the scene ends.

#include "commands/timeline/SpanArrangement.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

namespace knt {

// Where everything of the preview goes, for a lane area `width` points wide. Bar rectangles are
// relative to the track's top-left corner.
struct ArrangePreviewGeometry {
    static constexpr double kLabelWidth = 40;
    static constexpr double kLabelSpacing = 6;
    static constexpr double kLaneSpacing = 10;
    static constexpr double kRowSpacing = 6; // summary line to lane area

    QString summary; // "3 selected • 4.00s scene"
    double displayDuration = 0.001;
    double laneHeight = 18; // max(8·n + 2, 18)
    double areaHeight = 46; // 2 × lane height + 10
    double trackWidth = 0;  // W = width − 46
    std::vector<QRectF> nowBars;
    std::vector<QRectF> afterBars;
    double markerX = 0;
};

ArrangePreviewGeometry arrangePreviewGeometry(const std::vector<ResolvedSpanRef>& resolved, double sceneDuration,
                                              const SpanPlan& plan, double width);

class SpansArrangePreview final : public QWidget {
    Q_OBJECT
public:
    SpansArrangePreview(std::vector<ResolvedSpanRef> resolved, double sceneDuration, QWidget* parent = nullptr);

    void setPlan(SpanPlan plan);
    const SpanPlan& plan() const { return m_plan; }
    // The geometry at the widget's present width.
    ArrangePreviewGeometry geometryNow() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int summaryHeight() const;

    std::vector<ResolvedSpanRef> m_resolved;
    double m_sceneDuration = 0;
    SpanPlan m_plan;
};

} // namespace knt
