#pragma once

// The items of the aggregate rows ("ALL LAYERS" and a group layer's section) and how they fold into
// groups: items at the same millisecond (spans and clips: the same start and end millisecond), on
// one layer or many, make one group, drawn as one marker or bar. Pure computation over the layer
// tree; nothing here changes the document. No widgets.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/Uuid.h"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace knt {

enum class AggregateKind { spans, video, keyframes, pulses };

// A time in whole milliseconds: round(t × 1000), halves away from zero. A time that is not finite
// or whose millisecond count does not fit a signed 64-bit integer has no tick.
std::optional<std::int64_t> aggregateTick(double seconds);

namespace aggregate {

// One contributing item, copied from the document when the row collects.
struct SpanRef {
    Uuid layerID;
    Uuid spanID;
    double start = 0;
    double end = 0;
};
struct ClipRef {
    Uuid layerID;
    VideoClip clip;
    double srcDuration = 0; // the linked movie's length; ≤ 0 when unknown
};
// A keyframe (itemID = the keyframe's id) or a pulse (the pulse's id).
struct PointRef {
    Uuid layerID;
    Uuid itemID;
    double time = 0;
};

// The sorted ids that name a group (and its popover).
std::vector<Uuid> sortedItemIDs(const std::vector<PointRef>& refs);
std::vector<Uuid> sortedItemIDs(const std::vector<SpanRef>& refs);
std::vector<Uuid> sortedItemIDs(const std::vector<ClipRef>& refs);

// The ids that name a group (and its popover), sorted ascending by their bytes: span ids; clip
// bars: layer ids; keyframe or pulse ids. Sorted when first asked for, then kept with the group: a
// fold of a large scene sorts nothing until a group's name is needed (a press, an open popover).
class StableID {
public:
    template <class Refs>
    const std::vector<Uuid>& of(const Refs& refs) const
    {
        if (!m_known) {
            m_ids = sortedItemIDs(refs);
            m_known = true;
        }
        return m_ids;
    }

private:
    mutable std::vector<Uuid> m_ids;
    mutable bool m_known = false;
};

// Items sharing a millisecond; `time` / `start` / `end` are the ticks ÷ 1000.
struct PointGroup {
    std::vector<PointRef> refs;
    std::int64_t tick = 0;
    double time = 0;
    const std::vector<Uuid>& stableID() const { return m_stableID.of(refs); }

private:
    StableID m_stableID;
};
template <class Ref>
struct RangeGroup {
    std::vector<Ref> refs;
    std::int64_t startTick = 0;
    std::int64_t endTick = 0;
    double start = 0;
    double end = 0;
    const std::vector<Uuid>& stableID() const { return m_stableID.of(refs); }

private:
    StableID m_stableID;
};
using SpanGroup = RangeGroup<SpanRef>;
using ClipGroup = RangeGroup<ClipRef>;

// ---- collecting ----
// Spans, keyframes and pulses: every layer of `roots` and below, depth-first, pre-order (a layer's
// own items in array order, then its children's), whatever the layer's kind or flags.
std::vector<SpanRef> collectSpans(const std::vector<Layer>& roots);
std::vector<PointRef> collectKeyframes(const std::vector<Layer>& roots);
std::vector<PointRef> collectPulses(const std::vector<Layer>& roots);
// Video clips: the top-level video layers only, in array order.
std::vector<ClipRef> collectClips(const std::vector<Layer>& topLevel);

// The layers a row shows: the group's children, read live, in a group's section (none when the
// group is gone or is no group), else the scene's top-level layers.
const std::vector<Layer>* aggregateRoots(const TweenScene& scene, const std::optional<Uuid>& groupID);

// ---- folding ----
// Ordered by time (ranges by start; ranges sharing a start keep the order of their first item).
// Items without a tick are left out.
std::vector<PointGroup> groupPoints(const std::vector<PointRef>& refs);
std::vector<SpanGroup> groupSpans(const std::vector<SpanRef>& refs);
std::vector<ClipGroup> groupClips(const std::vector<ClipRef>& refs);

// ---- timeline items ----
// `kind` keyframes or pulses.
TimelineItemRef itemRef(const PointRef& ref, AggregateKind kind);
TimelineItemRef itemRef(const SpanRef& ref);
TimelineItemRef itemRef(const ClipRef& ref);

template <class Refs, class... Kind>
std::vector<TimelineItemRef> itemRefs(const Refs& refs, Kind... kind)
{
    std::vector<TimelineItemRef> out;
    out.reserve(refs.size());
    for (const auto& r : refs)
        out.push_back(itemRef(r, kind...));
    return out;
}

using SelectionSet = std::unordered_set<TimelineItemRef>;
SelectionSet selectionSet(const OrderedSet<TimelineItemRef>& selection);

// Whether `group` is named by `ids` (sorted as stableID is): groups of another size are told apart
// without sorting their ids.
template <class Group>
bool namedBy(const Group& group, const std::vector<Uuid>& ids)
{
    return group.refs.size() == ids.size() && group.stableID() == ids;
}

// A group counts as selected when every one of its items is in the selection.
bool groupSelected(const PointGroup& group, AggregateKind kind, const SelectionSet& selection);
bool groupSelected(const SpanGroup& group, const SelectionSet& selection);
bool groupSelected(const ClipGroup& group, const SelectionSet& selection);

} // namespace aggregate
} // namespace knt
