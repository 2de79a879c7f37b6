#pragma once

// The drag and click rules every timeline row shares, the per-layer rows (tracks/) and the
// aggregate rows (tracks/aggregate/) alike: the timeline's click rule, the edge zones and modes of a
// bar drag, the shortest span, and the cross-track snapshot that carries the other selected items
// along a drag. No widgets; tested on small fixtures.

#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/Uuid.h"

#include <Qt>

#include <cstdint>
#include <vector>

namespace knt {

// ---- click rule ----

// The shared click rule: Shift adds; Ctrl (without Shift) removes the members when all are
// selected, else adds them; no modifier: a selection equal to the members empties, any other
// becomes the members.
OrderedSet<TimelineItemRef> applyTimelineTap(const std::vector<TimelineItemRef>& members,
                                             const OrderedSet<TimelineItemRef>& selection,
                                             Qt::KeyboardModifiers modifiers);

// ---- bar drags ----

enum class SpanDragMode { move, resizeLeft, resizeRight };
// Edge zone width of a bar: min(w / 3, edgeHandleWidth + 2).
double edgeZoneWidth(double barWidth, double edgeHandleWidth = 6);
// The mode a press at `x` from a bar's left edge starts (left zone tested first).
SpanDragMode dragModeAt(double x, double barWidth, double edgeHandleWidth = 6);
// Shortest span while resizing: max(1 / max(fps, 1), 0.05).
double minimumSpanLength(std::int64_t fps);

// ---- cross-track drags ----

struct CrossTrackDragSnapshot {
    struct SpanEntry {
        Uuid layerID, spanID;
        double start = 0, end = 0;
    };
    struct PointEntry {
        Uuid layerID, itemID;
        double time = 0;
    };
    struct ClipEntry {
        Uuid layerID;
        double sceneStart = 0, sceneEnd = 0;
    };
    std::vector<SpanEntry> spans;
    std::vector<PointEntry> keyframes;
    std::vector<PointEntry> pulses;
    std::vector<ClipEntry> videoClips;
    bool empty() const { return spans.empty() && keyframes.empty() && pulses.empty() && videoClips.empty(); }
};
// Records the selected items (tree order) not in `excluding`; wait tails never.
CrossTrackDragSnapshot captureCrossTrackSnapshot(const OrderedSet<TimelineItemRef>& selection,
                                                 const OrderedSet<TimelineItemRef>& excluding, const TweenScene& scene);
// Puts each recorded item at its recorded time + dt within its bounds (spans start ≥ 0; points in
// [0, D]; clips start ≥ 0 and end ≤ D while they fit).
void applyCrossTrackDrag(const CrossTrackDragSnapshot& snapshot, double dt, double duration, TweenScene& scene);

} // namespace knt
