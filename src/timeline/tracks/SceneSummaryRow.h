#pragma once

// The scene summary row under a single shown layer: every span of the scene as a thin bar, every
// pulse and keyframe as a tick and the playhead line, over the whole layer tree (hidden, locked
// and nested layers included). Also the hatch shape of clip tails and aggregate groups.

#include "model/Scene.h"
#include "timeline/TimelineRow.h"

#include <QPainterPath>

#include <utility>
#include <vector>

namespace knt {

// 45° parallelograms `thickness` wide every `spacing` points from x = −h to w + h, unclipped;
// empty for spacing ≤ 0 or a frame with w + 2h ≤ 0.
QPainterPath diagonalStripes(double w, double h, double spacing = 6, double thickness = 2);
// Spans and tick times of the whole tree in pre-order (pulses then keyframes per layer).
std::vector<std::pair<double, double>> allSpans(const TweenScene& scene);
std::vector<double> allTickTimes(const TweenScene& scene);

class SceneSummaryRow final : public TimelineRow {
public:
    static constexpr double kRowHeight = 14;
    SceneSummaryRow();

protected:
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;
};

} // namespace knt
