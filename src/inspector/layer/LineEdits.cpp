/*
 * Line-layer edits applied directly to Layer values. Setting the shape seeds freeform points and
 * refreshes a name that follows the shape. Point-count changes split the longest segment or drop
 * the point before the end. Reversing flips the points or the arc flag and swaps the arrowheads.
 * Arrow changes go through mutateLayer over a selection. The two slider helpers are pure
 * functions: limitLineValue cleans a value before it is stored, while lineSliderRange gives the
 * control's range, which for wave frequency stops at 12 though values up to 60 may be stored.
 */
#include "inspector/layer/LineEdits.h"

#include "inspector/shared/InspectorEdits.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "model/LayerQueries.h"

#include <algorithm>
#include <cmath>

namespace knt::inspector {

void applyLineShape(Layer& layer, LineShape shape)
{
    layer.lineShape = shape;
    // Only freeform needs seed points; other shapes keep whatever points they have. A 3×20 frame
    // is raised to 8×20, giving the points (0,10) and (8,10).
    if (shape == LineShape::freeform && layer.linePoints.size() < 2) {
        const double w = std::max(layer.size.width, 8.0);
        const double h = std::max(layer.size.height, 8.0);
        layer.linePoints = {Point{0, h / 2}, Point{w, h / 2}};
    }
    // Runs after the shape and any seed points are stored, so the derived name reads the new
    // state.
    if (layer.nameFollowsLineShape)
        layer.name = derivedLineLayerName(layer);
}

void setLinePointCount(Layer& layer, int count)
{
    auto& pts = layer.linePoints;
    // Fewer than 2 points leaves no segment to split, and a count under 2 would erase the first
    // point.
    if (layer.kind != LayerKind::line || pts.size() < 2 || count < 2)
        return;
    while (int(pts.size()) < count) {
        std::size_t best = 0;
        double bestLen = -1;
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
            const double dx = pts[i + 1].x - pts[i].x;
            const double dy = pts[i + 1].y - pts[i].y;
            // Squared length is enough for comparing. The strict > keeps the first of equal
            // segments.
            const double len = dx * dx + dy * dy;
            if (len > bestLen) {
                bestLen = len;
                best = i;
            }
        }
        // With points (0,0),(10,0),(10,4), the segment lengths are 100 and 16, so (5,0) goes in
        // after index 0.
        const Point mid{(pts[best].x + pts[best + 1].x) / 2, (pts[best].y + pts[best + 1].y) / 2};
        pts.insert(pts.begin() + std::ptrdiff_t(best) + 1, mid);
    }
    // Erasing end()−2 always removes an interior point, because count is at least 2, so both
    // endpoints stay put.
    while (int(pts.size()) > count)
        pts.erase(pts.end() - 2);
}

void reverseLine(Layer& layer, LineShape shape)
{
    if (shape == LineShape::freeform)
        std::reverse(layer.linePoints.begin(), layer.linePoints.end());
    else if (shape == LineShape::arc || shape == LineShape::wave)
        layer.lineArcReversed = !layer.lineArcReversed;
    // The swap happens for every shape, including those neither branch above handles.
    std::swap(layer.lineArrowStart, layer.lineArrowEnd);
}

void setLineArrowForSelection(std::vector<Layer>& layers, const OrderedSet<Uuid>& selected, const Uuid& primaryID,
                              std::optional<bool> arrowStart, std::optional<bool> arrowEnd)
{
    // A primary outside the selection means only the primary is edited, even if other lines are
    // selected.
    const std::vector<Uuid> targets = selected.contains(primaryID) ? std::vector<Uuid>(selected.begin(), selected.end())
                                                                   : std::vector<Uuid>{primaryID};
    for (const Uuid& id : targets)
        mutateLayer(layers, id, [&](Layer& l) {
            if (l.kind != LayerKind::line)
                return;
            if (arrowStart)
                l.lineArrowStart = *arrowStart;
            if (arrowEnd)
                l.lineArrowEnd = *arrowEnd;
            // Runs for every line target, even when both optionals are empty and no flag changed.
            normalizeLineBounds(l);
        });
}

double limitLineValue(LineSlider slider, double value)
{
    switch (slider) {
    case LineSlider::arcBend:
        // NaN would pass through std::clamp unchanged, so it is replaced first.
        return std::isnan(value) ? 0.0 : std::clamp(value, -10.0, 10.0);
    case LineSlider::waveFrequency:
        if (std::isnan(value))
            return 0.5;
        // The inner clamp keeps the doubling finite for huge inputs. For example, 2.3 → 4.6 →
        // rounds to 5 → 2.5; 0.2 → 0.4 → 0 → clamped up to 0.5; 100 → 60.
        return std::clamp(std::round(std::clamp(value, -1e9, 1e9) * 2) / 2, 0.5, 60.0);
    case LineSlider::waveAmplitude:
        return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 3.0);
    }
    // Reached only for a value outside the enum, which is returned unchanged.
    return value;
}

std::pair<double, double> lineSliderRange(LineSlider slider)
{
    switch (slider) {
    case LineSlider::arcBend:
        return {-10, 10};
    case LineSlider::waveFrequency:
        // Narrower than the stored limit of 60 in limitLineValue, so a stored 30 lies past the
        // slider's end.
        return {0.5, 12};
    case LineSlider::waveAmplitude:
        return {0, 3};
    }
    // Fallback for a value outside the enum.
    return {0, 1};
}

} // namespace knt::inspector
