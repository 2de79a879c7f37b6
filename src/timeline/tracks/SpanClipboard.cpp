/*
 * Holds the process-wide span snapshot and the two span menu edits that use the document's scene.
 * copyFrom reads the scene, finds the first span with the id in the layer and stores its snapshot.
 * pasteOnto hands that snapshot to pasteSpanSnapshot, which picks the targets from the selection,
 * checks that at least one still exists and then rewrites all of them in one mutateScene step.
 * orderSelectedLayersByStartTime reorders a local copy of the layers and writes it back only when
 * the order changed.
 */
#include "timeline/tracks/SpanClipboard.h"

#include "commands/EditContext.h"
#include "commands/timeline/TimelineIndex.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "timeline/tracks/TrackRules.h"

#include <map>

#include <algorithm>

namespace knt {

SpanSnapshot SpanSnapshot::of(const TimeSpan& span)
{
    // The length is clamped at zero, so a span whose end lies before its start copies as length 0;
    // for example, start 3 and end 2 give 0.
    return {std::max(0.0, span.end - span.start), span.effects, span.zoomStart, span.zoomEnd};
}

SpanClipboard& SpanClipboard::shared()
{
    // A function-local static gives one instance for the process, built on the first call.
    static SpanClipboard clipboard;
    return clipboard;
}

bool SpanClipboard::copyFrom(const EditContext& edit, const Uuid& layerID, const Uuid& spanID)
{
    const TweenScene scene = edit.document().scene();
    const Layer* l = findLayerPtr(scene.layers, layerID);
    // A missing layer or span returns false and leaves any earlier snapshot in place.
    const TimeSpan* s = l ? firstWithId(l->spans, spanID) : nullptr;
    if (!s)
        return false;
    m_snapshot = SpanSnapshot::of(*s);
    return true;
}

bool SpanClipboard::pasteOnto(EditContext& edit, const Uuid& layerID, const Uuid& spanID)
{
    // With no snapshot nothing is pasted and the result is false.
    return m_snapshot && pasteSpanSnapshot(edit, *m_snapshot, layerID, spanID);
}

bool pasteSpanSnapshot(EditContext& edit, const SpanSnapshot& snap, const Uuid& layerID, const Uuid& spanID)
{
    const TimelineItemRef ref = TimelineItemRef::span(layerID, spanID);
    const OrderedSet<TimelineItemRef>& sel = edit.timelineSelection();
    std::vector<TimelineItemRef> targets;
    // The paste fans out only when the clicked span is in a selection of two or more items, and
    // only span refs are kept. A clicked span outside the selection is pasted alone.
    if (sel.contains(ref) && sel.size() >= 2) {
        for (const TimelineItemRef& r : sel)
            if (r.kind == TimelineItemRef::Kind::span)
                targets.push_back(r);
    } else {
        targets.push_back(ref);
    }
    const TweenScene scene = edit.document().scene();
    // This only checks existence: one surviving target is enough to run the step, and missing ones
    // are skipped inside it.
    const bool any = std::any_of(targets.begin(), targets.end(), [&](const TimelineItemRef& r) {
        const Layer* l = findLayerPtr(scene.layers, r.layerID);
        return l && firstWithId(l->spans, r.itemID);
    });
    if (!any)
        return false;
    edit.mutateScene(targets.size() < 2 ? "Paste Span" : "Paste Spans", [&](TweenScene& s) {
        const double d = s.duration;
        for (const TimelineItemRef& r : targets)
            mutateLayer(s.layers, r.layerID, [&](Layer& l) {
                TimeSpan* span = firstWithId(l.spans, r.itemID);
                if (!span)
                    return;
                // The start is pulled into [0, duration] and the end is cut at the duration. With
                // duration 10 and length 5, start 4 gives 4–9 and start 12 gives 10–10, a
                // zero-length span.
                const double start = std::max(0.0, std::min(span->start, d));
                span->start = start;
                span->end = std::max(start, std::min(start + snap.length, d));
                span->effects = snap.effects;
                span->zoomStart = snap.zoomStart;
                span->zoomEnd = snap.zoomEnd;
                // The layer's effects are normalized after each target's effects are replaced.
                normalizeSpanEffects(l);
            });
    });
    return true;
}

bool orderSelectedLayersByStartTime(EditContext& edit)
{
    const OrderedSet<TimelineItemRef>& sel = edit.timelineSelection();
    if (sel.size() < 2)
        return false;
    TweenScene scene = edit.document().scene();
    // The map has one entry per layer, so fewer than two entries leaves nothing to order.
    const std::map<Uuid, double> earliest = earliestSelectedStarts(sel, scene);
    if (earliest.size() < 2)
        return false;
    // False here means the order did not change, so no undo step is recorded.
    if (!orderLayersByStartTime(scene.layers, earliest))
        return false;
    // The reordered local layers replace the scene's layers as a whole inside the step.
    edit.mutateScene("Order Layers by Start Time", [&](TweenScene& s) { s.layers = scene.layers; });
    return true;
}

} // namespace knt
