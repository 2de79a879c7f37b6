#include "render/lines/LineBody.h"

#include "render/lines/LineGeometry.h"

#include <algorithm>
#include <cmath>

namespace knt::lines {

namespace {

double finiteOr(double v, double fallback)
{
    return std::isfinite(v) ? v : fallback;
}

Point towards(Point from, Point to, double k)
{
    return {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k};
}

void planFreeform(const Layer& layer, double vs, double lineWidthView, LineBodyPlan& plan)
{
    const std::vector<Point>& pts = layer.linePoints;
    if (pts.size() < 2)
        return;
    for (const Point& p : pts)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;

    // Heads are sized from the line's width in view units, so they never shrink below 6 of them
    // however far the canvas zooms out.
    plan.arrowSize = std::max(lineWidthView * 3.5, 6.0) / vs;
    plan.arrowOutlineWidth = std::max(lineWidthView * 0.6, 1.0) / vs;
    double inset = plan.arrowOutlineWidth / 2;

    std::vector<Point> body = trimEndsForArrows(pts, layer.lineArrowStart, layer.lineArrowEnd, plan.arrowSize, inset);
    PlainPath path = buildPath(body, layer.lineCurved);

    double p = std::clamp(finiteOr(layer.lineDrawProgress, 1.0), 0.0001, 1.0);
    plan.from = layer.lineDrawReversed ? 1.0 - p : 0.0;
    plan.to = layer.lineDrawReversed ? 1.0 : p;
    plan.stroke = trimmedPath(path, plan.from, plan.to);

    // Heads take the untrimmed points, so their tips sit at the polyline's true ends.
    if (layer.lineArrowStart && p > 0.001)
        plan.startHead = arrowheadPath(pts[0], pts[1], plan.arrowSize, inset);
    if (layer.lineArrowEnd && p > 0.999)
        plan.endHead = arrowheadPath(pts[pts.size() - 1], pts[pts.size() - 2], plan.arrowSize, inset);
}

void planPreset(const Layer& layer, double vs, double lineWidthView, double strokeWidth, LineBodyPlan& plan)
{
    const double w = layer.size.width, h = layer.size.height;
    const Rect box{0, 0, w, h};
    const LineShape shape = layer.lineShape;
    if (shape == LineShape::wave &&
        (!std::isfinite(layer.lineWaveFrequency) || !std::isfinite(layer.lineWaveAmplitude)))
        return; // a wave without a defined shape draws nothing

    LinePresetParams params;
    params.arcBend = finiteOr(layer.lineArcBend, 0.0);
    params.arcReversed = layer.lineArcReversed;
    params.waveFrequency = layer.lineWaveFrequency;
    params.waveAmplitude = layer.lineWaveAmplitude;
    params.waveReversed = layer.lineArcReversed; // one reversing switch serves arcs and waves
    params.sceneWidth = w;
    PlainPath outline = linePresetPath(shape, box, params);
    if (outline.empty())
        return;

    // Preset heads are sized in scene units, so they scale with the canvas.
    plan.arrowSize = std::max(strokeWidth * 3.5, 6.0);
    plan.arrowOutlineWidth = std::max(lineWidthView * 0.6, 1.0) / vs;
    const double inset = plan.arrowOutlineWidth / 2;
    const double p = std::clamp(finiteOr(layer.lineDrawProgress, 1.0), 0.0, 1.0);

    std::vector<Point> samples;
    ArcGeometry arc;
    double f = 0;
    if (shape == LineShape::arc) {
        arc = arcGeometry(box, params.arcBend, params.arcReversed, params.sceneWidth);
        samples = arcSamples(arc, 49);
        double len = approximateArcLength(box, params.arcBend);
        f = len > 0.001 ? std::min(plan.arrowSize / len, 0.45) : 0.0;
    } else if (shape == LineShape::wave) {
        samples = waveSamples(box, params.waveFrequency, params.waveAmplitude, params.waveReversed);
        double len = std::max(polylineLength(samples), 0.001);
        f = std::min(plan.arrowSize / len, 0.45);
    }
    const bool open = shape == LineShape::arc || shape == LineShape::wave;
    const double startTrim = open && layer.lineArrowStart ? f : 0.0;
    const double endTrim = open && layer.lineArrowEnd ? f : 0.0;
    plan.arrowFraction = open ? f : 0.0;

    const double avail = std::max(1.0 - startTrim - endTrim, 0.0001);
    if (layer.lineDrawReversed) {
        plan.to = 1.0 - endTrim;
        plan.from = plan.to - p * avail;
    } else {
        plan.from = startTrim;
        plan.to = startTrim + p * avail;
    }
    plan.stroke = trimmedPath(outline, plan.from, plan.to);

    if (!open || !(p > 0.001) || samples.size() < 2)
        return;
    if (layer.lineArrowStart) {
        if (shape == LineShape::arc) {
            plan.startHead = arrowheadPath(arc.start, towards(arc.start, arc.control, 0.001), plan.arrowSize, inset);
        } else if (auto toward = polylineSample(samples, std::max(startTrim, 0.001))) {
            plan.startHead = arrowheadPath(samples.front(), toward->point, plan.arrowSize, inset);
        }
    }
    if (layer.lineArrowEnd) {
        double tipF = std::min(plan.to + endTrim, 1.0);
        auto tip = polylineSample(samples, tipF);
        auto back = polylineSample(samples, std::max(std::min(plan.to, tipF - 0.0001), 0.0));
        if (tip && back)
            plan.endHead = arrowheadPath(tip->point, back->point, plan.arrowSize, inset);
    }
}

} // namespace

LineBodyPlan planLineBody(const Layer& layer, double viewScale)
{
    LineBodyPlan plan;
    plan.color = layer.stroke;
    const double vs = (std::isfinite(viewScale) && viewScale > 0) ? viewScale : 1.0;
    if (!std::isfinite(layer.size.width) || !std::isfinite(layer.size.height))
        return plan;
    const double strokeWidth = finiteOr(layer.strokeWidth, 0.0);
    const double lineWidthView = std::max(vs * strokeWidth, 0.5);
    plan.lineWidth = lineWidthView / vs;

    if (layer.lineShape == LineShape::freeform)
        planFreeform(layer, vs, lineWidthView, plan);
    else
        planPreset(layer, vs, lineWidthView, strokeWidth, plan);
    return plan;
}

Rect lineBodyBounds(const LineBodyPlan& plan)
{
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    auto add = [&](Point p, double grow) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        if (!any) {
            minX = p.x - grow, minY = p.y - grow, maxX = p.x + grow, maxY = p.y + grow;
            any = true;
            return;
        }
        minX = std::min(minX, p.x - grow);
        minY = std::min(minY, p.y - grow);
        maxX = std::max(maxX, p.x + grow);
        maxY = std::max(maxY, p.y + grow);
    };
    auto addPath = [&](const PlainPath& path, double grow) {
        for (const PathSegment& s : path.segments) {
            if (s.kind == PathSegment::Kind::close)
                continue;
            add(s.to, grow);
            if (s.kind == PathSegment::Kind::cubic) {
                add(s.c1, grow);
                add(s.c2, grow);
            }
        }
    };
    addPath(plan.stroke, plan.lineWidth / 2);
    for (const auto* head : {&plan.startHead, &plan.endHead})
        if (*head)
            addPath(**head, plan.arrowOutlineWidth / 2);
    if (!any)
        return {};
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace knt::lines
