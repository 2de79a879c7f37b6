/*
 * Collects the timed items of a layer tree into flat lists of refs copied from the document, folds
 * them into groups keyed by whole-millisecond ticks, and answers selection and naming questions
 * about those groups. The collectors walk the tree depth-first, with clips read from the top level
 * only. groupPoints and groupRanges then bucket refs through a hash map from tick key to group
 * index and sort the groups by tick. itemRef maps each ref to the TimelineItemRef the selection
 * uses, so groupSelected can test a group against a SelectionSet built once from the ordered
 * selection. Nothing here writes the document.
 */
#include "timeline/tracks/aggregate/AggregateGrouping.h"

#include "model/LayerLookup.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace knt {

std::optional<std::int64_t> aggregateTick(double seconds)
{
    // Non-finite input fails here; the product is checked again below, because a finite but huge
    // value can overflow to infinity when multiplied, e.g. 1e306 × 1000.
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double ms = seconds * 1000.0;
    // 2^63: the first value past the signed 64-bit range (rounding cannot push a value below it
    // over, since doubles this large are whole numbers).
    constexpr double kLimit = 9223372036854775808.0;
    // The range test must come before llround, which has no defined result for a value outside
    // long long; e.g. 9.3e15 s gives 9.3e18 ms, which is at least 2^63 (about 9.22e18), so there
    // is no tick.
    if (!std::isfinite(ms) || ms >= kLimit || ms < -kLimit)
        return std::nullopt;
    // llround rounds halves away from zero, so a product of exactly 2.5 becomes 3 and -2.5 becomes
    // -3.
    return static_cast<std::int64_t>(std::llround(ms));
}

namespace aggregate {

namespace {

// Recursive pre-order walk: a layer's own items are appended before any of its children's, so the
// output order follows the tree.
template <class Ref, class Take>
void walk(const std::vector<Layer>& layers, std::vector<Ref>& out, const Take& take)
{
    for (const Layer& layer : layers) {
        take(layer, out);
        walk(layer.children, out, take);
    }
}

// Takes the vector by value so the callers' std::move hands over the buffer instead of copying it.
std::vector<Uuid> sorted(std::vector<Uuid> ids)
{
    std::stable_sort(ids.begin(), ids.end());
    return ids;
}

} // namespace

std::vector<SpanRef> collectSpans(const std::vector<Layer>& roots)
{
    std::vector<SpanRef> out;
    walk(roots, out, [](const Layer& l, std::vector<SpanRef>& o) {
        for (const TimeSpan& s : l.spans)
            o.push_back({l.id, s.id, s.start, s.end});
    });
    return out;
}

std::vector<PointRef> collectKeyframes(const std::vector<Layer>& roots)
{
    std::vector<PointRef> out;
    walk(roots, out, [](const Layer& l, std::vector<PointRef>& o) {
        for (const Keyframe& k : l.keyframes)
            o.push_back({l.id, k.id, k.time});
    });
    return out;
}

std::vector<PointRef> collectPulses(const std::vector<Layer>& roots)
{
    std::vector<PointRef> out;
    walk(roots, out, [](const Layer& l, std::vector<PointRef>& o) {
        for (const Pulse& p : l.pulses)
            o.push_back({l.id, p.id, p.time});
    });
    return out;
}

std::vector<ClipRef> collectClips(const std::vector<Layer>& topLevel)
{
    std::vector<ClipRef> out;
    // No recursion: nested video layers are not collected; the layer's videoDuration is carried as
    // srcDuration.
    for (const Layer& l : topLevel)
        if (l.kind == LayerKind::video)
            out.push_back({l.id, l.videoClip, l.videoDuration});
    return out;
}

const std::vector<Layer>* aggregateRoots(const TweenScene& scene, const std::optional<Uuid>& groupID)
{
    // No group id means the scene's top level; an id that findLayerPtr does not find yields
    // nullptr, which callers must handle.
    if (!groupID)
        return &scene.layers;
    const Layer* group = findLayerPtr(scene.layers, *groupID);
    return group ? &group->children : nullptr;
}

std::vector<PointGroup> groupPoints(const std::vector<PointRef>& refs)
{
    std::vector<PointGroup> groups;
    std::unordered_map<std::int64_t, std::size_t> index;
    index.reserve(refs.size());
    for (const PointRef& r : refs) {
        const auto tick = aggregateTick(r.time);
        if (!tick)
            continue;
        // try_emplace records the index the new group would take, or returns the existing one. The
        // group's time comes from the tick, not from any ref, so refs at 0.9996 and 1.0004 both
        // join tick 1000 with time 1.0.
        auto [it, inserted] = index.try_emplace(*tick, groups.size());
        if (inserted) {
            PointGroup g;
            g.tick = *tick;
            g.time = static_cast<double>(*tick) / 1000.0;
            groups.push_back(std::move(g));
        }
        groups[it->second].refs.push_back(r);
    }
    // Ticks are unique per group here, so the order after sorting is strictly by tick.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const PointGroup& a, const PointGroup& b) { return a.tick < b.tick; });
    return groups;
}

namespace {

struct RangeKey {
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const RangeKey&) const = default;
};
struct RangeKeyHash {
    std::size_t operator()(const RangeKey& k) const noexcept
    {
        std::size_t seed = std::hash<std::int64_t>{}(k.start);
        hashCombine(seed, std::hash<std::int64_t>{}(k.end));
        return seed;
    }
};

template <class Ref, class Range>
std::vector<RangeGroup<Ref>> groupRanges(const std::vector<Ref>& refs, const Range& range)
{
    std::vector<RangeGroup<Ref>> groups;
    std::unordered_map<RangeKey, std::size_t, RangeKeyHash> index;
    index.reserve(refs.size());
    for (const Ref& r : refs) {
        // A ref is dropped whole if either end has no tick.
        const auto [s, e] = range(r);
        const auto st = aggregateTick(s);
        const auto et = aggregateTick(e);
        if (!st || !et)
            continue;
        // The key is the start/end pair, so 1.000–2.000 and 1.000–3.000 form two groups with the
        // same startTick; the stable sort keeps them in order of first appearance.
        auto [it, inserted] = index.try_emplace(RangeKey{*st, *et}, groups.size());
        if (inserted) {
            RangeGroup<Ref> g;
            g.startTick = *st;
            g.endTick = *et;
            g.start = static_cast<double>(*st) / 1000.0;
            g.end = static_cast<double>(*et) / 1000.0;
            groups.push_back(std::move(g));
        }
        groups[it->second].refs.push_back(r);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const RangeGroup<Ref>& a, const RangeGroup<Ref>& b) { return a.startTick < b.startTick; });
    return groups;
}

} // namespace

