/*
 * Draws one summary row for the whole active scene: every layer's spans as translucent bars, and
 * every pulse and keyframe time as a thin tick. The scene is first folded into counts of equal
 * spans and equal times. It is folded again only when documentChanged has bumped the revision or
 * the editor changes. The counts are then laid out into x positions, and laid out again only when
 * the width or the axis window changes. Equal items are painted as one stack whose colour matches
 * that many overlapping copies, so painting grows with the number of distinct positions rather
 * than with the number of items.
 */
#include "timeline/tracks/SceneSummaryRow.h"

#include "commands/EditContext.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/TimelineHost.h"
#include "timeline/TimelinePaint.h"
#include "timeline/TimelinePanel.h"

#include <QObject>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace knt {

// Builds stripes leaning right, each `thickness` wide and slanting by h across height h. Starting
// at −h fills the left corner. Example: w 10, h 4, spacing 5 gives stripes at x −4, 1, 6 and 11. A
// NaN or non-positive spacing, or an infinite size, returns an empty path, since the loop could
// never end.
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

// Every span in forEachLayer's order, with duplicates kept, unlike fold.
std::vector<std::pair<double, double>> allSpans(const TweenScene& scene)
{
    std::vector<std::pair<double, double>> out;
    forEachLayer(scene.layers, [&](const Layer& l, int) {
        for (const TimeSpan& s : l.spans)
            out.emplace_back(s.start, s.end);
    });
    return out;
}

// For each layer, its pulse times and then its keyframe times, with duplicates kept.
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

namespace {

// Equal values counted as they are met: a scene of many layers shares a few times among them.
struct TickHash {
    std::size_t operator()(double t) const noexcept { return hashDouble(t); }
};
struct SpanHash {
    std::size_t operator()(const std::pair<double, double>& s) const noexcept
    {
        // Both ends are combined, so spans that share only a start still hash apart.
        std::size_t seed = hashDouble(s.first);
        hashCombine(seed, hashDouble(s.second));
        return seed;
    }
};
using TickCounts = std::unordered_map<double, std::uint32_t, TickHash>;
using SpanCounts = std::unordered_map<std::pair<double, double>, std::uint32_t, SpanHash>;

// Recurses into children, so nested layers count too. Spans are keyed by their exact start and
// end, and ticks by their exact time.
void foldWalk(const std::vector<Layer>& layers, SpanCounts& spans, TickCounts& ticks)
{
    for (const Layer& l : layers) {
        for (const TimeSpan& s : l.spans)
            ++spans[{s.start, s.end}];
        for (const Pulse& p : l.pulses)
            ++ticks[p.time];
        for (const Keyframe& k : l.keyframes)
            ++ticks[k.time];
        foldWalk(l.children, spans, ticks);
    }
}

// The counted values in ascending order, as value and count.
template <class Counts>
auto runs(const Counts& counts)
{
    std::vector<std::pair<typename Counts::key_type, std::uint32_t>> out(counts.begin(), counts.end());
    // The sort is needed because the order of an unordered_map is unspecified; pairs compare by
    // start, then by end.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

// `count` copies of `color` stacked over each other, as one colour.
QColor stacked(QColor color, std::uint32_t count)
{
    // This is the alpha of n copies composited: 1 − (1 − a)^n. For example, a = 0.45 and n = 2
    // give 1 − 0.55² = 0.6975. A count of 0 or 1 returns the colour unchanged.
    if (count > 1)
        color.setAlphaF(static_cast<float>(1.0 - std::pow(1.0 - color.alphaF(), static_cast<double>(count))));
    return color;
}

// Draws `count` equal items as their stack: up to `copies` of them one by one (an antialiased
// edge darkens with each copy as it would), the rest as one copy of their stacked colour (where
// the item covers a pixel fully, exactly the stack's colour).
template <class Draw>
void drawStack(std::uint32_t count, std::uint32_t copies, const QColor& color, const Draw& draw)
{
    if (count <= copies) {
        for (std::uint32_t i = 0; i < count; ++i)
            draw(color);
        return;
    }
    // Example: count 20 with 16 copies gives 15 plain draws plus one draw in stacked(color, 5).
    for (std::uint32_t i = 0; i + 1 < copies; ++i)
        draw(color);
    draw(stacked(color, count - (copies - 1)));
}

// Copies drawn one by one per stack: 16 while the items are few, fewer when many (at least one).
std::uint32_t copiesFor(std::size_t distinct)
{
    constexpr std::size_t kBudget = 2048;
    // Examples: 100 distinct items give 2048/100 = 20, clamped to 16. 1000 items give 2. 5000
    // items give 0, raised to 1. An empty list counts as one.
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(kBudget / std::max<std::size_t>(distinct, 1), 1, 16));
}

// Beyond this many distinct items the layout rounds positions to 1/16 point so that items drawn
// nearly on top of each other fold into one too: the drawing stays bounded by the row's width.
constexpr std::size_t kExactItems = 4096;
double quantized(double v)
{
    // Rounds to the nearest 1/16: 3.03 becomes 48.48 × 1/16, which rounds to 48 and gives 3.0.
    return std::round(v * 16) / 16;
}

} // namespace

SceneSummaryRow::Folded SceneSummaryRow::fold(const TweenScene& scene)
{
    Folded out;
    SpanCounts spans;
    TickCounts ticks;
    foldWalk(scene.layers, spans, ticks);
    out.spans = runs(spans);
    out.ticks = runs(ticks);
    return out;
}

