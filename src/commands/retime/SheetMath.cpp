/*
 * Pure arithmetic behind the retime, Move and Dilate sheets: number text, mini-timeline geometry,
 * clamps, readouts and preview rows, with no widget state. Callers pass the scene duration and the
 * selection bounds (SelectionMoveTargets) on each call; nothing is cached between calls. The
 * preview functions copy the rows they receive and change only each copy's id and start, so a
 * row's duration is never rescaled.
 */
#include "commands/retime/SheetMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace knt {

// Three decimals, for example 1.23456 becomes "1.235".
std::string formatRetimeValue(double seconds)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

// Tick x is W·s/D for each whole second s. For example, a 3.5 s scene on a 350-wide strip gives
// 100, 200 and 300.
std::vector<double> miniTimelineTicks(double sceneDuration, double width)
{
    std::vector<double> out;
    // Scenes shorter than one second, or with a non-finite duration, get no ticks.
    if (!std::isfinite(sceneDuration) || sceneDuration < 1)
        return out;
    const double W = std::max(width, 1.0);
    const double D = std::max(sceneDuration, 0.001);
    // Caps the loop at one million ticks for huge durations.
    const long long last = static_cast<long long>(std::min(sceneDuration, 1e6));
    for (long long s = 1; s <= last; ++s)
        out.push_back(W * static_cast<double>(s) / D);
    return out;
}

// Group rows are flattened first, so each leaf gets its own marker.
std::vector<MiniItemGeometry> miniTimelineItems(const std::vector<RetimeRow>& rows, double sceneDuration, double width)
{
    const double W = std::max(width, 1.0);
    // A non-finite duration falls back to 0.001 so the division below stays defined.
    const double D = std::isfinite(sceneDuration) ? std::max(sceneDuration, 0.001) : 0.001;
    std::vector<MiniItemGeometry> out;
    for (const RetimeRow& r : flattenRetimeLeaves(rows)) {
        MiniItemGeometry g;
        g.kind = r.kind;
        // For example, W 300, D 10 and start 2 give x 60.
        const double x = W * r.start / D;
        const double x0 = std::isfinite(x) ? std::max(x, 0.0) : 0.0;
        // Anything longer than 0.0001 s is a bar; shorter or absent durations are drawn as a dot
        // on a stem.
        if (r.duration && *r.duration > 0.0001) {
            g.bar = true;
            // With W 300 and D 10, a duration of 1 s gives a bar 30 wide; very short bars keep a
            // 2-unit minimum width.
            g.bar_ = {x0, 12, std::max(W * *r.duration / D, 2.0), 12};
        } else {
            // The dot and the stem are both centred on x0: the dot is 6 wide starting 3 left of
            // it.
            g.dot = {x0 - 3, 15, 6, 6};
            g.stem = {x0, 10, 1, 16};
        }
        out.push_back(g);
    }
    return out;
}

double clampMoveValue(MoveMode mode, double value, const SelectionMoveTargets& targets, double sceneDuration)
{
    if (mode == MoveMode::absolute)
        return std::max(std::min(value, sceneDuration), 0.0);
    // For example, minStart 2, maxEnd 8 and duration 10 allow −2 … +2, so no selected item leaves
    // the scene.
    const double upper = std::isfinite(targets.maxEnd) ? sceneDuration - targets.maxEnd : sceneDuration;
    const double lower = std::isfinite(targets.minStart) ? -targets.minStart : -sceneDuration;
    return std::max(std::min(value, upper), lower);
}

std::string moveFramesReadout(MoveMode mode, double value, int fps)
{
    // For example, 0.5 s at 24 fps is 12 frames.
    const double f = std::round(value * fps);
    // The clamp keeps the cast to long long in range, and NaN or infinity reads as frame 0.
    const long long frames = std::isfinite(f) ? static_cast<long long>(std::clamp(f, -1e15, 1e15)) : 0;
    if (mode == MoveMode::absolute)
        return "s \u00B7 frame " + std::to_string(frames);
    // Zero shows as "+0f".
    return std::string("s \u00B7 ") + (frames >= 0 ? "+" : "") + std::to_string(frames) + "f";
}

