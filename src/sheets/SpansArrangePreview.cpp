/*
 * Computes and paints the before/after diagram of the span sheets. arrangePreviewGeometry turns
 * the selected spans, the scene length and a plan into a summary line, lane sizes, one bar per
 * span in each lane and the scene-end marker, all on one time scale. SpansArrangePreview keeps the
 * spans and scene length it was built with. setPlan swaps the plan and schedules a repaint, and
 * every paintEvent recomputes the geometry at the widget's present width.
 */
#include "sheets/SpansArrangePreview.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

QFont captionFont(const QFont& base, bool semibold = false)
{
    QFont f = base;
    // Two points smaller than the widget font, but never below 7 points.
    f.setPointSizeF(std::max(7.0, base.pointSizeF() - 2));
    if (semibold)
        f.setWeight(QFont::DemiBold);
    return f;
}

QColor withAlpha(QColor c, double alpha)
{
    // Sets the alpha outright rather than scaling it, so withAlpha(secondary, 0.65) gives 0.65,
    // not 0.55 × 0.65.
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

} // namespace

ArrangePreviewGeometry arrangePreviewGeometry(const std::vector<ResolvedSpanRef>& resolved, double sceneDuration,
                                              const SpanPlan& plan, double width)
{
    ArrangePreviewGeometry g;
    g.summary = QStringLiteral("%1 selected \u2022 %2s scene")
                    .arg(static_cast<qlonglong>(resolved.size()))
                    .arg(QString::asprintf("%.2f", sceneDuration));
    // The scale reaches the latest of the scene end and every current and planned span end, so no
    // bar runs past the track; a non-finite scene duration starts this search from 0.
    double display = std::isfinite(sceneDuration) ? sceneDuration : 0;
    for (const ResolvedSpanRef& r : resolved)
        if (r.span.end > display)
            display = r.span.end;
    for (const SpanPlanEntry& e : plan)
        if (e.end > display)
            display = e.end;
    // The 0.001 floor keeps the divisions below finite when every time is zero or negative.
    g.displayDuration = std::max(display, 0.001);
    const double n = static_cast<double>(std::max<std::size_t>(resolved.size(), 1));
    // Each span takes an 8-point row: e.g. 3 spans give max(26, 18) = 26; an empty selection is
    // sized as one row.
    g.laneHeight = std::max(8 * n + 2, 18.0);
    g.areaHeight = 2 * g.laneHeight + ArrangePreviewGeometry::kLaneSpacing;
    const double w = std::max(width, 1.0);
    // e.g. a width of 300 leaves 300 − 40 − 6 = 254 for the track.
    g.trackWidth = w - ArrangePreviewGeometry::kLabelWidth - ArrangePreviewGeometry::kLabelSpacing;
    const double W = g.trackWidth;
    auto bar = [&](double start, double end, std::size_t i) {
        const double x = W * start / g.displayDuration;
        const double bw = std::max(W * (end - start) / g.displayDuration, 1.0);
        // Bars are 6 high at y = 8·i + 2 in the span's own row, and at least 1 wide so zero-length
        // spans still show; e.g. span 1 s–2 s in row 1 on a 4 s scale with W = 254 gives x 63.5,
        // width 63.5, y 10.
        return QRectF(x, 8.0 * static_cast<double>(i) + 2, bw, 6);
    };
    for (std::size_t i = 0; i < resolved.size(); ++i)
        g.nowBars.push_back(bar(resolved[i].span.start, resolved[i].span.end, i));
    // Plan entries are matched to rows by position, so entry i is drawn in the row of resolved
    // span i.
    for (std::size_t i = 0; i < plan.size(); ++i)
        g.afterBars.push_back(bar(plan[i].start, plan[i].end, i));
    // The marker is clamped to [0, displayDuration]; a 4 s scene on that 4 s scale sits at x =
    // 254.
    g.markerX = W * std::min(std::max(sceneDuration, 0.0), g.displayDuration) / g.displayDuration;
    return g;
}

SpansArrangePreview::SpansArrangePreview(std::vector<ResolvedSpanRef> resolved, double sceneDuration, QWidget* parent)
    : QWidget(parent), m_resolved(std::move(resolved)), m_sceneDuration(sceneDuration)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SpansArrangePreview::setPlan(SpanPlan plan)
{
    m_plan = std::move(plan);
    update();
}

ArrangePreviewGeometry SpansArrangePreview::geometryNow() const
{
    return arrangePreviewGeometry(m_resolved, m_sceneDuration, m_plan, width());
}

int SpansArrangePreview::summaryHeight() const
{
    return QFontMetrics(captionFont(font())).height();
}

QSize SpansArrangePreview::sizeHint() const
{
    const ArrangePreviewGeometry g = arrangePreviewGeometry(m_resolved, m_sceneDuration, {}, 300);
    // Lane height depends only on the number of spans, so measuring with an empty plan gives the
    // height any plan would, and the hint does not change when setPlan is called.
    return {300, summaryHeight() + static_cast<int>(ArrangePreviewGeometry::kRowSpacing + std::ceil(g.areaHeight))};
}

void SpansArrangePreview::paintEvent(QPaintEvent*)
{
    const ArrangePreviewGeometry g = geometryNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = withAlpha(primary, 0.55);
    const QColor accent = palette().color(QPalette::Highlight);

    const QFont caption = captionFont(font());
    p.setFont(caption);
    p.setPen(secondary);
    const int sh = summaryHeight();
    p.drawText(QRectF(0, 0, width(), sh), Qt::AlignLeft | Qt::AlignVCenter, g.summary);

    const double areaTop = sh + ArrangePreviewGeometry::kRowSpacing;
    auto lane = [&](double top, const QString& label, const std::vector<QRectF>& bars, const QColor& colour) {
        p.setFont(captionFont(font(), true));
        p.setPen(secondary);
        p.drawText(QRectF(0, top + 2, ArrangePreviewGeometry::kLabelWidth, sh), Qt::AlignLeft | Qt::AlignTop, label);
        const QPointF origin(ArrangePreviewGeometry::kLabelWidth + ArrangePreviewGeometry::kLabelSpacing, top);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(primary, 0.06));
        p.drawRoundedRect(QRectF(origin, QSizeF(g.trackWidth, g.laneHeight)), 3, 3);
        p.setBrush(colour);
        for (const QRectF& r : bars)
            p.drawRoundedRect(r.translated(origin), 1.5, 1.5);
        p.setBrush(withAlpha(primary, 0.18));
        p.drawRect(QRectF(origin.x() + g.markerX, top, 1, g.laneHeight));
    };
    lane(areaTop, QStringLiteral("Now"), g.nowBars, withAlpha(secondary, 0.65));
    lane(areaTop + g.laneHeight + ArrangePreviewGeometry::kLaneSpacing, QStringLiteral("After"), g.afterBars, accent);
}

} // namespace knt