std::vector<SpanGroup> groupSpans(const std::vector<SpanRef>& refs)
{
    return groupRanges(refs, [](const SpanRef& r) { return std::pair{r.start, r.end}; });
}

std::vector<ClipGroup> groupClips(const std::vector<ClipRef>& refs)
{
    return groupRanges(refs, [](const ClipRef& r) { return std::pair{r.clip.sceneStart, r.clip.sceneEnd}; });
}

TimelineItemRef itemRef(const PointRef& ref, AggregateKind kind)
{
    // Any kind other than pulses maps to a keyframe ref.
    return kind == AggregateKind::pulses ? TimelineItemRef::pulse(ref.layerID, ref.itemID)
                                         : TimelineItemRef::keyframe(ref.layerID, ref.itemID);
}

TimelineItemRef itemRef(const SpanRef& ref)
{
    return TimelineItemRef::span(ref.layerID, ref.spanID);
}

TimelineItemRef itemRef(const ClipRef& ref)
{
    // A clip is named by its layer alone, matching sortedItemIDs for clips, which uses layer ids.
    return TimelineItemRef::videoClip(ref.layerID);
}

SelectionSet selectionSet(const OrderedSet<TimelineItemRef>& selection)
{
    return SelectionSet(selection.begin(), selection.end());
}

bool groupSelected(const PointGroup& group, AggregateKind kind, const SelectionSet& selection)
{
    // An empty selection answers false at once; otherwise a single ref that is missing from the
    // selection makes the whole group unselected.
    if (selection.empty())
        return false;
    return std::all_of(group.refs.begin(), group.refs.end(),
                       [&](const PointRef& r) { return selection.count(itemRef(r, kind)) > 0; });
}

bool groupSelected(const SpanGroup& group, const SelectionSet& selection)
{
    if (selection.empty())
        return false;
    return std::all_of(group.refs.begin(), group.refs.end(),
                       [&](const SpanRef& r) { return selection.count(itemRef(r)) > 0; });
}

bool groupSelected(const ClipGroup& group, const SelectionSet& selection)
{
    if (selection.empty())
        return false;
    return std::all_of(group.refs.begin(), group.refs.end(),
                       [&](const ClipRef& r) { return selection.count(itemRef(r)) > 0; });
}

std::vector<Uuid> sortedItemIDs(const std::vector<PointRef>& refs)
{
    std::vector<Uuid> ids;
    ids.reserve(refs.size());
    for (const PointRef& r : refs)
        ids.push_back(r.itemID);
    return sorted(std::move(ids));
}

std::vector<Uuid> sortedItemIDs(const std::vector<SpanRef>& refs)
{
    std::vector<Uuid> ids;
    ids.reserve(refs.size());
    for (const SpanRef& r : refs)
        ids.push_back(r.spanID);
    return sorted(std::move(ids));
}

std::vector<Uuid> sortedItemIDs(const std::vector<ClipRef>& refs)
{
    std::vector<Uuid> ids;
    ids.reserve(refs.size());
    for (const ClipRef& r : refs)
        ids.push_back(r.layerID);
    return sorted(std::move(ids));
}

} // namespace aggregate
} // namespace knt