std::vector<RetimeRow> moveShiftedRows(const std::vector<RetimeRow>& rows, MoveMode mode, double deltaSeconds,
                                       double absoluteSeconds, double sceneDuration)
{
    std::vector<RetimeRow> out;
    out.reserve(rows.size());
    for (const RetimeRow& r : rows) {
        RetimeRow c = r;
        // The suffix keeps preview ids apart from the ids of the rows they copy.
        c.id += "\u00B7after";
        // In absolute mode every row lands on the same start.
        const double t = mode == MoveMode::delta ? r.start + deltaSeconds : absoluteSeconds;
        c.start = std::max(std::min(t, sceneDuration), 0.0);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<RetimeRipple> allowedRipples(DilateAnchor anchor)
{
    switch (anchor) {
    case DilateAnchor::start:
        return {RetimeRipple::off, RetimeRipple::after};
    case DilateAnchor::center:
        return {RetimeRipple::off, RetimeRipple::after, RetimeRipple::before, RetimeRipple::both};
    case DilateAnchor::end:
        return {RetimeRipple::off, RetimeRipple::before};
    }
    // Reached only for a value outside the three enumerators.
    return {RetimeRipple::off};
}

std::string_view dilateAnchorLabel(DilateAnchor anchor)
{
    switch (anchor) {
    case DilateAnchor::start:
        return "From Start";
    case DilateAnchor::center:
        return "From Center";
    case DilateAnchor::end:
        return "From End";
    }
    return "";
}

double dilateAnchorTime(DilateAnchor anchor, const SelectionMoveTargets& targets)
{
    const double s = targets.minStart;
    const double e = targets.maxEnd;
    // Non-finite selection bounds put the anchor at 0.
    if (!std::isfinite(s) || !std::isfinite(e))
        return 0;
    switch (anchor) {
    case DilateAnchor::start:
        return s;
    case DilateAnchor::center:
        return (s + e) * 0.5;
    case DilateAnchor::end:
        return e;
    }
    return s;
}

// Scaling about anchor a moves s to a − m·before and e to a + m·after. The first limit keeps s ≥ 0
// and the second keeps e ≤ D. For example, s 2, e 5, D 10 and a start anchor give a 2, before 0
// (no limit) and after 3, so m = 8/3 ≈ 2.67.
double dilateMaxScale(DilateAnchor anchor, const SelectionMoveTargets& targets, double sceneDuration)
{
    const double s = targets.minStart;
    const double e = targets.maxEnd;
    const double D = sceneDuration;
    if (!std::isfinite(s) || !std::isfinite(e) || !(D > 0))
        return 20;
    const double a = dilateAnchorTime(anchor, targets);
    const double before = a - s;
    const double after = e - a;
    const double inf = std::numeric_limits<double>::infinity();
    // Sides shorter than 0.0001 s impose no limit.
    const double limit0 = before > 0.0001 ? a / before : inf;
    const double limitD = after > 0.0001 ? (D - a) / after : inf;
    double m = limitD < limit0 ? limitD : limit0;
    // NaN falls back to 20, and infinity from two unlimited sides is capped at 20.
    m = std::isnan(m) ? 20 : std::min(m, 20.0);
    return m < 0.05 ? 0.05 : m;
}

double clampDilateScale(double scale, double maxScale)
{
    return std::max(0.05, std::min(scale, maxScale));
}

double dilateGripScale(double startScale, double d, double maxScale)
{
    // The drag snaps to the nearest whole step. For example, d 0.12 gives 2 steps (+0.10), and d
    // −0.03 rounds to 1 step (−0.05).
    const double n = std::round(std::abs(d) / 0.05);
    const double v = d > 0 ? startScale + n * 0.05 : startScale - n * 0.05;
    return clampDilateScale(v, maxScale);
}

std::vector<RetimeRow> dilateShiftedRows(const std::vector<RetimeRow>& rows, double anchorTime, double scale,
                                         double sceneDuration)
{
    std::vector<RetimeRow> out;
    out.reserve(rows.size());
    for (const RetimeRow& r : rows) {
        RetimeRow c = r;
        c.id += "\u00B7after";
        // For example, anchor 2, scale 2 and start 5 give 8; the result is clamped to the scene.
        const double t = anchorTime + scale * (r.start - anchorTime);
        c.start = std::max(std::min(t, sceneDuration), 0.0);
        out.push_back(std::move(c));
    }
    return out;
}

std::string dilateCapCaption(double maxScale)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", maxScale);
    return std::string("\u00D7 \u00B7 cap ") + buf;
}

} // namespace knt
