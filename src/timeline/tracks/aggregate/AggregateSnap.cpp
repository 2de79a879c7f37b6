/*
 * Picks the snapped time for a drag on an aggregate row. A Chooser starts with the grid-rounded
 * time as its answer and a reach of 6 screen points turned into time. It then tries the playhead,
 * then the item times of the scene's layers. A candidate replaces the answer only when it is
 * nearer than everything tried so far.
 */
#include "timeline/tracks/aggregate/AggregateSnap.h"

#include <cmath>

namespace knt {

namespace {

struct Chooser {
    double t;
    double best;
    double reach;
    // The comparison is strict and reach shrinks to each winner's distance, so of two equally near
    // candidates the first one tried keeps the win.
    void consider(double c)
    {
        const double d = std::abs(c - t);
        if (d < reach) {
            best = c;
            reach = d;
        }
    }
};

void considerLayer(Chooser& ch, const Layer& layer, const AggregateSnapInputs& in, AggregateKind row,
                   const std::unordered_set<Uuid>& excluded, bool recurse)
{
    if (in.prefs.snapToKeyframes)
        for (const Keyframe& k : layer.keyframes)
            if (row != AggregateKind::keyframes || !excluded.count(k.id))
                ch.consider(k.time);
    if (in.prefs.snapToPulses)
        for (const Pulse& p : layer.pulses)
            if (row != AggregateKind::pulses || !excluded.count(p.id))
                ch.consider(p.time);
    if (in.prefs.snapToSpans)
        for (const TimeSpan& s : layer.spans)
            if (row != AggregateKind::spans || !excluded.count(s.id)) {
                ch.consider(s.start);
                ch.consider(s.end);
            }
    if (recurse)
        for (const Layer& child : layer.children)
            considerLayer(ch, child, in, row, excluded, true);
}

} // namespace

double snapAggTime(double t, const AggregateSnapInputs& in, AggregateKind row, const std::unordered_set<Uuid>& excluded)
{
    // Returning t unchanged also covers a NaN or infinite t, which would otherwise poison the
    // rounding below.
    if (in.off || !(in.duration > 0) || !(in.trackWidth > 0) || !std::isfinite(t))
        return t;
    const double step = interval(in.prefs.playheadSnap(), in.scene ? in.scene->fps : 1);
    // With a step of 0.5 and t = 1.3, round(2.6) = 3 gives 1.5. The grid stays the answer when no
    // candidate is in reach, however far it lies.
    const double grid = step > 0 ? step * std::round(t / step) : t;
    // With trackWidth 600 and visibleDuration 12 the reach is 6/600·12 = 0.12. A visibleDuration
    // of 0 gives reach 0, so only the grid can win.
    Chooser ch{t, grid, 6.0 / in.trackWidth * in.visibleDuration};
    ch.consider(in.playhead);
    if (in.scene) {
        // Only the keyframes row looks into children; the other rows see the top-level layers' own
        // items.
        const bool recurse = row == AggregateKind::keyframes;
        for (const Layer& layer : in.scene->layers)
            considerLayer(ch, layer, in, row, excluded, recurse);
    }
    return ch.best;
}

} // namespace knt
