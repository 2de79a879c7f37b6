#include "timeline/tracks/SceneSummaryRow.h"

#include "commands/EditContext.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace knt {

QPainterPath diagonalStripes(double w, double h, double spacing, double thickness)
{
    QPainterPath path;
    if (!(spacing > 0) || !std::isfinite(w) || !std::isfinite(h))
        return path;
    for (double x = -h; x < w + h; x += spacing) {
        path.moveTo(x, 0);
        path.lineTo(x + thickness, 0);
        path.lineTo(x + thickness + h, h);
        path.lineTo(x + h, h);
        path.closeSubpath();
    }
    return path;
}

std::vector<std::pair<double, double>> allSpans(const TweenScene& scene)
{
    std::vector<std::pair<double, double>> out;
    forEachLayer(scene.layers, [&](const Layer& l, int) {
        for (const TimeSpan& s : l.spans)
            out.emplace_back(s.start, s.end);
    });
    return out;
}

std::vector<double> allTickTimes(const TweenScene& scene)
{
    std::vector<double> out;
    forEachLayer(scene.layers, [&](const Layer& l, int) {
        for (const Pulse& p : l.pulses)
            out.push_back(p.time);
        for (const Keyframe& k : l.keyframes)
            out.push_back(k.time);
    });
    return out;
}

SceneSummaryRow::SceneSummaryRow() : TimelineRow(TimelinePanel::kLeftGutter, 0, kRowHeight, 0)
{ }

void SceneSummaryRow::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    if (!ctx.edit || ctx.edit->document().scenes.empty())
        return;
    const TweenScene& scene = ctx.edit->document().scenes[ctx.edit->document().clampedActiveIndex()];
    const double W = size.width(), h = kRowHeight;
    p.setClipRect(QRectF(0, -8, W, h + 16), Qt::IntersectClip);
    const QPalette pal = timelinePalette();
    QColor bg = pal.color(QPalette::PlaceholderText);
    bg.setAlphaF(0.06f);
    p.fillRect(QRectF(0, 0, W, h), bg);
    auto f = [&](double t) { return axis.maps() ? (t - axis.windowStart) / axis.visibleDuration : 0.0; };
    QColor acc = pal.color(QPalette::Highlight);
    acc.setAlphaF(0.45f);
    p.setRenderHint(QPainter::Antialiasing);
    for (const auto& [s, e] : allSpans(scene)) {
        const double x = std::clamp(f(s) * W, 0.0, W);
        const double w = std::min(std::max((f(e) - f(s)) * W, 1.0), 2e6);
        if (x > W)
            continue;
        QPainterPath bar;
        bar.addRoundedRect(QRectF(x, 3, w, h - 6), 1.5, 1.5);
        p.fillPath(bar, acc);
    }
    QColor tick = pal.color(QPalette::WindowText);
    tick.setAlphaF(0.55f);
    for (double t : allTickTimes(scene)) {
        const double x = f(t) * W - 0.5;
        if (x < -1 || x > W + 1)
            continue;
        p.fillRect(QRectF(x, 1, 1, h - 2), tick);
    }
    if (auto x = paintableX(f(ctx.edit->playhead()) * W - 1))
        p.fillRect(QRectF(*x, h / 2 - 19, 2, h + 24), pal.color(QPalette::Highlight));
}

} // namespace knt
