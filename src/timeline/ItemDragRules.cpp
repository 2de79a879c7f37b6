/*
 * Holds the widget-free rules behind timeline clicks and drags. applyTimelineTap() computes a new
 * selection from the clicked members; dragModeAt() splits a bar into edge zones via
 * edgeZoneWidth(). A cross-track drag records the other selected items once with
 * captureCrossTrackSnapshot(), then applyCrossTrackDrag() places them from those recorded times on
 * each move.
 */
#include "timeline/ItemDragRules.h"

#include "commands/timeline/TimelineIndex.h"
#include "model/LayerLookup.h"

#include <algorithm>
#include <cmath>

namespace knt {

// ---- click rule ----

OrderedSet<TimelineItemRef> applyTimelineTap(const std::vector<TimelineItemRef>& members,
                                             const OrderedSet<TimelineItemRef>& selection,
                                             Qt::KeyboardModifiers modifiers)
{
    OrderedSet<TimelineItemRef> out = selection;
    const OrderedSet<TimelineItemRef> s(members.begin(), members.end());
    // Shift is tested first, so Shift with Ctrl adds. Duplicate members collapse into the set.
    if (modifiers & Qt::ShiftModifier) {
        for (const auto& m : s)
            out.insert(m);
    } else if (modifiers & Qt::ControlModifier) {
        // Empty members count as all selected and change nothing.
        const bool all =
            std::all_of(s.begin(), s.end(), [&](const TimelineItemRef& m) { return selection.contains(m); });
        for (const auto& m : s) {
            if (all)
                out.erase(m);
            else
                out.insert(m);
        }
    } else {
        // With no modifier, empty members always give an empty selection.
        out = (selection == s) ? OrderedSet<TimelineItemRef>{} : s;
    }
    return out;
}

// ---- bar drags ----

double edgeZoneWidth(double barWidth, double edgeHandleWidth)
{
    // A third of the bar at most, so the two zones never meet: a bar 12 wide with handles 6 wide
    // gets zones of 4, a bar 60 wide gets zones of 8.
    return std::min(barWidth / 3.0, edgeHandleWidth + 2);
}

SpanDragMode dragModeAt(double x, double barWidth, double edgeHandleWidth)
{
    const double e = edgeZoneWidth(barWidth, edgeHandleWidth);
    if (x <= e)
        return SpanDragMode::resizeLeft;
    if (x >= barWidth - e)
        return SpanDragMode::resizeRight;
    return SpanDragMode::move;
}

double minimumSpanLength(std::int64_t fps)
{
    // At 30 fps one frame is 0.033 s, so the floor of 0.05 applies; at 10 fps it is 0.1; an fps of
    // 0 or less counts as 1, giving 1 s.
    return std::max(1.0 / static_cast<double>(std::max<std::int64_t>(fps, 1)), 0.05);
}

// ---- cross-track drags ----

static void captureWalk(const std::vector<Layer>& layers, const OrderedSet<TimelineItemRef>& sel,
                        const std::unordered_set<TimelineItemRef>& selSet,
                        const std::unordered_set<TimelineItemRef>& ex, CrossTrackDragSnapshot& out)
{
    // Selection and exclusions are looked up by hash; a video clip is recorded only for a video
    // layer, and children are walked after their parent's items.
    auto wanted = [&](const TimelineItemRef& r) { return selSet.count(r) && !ex.count(r); };
    for (const Layer& l : layers) {
        for (const TimeSpan& s : l.spans)
            if (wanted(TimelineItemRef::span(l.id, s.id)))
                out.spans.push_back({l.id, s.id, s.start, s.end});
        for (const Keyframe& k : l.keyframes)
            if (wanted(TimelineItemRef::keyframe(l.id, k.id)))
                out.keyframes.push_back({l.id, k.id, k.time});
        for (const Pulse& p : l.pulses)
            if (wanted(TimelineItemRef::pulse(l.id, p.id)))
                out.pulses.push_back({l.id, p.id, p.time});
        if (l.kind == LayerKind::video && wanted(TimelineItemRef::videoClip(l.id)))
            out.videoClips.push_back({l.id, l.videoClip.sceneStart, l.videoClip.sceneEnd});
        captureWalk(l.children, sel, selSet, ex, out);
    }
}

CrossTrackDragSnapshot captureCrossTrackSnapshot(const OrderedSet<TimelineItemRef>& selection,
                                                 const OrderedSet<TimelineItemRef>& excluding, const TweenScene& scene)
{
    CrossTrackDragSnapshot out;
    if (selection.empty())
        return out;
    const std::unordered_set<TimelineItemRef> selSet(selection.begin(), selection.end());
    const std::unordered_set<TimelineItemRef> ex(excluding.begin(), excluding.end());
    captureWalk(scene.layers, selection, selSet, ex, out);
    return out;
}

void applyCrossTrackDrag(const CrossTrackDragSnapshot& snap, double dt, double D, TweenScene& scene)
{
    // A non-finite offset or an empty snapshot leaves the scene unchanged.
    if (snap.empty() || !std::isfinite(dt))
        return;
    TimelineIndex index(scene.layers);
    // Each item is set from its recorded time, so dt is the total offset since capture and
    // repeated calls do not add up; items whose layer or id is gone are skipped.
    for (const auto& e : snap.spans)
        if (Layer* l = index.layer(e.layerID))
            if (TimeSpan* s = firstWithId(l->spans, e.spanID)) {
                // Spans keep their length, and only their start is held at 0 or later.
                s->start = std::max(0.0, e.start + dt);
                s->end = s->start + (e.end - e.start);
            }
    for (const auto& e : snap.keyframes)
        if (Layer* l = index.layer(e.layerID))
            if (Keyframe* k = firstWithId(l->keyframes, e.itemID))
                k->time = std::max(0.0, std::min(e.time + dt, D));
    for (const auto& e : snap.pulses)
        if (Layer* l = index.layer(e.layerID))
            if (Pulse* p = firstWithId(l->pulses, e.itemID))
                p->time = std::max(0.0, std::min(e.time + dt, D));
    for (const auto& e : snap.videoClips)
        if (Layer* l = index.layer(e.layerID)) {
            const double len = e.sceneEnd - e.sceneStart;
            // A clip from 2 to 5 s (length 3), moved by 6 s in a 10 s scene, starts at 7 and ends
            // at 10; a clip longer than the scene starts at 0.
            const double s = std::max(0.0, std::min(e.sceneStart + dt, D - len));
            l->videoClip.sceneStart = s;
            l->videoClip.sceneEnd = s + len;
        }
}

} // namespace knt