SceneSummaryRow::SceneSummaryRow(TimelinePanel* panel) : TimelineRow(TimelinePanel::kLeftGutter, 0, kRowHeight, 0)
{
    if (panel) {
        // A plain QObject serves as the connection's context, so destroying m_watch with the row
        // disconnects the lambda that captures this. Without a panel, m_watch stays null and
        // paintContent refolds on every paint.
        m_watch = std::make_unique<QObject>();
        QObject::connect(&panel->host(), &TimelineHost::documentChanged, m_watch.get(), [this] { ++m_revision; });
    }
}

SceneSummaryRow::~SceneSummaryRow() = default;

void SceneSummaryRow::layOut(double W, const TimeAxis& axis)
{
    // The time's fraction across the visible window, 0 when the axis does not map; multiplied by W
    // it gives x.
    auto f = [&](double t) { return axis.maps() ? (t - axis.windowStart) / axis.visibleDuration : 0.0; };
    m_bars.clear();
    m_ticks.clear();
    const bool exactSpans = m_folded.spans.size() <= kExactItems;
    for (const auto& [span, count] : m_folded.spans) {
        const auto [s, e] = span;
        double x = std::clamp(f(s) * W, 0.0, W);
        // Widths are at least 1 point, so short spans stay visible, and at most 2e6. Example: a
        // window of 0 to 10 s, W 500, span 2 to 2.01 gives x 100 and w 0.5, raised to 1.
        double w = std::min(std::max((f(e) - f(s)) * W, 1.0), 2e6);
        if (x > W)
            continue;
        if (!exactSpans) {
            x = quantized(x);
            w = quantized(w);
        }
        m_bars.push_back({x, w, count});
    }
    // Sorting by x and then w puts bars that land on the same place next to each other, so the
    // merge below can add their counts.
    std::sort(m_bars.begin(), m_bars.end(),
              [](const Bar& a, const Bar& b) { return std::tie(a.x, a.w) < std::tie(b.x, b.w); });
    std::vector<Bar> bars;
    bars.reserve(m_bars.size());
    for (const Bar& b : m_bars) {
        if (!bars.empty() && bars.back().x == b.x && bars.back().w == b.w)
            bars.back().count += b.count;
        else
            bars.push_back(b);
    }
    m_bars = std::move(bars);
    const bool exactTicks = m_folded.ticks.size() <= kExactItems;
    // Ticks are already sorted by time, and x does not decrease as t grows for a positive
    // visibleDuration, so equal x values are adjacent without another sort.
    for (const auto& [t, count] : m_folded.ticks) {
        // Subtracting 0.5 centres the 1-point tick on the time's x; ticks more than a point
        // outside the row are skipped.
        double x = f(t) * W - 0.5;
        if (x < -1 || x > W + 1)
            continue;
        if (!exactTicks)
            x = quantized(x);
        if (!m_ticks.empty() && m_ticks.back().x == x)
            m_ticks.back().count += count;
        else
            m_ticks.push_back({x, count});
    }
    // The layout key is remembered so paintContent can tell when the layout must be redone.
    m_laidOut = true;
    m_layoutWidth = W;
    m_layoutStart = axis.windowStart;
    m_layoutDuration = axis.visibleDuration;
    m_layoutMaps = axis.maps();
}

void SceneSummaryRow::paintContent(QPainter& p, const QSizeF& size, const TimeAxis& axis, const TimelineContext& ctx)
{
    if (!ctx.edit || ctx.edit->document().scenes.empty())
        return;
    const TweenScene& scene = ctx.edit->document().scenes[ctx.edit->document().clampedActiveIndex()];
    const double W = size.width(), h = kRowHeight;
    // Refolds when there is no document signal (no panel), when documentChanged has fired since
    // the last fold, or when a different editor is shown. A refold always forces a new layout.
    if (!m_watch || m_foldedRevision != m_revision || m_foldedEdit != ctx.edit) {
        m_folded = fold(scene);
        ++m_folds;
        m_foldedRevision = m_revision;
        m_foldedEdit = ctx.edit;
        m_laidOut = false;
    }
    if (!m_laidOut || m_layoutWidth != W || m_layoutStart != axis.windowStart ||
        m_layoutDuration != axis.visibleDuration || m_layoutMaps != axis.maps())
        layOut(W, axis);
    // Drawing is limited to the row plus 8 points above and below it.
    p.setClipRect(QRectF(0, -8, W, h + 16), Qt::IntersectClip);
    const QPalette pal = timelinePalette();
    QColor bg = pal.color(QPalette::PlaceholderText);
    bg.setAlphaF(0.06f);
    p.fillRect(QRectF(0, 0, W, h), bg);
    auto f = [&](double t) { return axis.maps() ? (t - axis.windowStart) / axis.visibleDuration : 0.0; };
    QColor acc = pal.color(QPalette::Highlight);
    acc.setAlphaF(0.45f);
    p.setRenderHint(QPainter::Antialiasing);
    // The copy budget comes from the number of distinct bars, and separately from the number of
    // distinct ticks below.
    const std::uint32_t barCopies = copiesFor(m_bars.size());
    for (const Bar& b : m_bars) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(b.x, 3, b.w, h - 6), 1.5, 1.5);
        drawStack(b.count, barCopies, acc, [&](const QColor& c) { p.fillPath(bar, c); });
    }
    QColor tick = pal.color(QPalette::WindowText);
    tick.setAlphaF(0.55f);
    const std::uint32_t tickCopies = copiesFor(m_ticks.size());
    for (const Tick& t : m_ticks)
        drawStack(t.count, tickCopies, tick, [&](const QColor& c) { p.fillRect(QRectF(t.x, 1, 1, h - 2), c); });
    // The 2-point playhead line is shifted 1 point left to centre it, and is drawn only when
    // paintableX gives a value.
    if (auto x = paintableX(f(ctx.edit->playhead()) * W - 1))
        p.fillRect(QRectF(*x, h / 2 - 19, 2, h + 24), pal.color(QPalette::Highlight));
}

} // namespace knt
