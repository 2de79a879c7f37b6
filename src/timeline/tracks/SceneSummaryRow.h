#pragma once

// The scene summary row under a single shown layer: every span of the scene as a thin bar, every
// pulse and keyframe as a tick and the playhead line, over the whole layer tree (hidden, locked
// and nested layers included). Also the hatch shape of clip tails and aggregate groups.
//
// The scene is read once per document change: equal spans and ticks fold into one item with a
// count, drawn as their stack (a few copies, then one in the colour the rest would stack to). What
// is drawn is laid out once per width and window, so a playhead tick repaints without walking the
// scene.

#include "model/Scene.h"
#include "timeline/TimelineRow.h"

#include <QPainterPath>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QObject;

namespace knt {

// 45° parallelograms `thickness` wide every `spacing` points from x = −h to w + h, unclipped;
// empty for spacing ≤ 0 or a frame with w + 2h ≤ 0.
QPainterPath diagonalStripes(double w, double h, double spacing = 6, double thickness = 2);
// Spans and tick times of the whole tree in pre-order (pulses then keyframes per layer).
std::vector<std::pair<double, double>> allSpans(const TweenScene& scene);
std::vector<double> allTickTimes(const TweenScene& scene);

class TimelinePanel;

class SceneSummaryRow final : public TimelineRow {
public:
    static constexpr double kRowHeight = 14;
    // With a panel, the scene is read again only after its document changed; without, on every
    // paint.
    explicit SceneSummaryRow(TimelinePanel* panel = nullptr);
    ~SceneSummaryRow() override;

    // Times the scene was read (a test's window on the cache).
    std::size_t foldCount() const { return m_folds; }

    // Equal spans and tick times of the scene with how often each occurs, ordered.
    struct Folded {
        std::vector<std::pair<std::pair<double, double>, std::uint32_t>> spans;
        std::vector<std::pair<double, std::uint32_t>> ticks;
    };
    static Folded fold(const TweenScene& scene);

protected:
    void paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx) override;

private:
    struct Bar {
        double x = 0, w = 0;
        std::uint32_t count = 1;
    };
    struct Tick {
        double x = 0;
        std::uint32_t count = 1;
    };
    void layOut(double width, const TimeAxis& axis);

    std::unique_ptr<QObject> m_watch; // counts the document's changes
    std::uint64_t m_revision = 1;
    std::uint64_t m_foldedRevision = 0;
    const void* m_foldedEdit = nullptr;
    std::size_t m_folds = 0;
    Folded m_folded;
    // The layout of the folded items for one width and window.
    bool m_laidOut = false;
    double m_layoutWidth = 0, m_layoutStart = 0, m_layoutDuration = 0;
    bool m_layoutMaps = false;
    std::vector<Bar> m_bars;
    std::vector<Tick> m_ticks;
};

} // namespace knt
