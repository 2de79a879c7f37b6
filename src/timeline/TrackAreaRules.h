#pragma once

// Pure rules of the track area: which layers get a section and which rows each shows, selecting
// everything at the playhead, the marquee's hit tests and its auto-scroll near the axis ends.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/TimedItems.h"
#include "model/Uuid.h"
#include "timeline/TimeAxis.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

namespace knt {

// Which item kinds exist anywhere below a group (its children, at any depth).
struct GroupChildAggregateStats {
    bool hasSpans = false;
    bool hasPulses = false;
    bool hasKeyframes = false;
    friend bool operator==(const GroupChildAggregateStats&, const GroupChildAggregateStats&) = default;
};
GroupChildAggregateStats groupChildAggregateStats(const std::vector<Layer>& children);

// Layers with their own section: selected or pinned ids, front to back (last array element
// first), each followed by its own listed descendants. No group expansion.
std::vector<const Layer*> collectSelectedLayers(const std::vector<Layer>& layers,
                                                const std::set<Uuid>& selectedOrPinned);
// The same for the selection and the pins as they are held (no set of their union is built).
std::vector<const Layer*> collectSelectedLayers(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                                                const OrderedSet<Uuid>& pinned);
// Where each collected layer sits: its child indices from the top, layer i's ending at ends[i].
struct LayerPaths {
    std::vector<std::uint32_t> indices;
    std::vector<std::uint32_t> ends;
    std::span<const std::uint32_t> path(std::size_t i) const
    {
        const std::uint32_t from = i == 0 ? 0 : ends[i - 1];
        return {indices.data() + from, ends[i] - from};
    }
};
// What a walk found for every layer it met, in the order it met them: a walk for the same selection
// and pins over a tree of the same layers in the same places (an edit inside layers) answers from
// it without looking each id up in the selection, reading the two lists front to back.
struct ShownMemo {
    std::vector<Uuid> ids;
    std::vector<std::uint8_t> shown;
    bool valid = false;
    // The selection or the pins changed: the next walk looks every id up.
    void forget() { valid = false; }
};
// The same written over `out` (its storage reused); with `paths`, each layer's place too; with
// `memo`, answered from and written to it.
void collectSelectedLayers(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                           const OrderedSet<Uuid>& pinned, std::vector<const Layer*>& out, LayerPaths* paths = nullptr,
                           ShownMemo* memo = nullptr);

// The rows of one layer's section, top to bottom.
enum class SectionRow { video, spans, pulses, keyframes, aggregateSpans, aggregatePulses, aggregateKeyframes };
std::vector<SectionRow> sectionRows(const Layer& layer, std::size_t shownLayerCount);
// The same rows appended to `out`.
void appendSectionRows(const Layer& layer, std::size_t shownLayerCount, std::vector<SectionRow>& out);
// The scene summary row closes the region when exactly one layer is shown and not zoomed in.
bool showsSceneSummary(std::size_t shownLayerCount, bool zoomedIn);

// Everything at the playhead: keyframes and pulses within half a frame (and inside the window),
// spans and video clips containing it (and meeting the window); locked layers' own items skipped;
// `filter` (selected and pinned with groups expanded) limits the layers when present.
OrderedSet<TimelineItemRef> selectAllAtPlayhead(const std::vector<Layer>& layers, double playhead, std::int64_t fps,
                                                double windowStart, double windowEnd,
                                                const std::optional<std::set<Uuid>>& filter);

// ---- marquee ----

// One per-layer row's vertical extent in the section's coordinates.
struct PerLayerTrackBand {
    enum class Kind { spans, video, pulses, keyframes };
    Uuid layerID;
    Kind kind = Kind::spans;
    double yMin = 0;
    double yMax = 0;
    friend bool operator==(const PerLayerTrackBand&, const PerLayerTrackBand&) = default;
};

struct MarqueeRect {
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    static MarqueeRect from(double x0, double y0, double x1, double y1);
};

// Items under the rectangle. `axis` maps time to the section's x (its left = the rows' content
// start). All-layers: rows are tested only where the rectangle meets their band (`aggregateBands`:
// spans, video, keyframes, pulses, in the section's coordinates) and only for the kinds that
// section shows rows for; the whole layer tree is searched.
struct AggregateBands {
    double spansTop = 0, videoTop = 22, keyframesTop = 44, pulsesTop = 66, height = 18;
};
std::vector<TimelineItemRef> aggregateMarqueeHits(const std::vector<Layer>& layers, const MarqueeRect& rect,
                                                  const TimeAxis& axis, const AggregateBands& bands);
// Per-layer: only the listed layers; a kind is tested where a band of it meets the rectangle. A
// kind that reported no band is tested only when the layer's section shows no such row either
// (so a hotspot's pulses, which have no row, are never taken).
std::vector<TimelineItemRef> perLayerMarqueeHits(const std::vector<const Layer*>& layers, const MarqueeRect& rect,
                                                 const TimeAxis& axis, const std::vector<PerLayerTrackBand>& bands);

// Auto-scroll speed (seconds of scene time per second, signed) for the pointer at `cursorX`, with
// the axis from `axisLeft` over `axisWidth` and the zoomed window `visibleDuration` long: 36-point
// zones at both ends, full speed = the visible duration per 1.5 s. 0 when not zoomed.
double marqueeAutoScrollSpeed(bool zoomed, double visibleDuration, double cursorX, double axisLeft, double axisWidth);

} // namespace knt
