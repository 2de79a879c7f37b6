/*
 * Pure helpers for the layer tracks, with no shared state: the span click selection rule, span bar
 * placement, picking a range for a new span, effect indicator durations, snapping a dragged time,
 * selection bounds, a video clip's tail start and reordering layers by their earliest selected
 * start. Every function except the layer reorder takes its inputs by value or const reference and
 * returns a fresh result. The reorder rearranges the given layer vector in place and recurses
 * through children.
 */
#include "timeline/tracks/TrackRules.h"

#include "commands/timeline/TimelineIndex.h"
#include "model/LayerLookup.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

namespace knt {

// ---- click rules ----

SpanClickResult applySpanClick(const TimelineItemRef& ref, const OrderedSet<TimelineItemRef>& selection,
                               std::optional<Uuid> selectedSpanID, Qt::KeyboardModifiers modifiers)
{
    // Works on a copy of the incoming selection. A span counts as selected when it is in the set
    // or is the single selectedSpanID.
    SpanClickResult r{selection, selectedSpanID};
    const bool isSelected = selection.contains(ref) || selectedSpanID == ref.itemID;
    if (modifiers & Qt::ShiftModifier) {
        r.selection.insert(ref);
        r.selectedSpanID = ref.itemID;
    } else if (modifiers & Qt::ControlModifier) {
        // Ctrl removes only a ref that is really in the set. A span selected only through
        // selectedSpanID is inserted instead of toggled off.
        if (isSelected && selection.contains(ref)) {
            r.selection.erase(ref);
            if (selectedSpanID == ref.itemID)
                r.selectedSpanID.reset();
        } else {
            r.selection.insert(ref);
            r.selectedSpanID = ref.itemID;
        }
    } else if (isSelected) {
        // A plain click on an already selected span deselects it and clears selectedSpanID, even
        // when that ID named another span.
        r.selection.erase(ref);
        r.selectedSpanID.reset();
    } else {
        // A plain click on an unselected span replaces the whole selection with just this span.
        r.selection = OrderedSet<TimelineItemRef>{ref};
        r.selectedSpanID = ref.itemID;
    }
    return r;
}

// ---- span bars ----

std::optional<SpanBarPlacement> placeSpanBar(const TimeSpan& span, double visStart, double visLen, double width)
{
    // Only the left edge is clamped, so f1 may pass 1. Example: span 2..6, visStart 4, visLen 10,
    // width 200 gives x 0, w 40, leftCut true, rightCut false.
    const double clampedStart = std::max(span.start, visStart);
    if (!(span.end > clampedStart))
        return std::nullopt;
    double f0 = 0, f1 = 1;
    // With no positive visible length the bar spans the full width.
    if (visLen > 0) {
        f0 = (clampedStart - visStart) / visLen;
        f1 = (span.end - visStart) / visLen;
    }
    SpanBarPlacement p;
    p.x = width * f0;
    // The 2-point floor keeps very short spans visible and clickable.
    p.w = std::max(width * (f1 - f0), 2.0);
    p.leftCut = span.start < visStart;
    p.rightCut = visStart + visLen < span.end;
    return p;
}

SpanRange clampAddedSpan(double start, double end, double duration)
{
    const double s = std::max(std::min(start, duration), 0.0);
    // The end stays at least 0.05 past the start, even beyond duration. Example: start 9.99, end
    // 12, duration 10 gives 9.99..10.04.
    const double e = std::max(std::min(end, duration), s + 0.05);
    return {s, e};
}

std::optional<SpanRange> spanToAddAtPlayhead(const std::vector<TimeSpan>& spans, double p, double d)
{
    std::vector<const TimeSpan*> sorted;
    for (const TimeSpan& s : spans)
        sorted.push_back(&s);
    // Stable sort keeps spans with equal starts in input order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TimeSpan* a, const TimeSpan* b) { return a->start < b->start; });
    const bool contained = std::any_of(sorted.begin(), sorted.end(), [&](const TimeSpan* s) { return s->contains(p); });
    // A free playhead starts the new span there and runs to the next span's start, or to the
    // duration when no span follows.
    if (!contained) {
        double end = d;
        for (const TimeSpan* s : sorted)
            if (s->start > p) {
                end = s->start;
                break;
            }
        end = std::max(end, p + 0.05);
        return clampAddedSpan(p, end, d);
    }
    // A playhead inside a span instead takes the first gap from 0. The cursor keeps the furthest
    // end seen, so overlaps merge. Example: spans 0-2, 1-4, 5-6 give 4..5.
    double cursor = 0;
    for (const TimeSpan* s : sorted) {
        if (cursor < s->start)
            return clampAddedSpan(cursor, s->start, d);
        cursor = std::max(cursor, s->end);
    }
    if (cursor < d)
        return clampAddedSpan(cursor, d, d);
    // No gap is left before the duration.
    return std::nullopt;
}

bool playheadInsideSpan(const std::vector<TimeSpan>& spans, double playhead)
{
    // The interval is half-open: a playhead exactly at a span's end is outside it.
    return std::any_of(spans.begin(), spans.end(),
                       [&](const TimeSpan& s) { return s.start <= playhead && playhead < s.end; });
}

static double roundMs(double v)
{
    // Rounding to milliseconds lets near-equal durations share one set entry.
    return std::round(v * 1000.0) / 1000.0;
}

EffectMarks effectIndicatorDurations(const TimeSpan& span, bool zoomLayer)
{
    // The duration is floored at 0.001, so an empty span still gives a positive length.
    const double spanDur = std::max(span.end - span.start, 0.001);
    std::set<double> intro, outro;
    for (const SpanEffect& e : span.effects)
        (isIntro(e.kind) ? intro : outro).insert(roundMs(e.duration));
    // Zoom marks are 0.5 s, or half the span when it is under 1 s (0.6 s gives 0.3). They are
    // dropped when that half is 0.001 or less.
    if (zoomLayer) {
        double z = 0.5;
        bool add = true;
        if (spanDur * 0.5 < 0.5) {
            z = spanDur * 0.5;
            add = z > 0.001;
        }
        if (add) {
            z = roundMs(z);
            if (span.zoomStart != ZoomTransition::none)
                intro.insert(z);
            if (span.zoomEnd != ZoomTransition::none)
                outro.insert(z);
        }
    }
    // The sets make each list ascending and free of duplicates.
    return {std::vector<double>(intro.begin(), intro.end()), std::vector<double>(outro.begin(), outro.end())};
}

// ---- snapping ----

static double gridTime(double time, const TrackSnapInputs& in)
{
    // Without a scene the step uses fps 1. A zero, negative or NaN step leaves the time unsnapped.
    const double step = interval(in.prefs.playheadSnap(), in.scene ? in.scene->fps : 1);
    if (!(step > 0))
        return time;
    return step * std::round(time / step); // std::round: halves away from zero
}

std::optional<double> snapTrackTime(double time, const TrackSnapInputs& in, std::optional<Uuid> excludeSpan,
                                    std::optional<Uuid> excludePulse)
{
    // Ctrl turns snapping off. Zero duration or zero width also gives no result.
    if (in.modifiers & Qt::ControlModifier)
        return std::nullopt;
    if (!(in.duration > 0) || !(in.trackWidth > 0))
        return std::nullopt;
    // The grid value is returned unless a candidate lies closer than 6 points in time. Example:
    // width 600 and 10 s visible give 0.1 s. Each hit narrows the distance, so the nearest
    // candidate wins.
    double best = gridTime(time, in);
    double bestDist = 6.0 / in.trackWidth * in.visibleDuration;
    auto consider = [&](double c) {
        const double d = std::abs(c - time);
        if (d < bestDist) {
            best = c;
            bestDist = d;
        }
    };
    consider(in.playhead);
    if (const Layer* l = in.scene ? findLayerPtr(in.scene->layers, in.layerID) : nullptr) {
        if (in.prefs.snapToKeyframes)
            for (const Keyframe& k : l->keyframes)
                consider(k.time);
        if (in.prefs.snapToPulses)
            for (const Pulse& p : l->pulses)
                if (!excludePulse || p.id != *excludePulse)
                    consider(p.time);
        if (in.prefs.snapToSpans)
            for (const TimeSpan& s : l->spans)
                if (!excludeSpan || s.id != *excludeSpan) {
                    consider(s.start);
                    consider(s.end);
                }
    }
    return best;
}

std::pair<double, bool> snapKeyframeTime(double time, const TrackSnapInputs& in, const Uuid& draggedID)
{
    // With Ctrl the time comes back unchanged and flagged as not snapped.
    if (in.modifiers & Qt::ControlModifier)
        return {time, false};
    double best = gridTime(time, in);
    bool snapped = false;
    // Here the reach is 12 points, and the width is floored at 1 to avoid dividing by zero. The
    // flag stays false when only the grid applied.
    double threshold = 12.0 * in.visibleDuration / std::max(in.trackWidth, 1.0);
    auto consider = [&](double c) {
        const double d = std::abs(c - time);
        if (d < threshold) {
            best = c;
            threshold = d;
            snapped = true;
        }
    };
    consider(0);
    consider(in.duration);
    consider(in.playhead);
    if (const Layer* l = in.scene ? findLayerPtr(in.scene->layers, in.layerID) : nullptr) {
        // Only the dragged keyframe is excluded. Pulses and span edges are always candidates.
        if (in.prefs.snapToKeyframes)
            for (const Keyframe& k : l->keyframes)
                if (k.id != draggedID)
                    consider(k.time);
        if (in.prefs.snapToPulses)
            for (const Pulse& p : l->pulses)
                consider(p.time);
        if (in.prefs.snapToSpans)
            for (const TimeSpan& s : l->spans) {
                consider(s.start);
                consider(s.end);
            }
    }
    return {best, snapped};
}

std::optional<std::pair<double, double>> localSpanSelectionBounds(const Layer* layer,
                                                                  const OrderedSet<TimelineItemRef>& selection,
                                                                  std::optional<Uuid> selectedSpanID)
{
    if (!layer)
        return std::nullopt;
    // The result is the union of every selected span on this layer: the smallest start and the
    // largest end.
    std::optional<std::pair<double, double>> b;
    for (const TimeSpan& s : layer->spans) {
        if (!(selection.contains(TimelineItemRef::span(layer->id, s.id)) || selectedSpanID == s.id))
            continue;
        if (!b)
            b = std::pair{s.start, s.end};
        else
            b = std::pair{std::min(b->first, s.start), std::max(b->second, s.end)};
    }
    return b;
}

std::optional<double> clipTailStart(const VideoClip& c, double videoDuration)
{
    // The footage runs for the shorter of what remains after sourceStart and the trimmed or scene
    // length. Example: video 8, sourceStart 3, scene 10..20 gives a tail from 15.
    const double avail = std::max(0.0, videoDuration - c.sourceStart);
    const double playLen = c.sourceTrimLength.value_or(std::max(0.0, c.sceneEnd - c.sceneStart));
    const double footageEnd = c.sceneStart + std::min(avail, std::max(0.0, playLen));
    // There is no tail when the clip's end behaviour is `end`, or when the footage reaches within
    // 0.0001 of sceneEnd.
    if (c.endBehavior == VideoEndBehavior::end || !(footageEnd + 0.0001 < c.sceneEnd))
        return std::nullopt;
    return footageEnd;
}

// ---- layer order ----

std::map<Uuid, double> earliestSelectedStarts(const OrderedSet<TimelineItemRef>& selection, const TweenScene& scene)
{
    std::map<Uuid, double> out;
    for (const TimelineItemRef& r : selection) {
        const Layer* l = findLayerPtr(scene.layers, r.layerID);
        if (!l)
            continue;
        std::optional<double> t;
        // Wait tails use their keyframe's time, and clips use sceneStart. Refs whose layer or item
        // is missing add nothing.
        switch (r.kind) {
        case TimelineItemRef::Kind::span:
            if (const TimeSpan* s = firstWithId(l->spans, r.itemID))
                t = s->start;
            break;
        case TimelineItemRef::Kind::pulse:
            if (const Pulse* p = firstWithId(l->pulses, r.itemID))
                t = p->time;
            break;
        case TimelineItemRef::Kind::keyframe:
        case TimelineItemRef::Kind::waitTail:
            if (const Keyframe* k = firstWithId(l->keyframes, r.itemID))
                t = k->time;
            break;
        case TimelineItemRef::Kind::videoClip:
            t = l->videoClip.sceneStart;
            break;
        }
        if (!t)
            continue;
        // Keeps the minimum per layer.
        auto [it, fresh] = out.emplace(r.layerID, *t);
        if (!fresh)
            it->second = std::min(it->second, *t);
    }
    return out;
}

bool orderLayersByStartTime(std::vector<Layer>& layers, const std::map<Uuid, double>& earliest)
{
    bool changed = false;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (earliest.count(layers[i].id))
            positions.push_back(i);
    if (positions.size() >= 2) {
        std::vector<std::size_t> sorted = positions;
        // Orders affected siblings latest-start first. Ties keep their order because the sort is
        // stable.
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::size_t a, std::size_t b) {
            return earliest.at(layers[a].id) > earliest.at(layers[b].id);
        });
        if (sorted != positions) {
            // Layers are moved out before any are written back, so no slot is overwritten before
            // it is read. Unaffected siblings stay in place.
            std::vector<Layer> picked;
            for (std::size_t i : sorted)
                picked.push_back(std::move(layers[i]));
            for (std::size_t k = 0; k < positions.size(); ++k)
                layers[positions[k]] = std::move(picked[k]);
            changed = true;
        }
    }
    for (Layer& l : layers)
        changed = orderLayersByStartTime(l.children, earliest) || changed;
    return changed;
}

} // namespace knt
