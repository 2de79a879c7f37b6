/*
 * Pure functions over the layer tree that the track area relies on: which layers get sections and
 * in what order, which rows a section has, what lies at the playhead, what a marquee hits and how
 * fast a marquee auto-scrolls. The section collector walks each level from last to first, each
 * parent before its children, and can record each shown layer's path of child indices and memoise
 * the shown test. Marquee hits test items along the TimeAxis x and rows by the y ranges of their
 * bands. Every function only reads the layers it is given.
 */
#include "timeline/TrackAreaRules.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace knt {

// ORs the three kinds over the whole subtree. It returns true once all three are found; the true
// passes up through the recursion, so the rest of the tree is skipped.
static bool statsWalk(const std::vector<Layer>& layers, GroupChildAggregateStats& s)
{
    for (const Layer& l : layers) {
        s.hasSpans = s.hasSpans || !l.spans.empty();
        s.hasPulses = s.hasPulses || !l.pulses.empty();
        s.hasKeyframes = s.hasKeyframes || !l.keyframes.empty();
        if (s.hasSpans && s.hasPulses && s.hasKeyframes)
            return true;
        if (!l.children.empty() && statsWalk(l.children, s))
            return true;
    }
    return false;
}

GroupChildAggregateStats groupChildAggregateStats(const std::vector<Layer>& children)
{
    GroupChildAggregateStats s;
    statsWalk(children, s);
    return s;
}

template <class Shown>
static void collectWalk(const std::vector<Layer>& layers, const Shown& shown, std::vector<const Layer*>& out)
{
    // Siblings are visited last to first, each parent before its children. Example: with [A, B],
    // where B has child C, and all of them shown, the order is B, C, A. The children of a layer
    // that isn't shown are still visited.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        if (shown(it->id))
            out.push_back(&*it);
        if (!it->children.empty())
            collectWalk(it->children, shown, out);
    }
}

// The same walk keeping the child indices down to each layer (`at`: those of `layers`' parent).
template <class Shown>
static void collectWalkPaths(const std::vector<Layer>& layers, const Shown& shown, std::vector<const Layer*>& out,
                             std::vector<std::uint32_t>& at, LayerPaths& paths)
{
    // i-- > 0 runs i from size - 1 down to 0 without unsigned underflow. `at` holds the child
    // indices from the root down to this layer. For a shown layer the whole path is appended and
    // ends records where it stops, so path k spans indices[ends[k-1], ends[k]). Example: child 0
    // of root layer 2 adds 2, 0.
    for (std::size_t i = layers.size(); i-- > 0;) {
        const Layer& layer = layers[i];
        at.push_back(static_cast<std::uint32_t>(i));
        if (shown(layer.id)) {
            out.push_back(&layer);
            paths.indices.insert(paths.indices.end(), at.begin(), at.end());
            paths.ends.push_back(static_cast<std::uint32_t>(paths.indices.size()));
        }
        if (!layer.children.empty())
            collectWalkPaths(layer.children, shown, out, at, paths);
        at.pop_back();
    }
}

std::vector<const Layer*> collectSelectedLayers(const std::vector<Layer>& layers,
                                                const std::set<Uuid>& selectedOrPinned)
{
    std::vector<const Layer*> out;
    // An empty set gives no layers, without walking the tree.
    if (!selectedOrPinned.empty())
        collectWalk(
            layers, [&](const Uuid& id) { return selectedOrPinned.count(id) != 0; }, out);
    return out;
}

std::vector<const Layer*> collectSelectedLayers(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                                                const OrderedSet<Uuid>& pinned)
{
    std::vector<const Layer*> out;
    collectSelectedLayers(layers, selected, pinned, out);
    return out;
}

void collectSelectedLayers(const std::vector<Layer>& layers, const OrderedSet<Uuid>& selected,
                           const OrderedSet<Uuid>& pinned, std::vector<const Layer*>& out, LayerPaths* paths,
                           ShownMemo* memo)
{
    // The outputs are cleared first, so they hold nothing when nothing is selected or pinned; the
    // memo is forgotten as well.
    out.clear();
    if (paths) {
        paths->indices.clear();
        paths->ends.clear();
    }
    if (selected.empty() && pinned.empty()) {
        if (memo)
            memo->forget();
        return;
    }
    const auto walk = [&](const auto& shown) {
        if (paths) {
            std::vector<std::uint32_t> at;
            collectWalkPaths(layers, shown, out, at, *paths);
        } else {
            collectWalk(layers, shown, out);
        }
    };
    const auto lookUp = [&](const auto& shown) {
        if (!memo) {
            walk(shown);
            return;
        }
        // The k-th layer met answers from the memo when the memo met the same id there.
        const bool reuse = memo->valid;
        std::size_t k = 0;
        walk([&](const Uuid& id) {
            bool s;
            if (k < memo->ids.size()) {
                s = reuse && memo->ids[k] == id ? memo->shown[k] != 0 : shown(id);
                memo->ids[k] = id;
                memo->shown[k] = s;
            } else {
                s = shown(id);
                memo->ids.push_back(id);
                memo->shown.push_back(s);
            }
            ++k;
            return s;
        });
        memo->ids.resize(k);
        memo->shown.resize(k);
        memo->valid = true;
    };
    // With no pins, only the selected set is looked up for each layer.
    if (pinned.empty())
        lookUp([&](const Uuid& id) { return selected.contains(id); });
    else
        lookUp([&](const Uuid& id) { return selected.contains(id) || pinned.contains(id); });
}

std::vector<SectionRow> sectionRows(const Layer& layer, std::size_t shownLayerCount)
{
    std::vector<SectionRow> rows;
    appendSectionRows(layer, shownLayerCount, rows);
    return rows;
}

void appendSectionRows(const Layer& layer, std::size_t shownLayerCount, std::vector<SectionRow>& rows)
{
    // Row order: video (video layers only), spans, pulses (a non-hotspot layer with pulses),
    // keyframes. A group shown alone then adds an aggregate row for each kind found among its
    // descendants. Example: a lone group whose children have only keyframes gives spans,
    // keyframes, aggregateKeyframes.
    if (layer.kind == LayerKind::video)
        rows.push_back(SectionRow::video);
    rows.push_back(SectionRow::spans);
    if (layer.kind != LayerKind::hotspot && !layer.pulses.empty())
        rows.push_back(SectionRow::pulses);
    rows.push_back(SectionRow::keyframes);
    if (layer.kind == LayerKind::group && shownLayerCount == 1) {
        const GroupChildAggregateStats s = groupChildAggregateStats(layer.children);
        if (s.hasSpans)
            rows.push_back(SectionRow::aggregateSpans);
        if (s.hasPulses)
            rows.push_back(SectionRow::aggregatePulses);
        if (s.hasKeyframes)
            rows.push_back(SectionRow::aggregateKeyframes);
    }
}

bool showsSceneSummary(std::size_t shownLayerCount, bool zoomedIn)
{
    // Only when exactly one layer is shown and the view is not zoomed in.
    return shownLayerCount == 1 && !zoomedIn;
}

static void atPlayheadWalk(const std::vector<Layer>& layers, double p, double tol, double ws, double we,
                           const std::optional<std::set<Uuid>>& filter, OrderedSet<TimelineItemRef>& out)
{
    // Keyframes and pulses match within tol of the playhead; spans and clips match when the
    // playhead is in [start, end), widened by eps. Each item must also meet the window, again with
    // eps of slack. A locked or filtered-out layer adds nothing, but its children are still
    // walked. The OrderedSet drops duplicates.
    constexpr double eps = 0.0001;
    for (const Layer& l : layers) {
        const bool skip = (filter && !filter->count(l.id)) || l.isLocked;
        if (!skip) {
            for (const Keyframe& k : l.keyframes)
                if (std::abs(k.time - p) < tol && k.time >= ws - eps && k.time <= we + eps)
                    out.insert(TimelineItemRef::keyframe(l.id, k.id));
            for (const Pulse& pu : l.pulses)
                if (std::abs(pu.time - p) < tol && pu.time >= ws - eps && pu.time <= we + eps)
                    out.insert(TimelineItemRef::pulse(l.id, pu.id));
            for (const TimeSpan& s : l.spans)
                if (s.start - eps <= p && p < s.end + eps && s.end >= ws - eps && s.start <= we + eps)
                    out.insert(TimelineItemRef::span(l.id, s.id));
            if (l.kind == LayerKind::video) {
                const VideoClip& c = l.videoClip;
                if (c.sceneStart - eps <= p && p < c.sceneEnd + eps && c.sceneEnd >= ws - eps &&
                    c.sceneStart <= we + eps)
                    out.insert(TimelineItemRef::videoClip(l.id));
            }
        }
        atPlayheadWalk(l.children, p, tol, ws, we, filter, out);
    }
}

OrderedSet<TimelineItemRef> selectAllAtPlayhead(const std::vector<Layer>& layers, double playhead, std::int64_t fps,
                                                double windowStart, double windowEnd,
                                                const std::optional<std::set<Uuid>>& filter)
{
    OrderedSet<TimelineItemRef> out;
    // Half a frame, with an fps of 0 or less treated as 1. Example: 30 fps gives 0.5 / 30, about
    // 0.0167 s.
    const double tol = 0.5 / static_cast<double>(std::max<std::int64_t>(fps, 1));
    atPlayheadWalk(layers, playhead, tol, windowStart, windowEnd, filter, out);
    return out;
}

MarqueeRect MarqueeRect::from(double x0, double y0, double x1, double y1)
{
    // Normalises the corners, so a drag in any direction gives min ≤ max on both axes.
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

namespace {

// Point items (keyframes, wait tails, pulses) hit within 6 points of the marquee's x range; bars
// get no slop.
constexpr double kSlop = 6;

struct Kinds {
    bool spans = false, video = false, keyframes = false, pulses = false;
};

void hitLayer(const Layer& l, const Kinds& k, const MarqueeRect& r, const TimeAxis& axis,
              std::vector<TimelineItemRef>& out)
{
    auto barMeets = [&](double start, double end) { return axis.x(end) >= r.minX && axis.x(start) <= r.maxX; };
    auto pointIn = [&](double t) {
        const double x = axis.x(t);
        return x >= r.minX - kSlop && x <= r.maxX + kSlop;
    };
    if (k.spans)
        for (const TimeSpan& s : l.spans)
            if (barMeets(s.start, s.end))
                out.push_back(TimelineItemRef::span(l.id, s.id));
    if (k.video && l.kind == LayerKind::video && barMeets(l.videoClip.sceneStart, l.videoClip.sceneEnd))
        out.push_back(TimelineItemRef::videoClip(l.id));
    if (k.keyframes)
        for (const Keyframe& kf : l.keyframes) {
            if (pointIn(kf.time))
                out.push_back(TimelineItemRef::keyframe(l.id, kf.id));
            // A wait longer than 0.001 s adds its tail end as a separate hit.
            if (kf.wait > 0.001 && pointIn(kf.time + kf.wait))
                out.push_back(TimelineItemRef::waitTail(l.id, kf.id));
        }
    if (k.pulses)
        for (const Pulse& p : l.pulses)
            if (pointIn(p.time))
                out.push_back(TimelineItemRef::pulse(l.id, p.id));
}

void aggregateWalk(const std::vector<Layer>& layers, const Kinds& k, const MarqueeRect& r, const TimeAxis& axis,
                   std::vector<TimelineItemRef>& out)
{
    for (const Layer& l : layers) {
        hitLayer(l, k, r, axis, out);
        aggregateWalk(l.children, k, r, axis, out);
    }
}

} // namespace

std::vector<TimelineItemRef> aggregateMarqueeHits(const std::vector<Layer>& layers, const MarqueeRect& rect,
                                                  const TimeAxis& axis, const AggregateBands& b)
{
    std::vector<TimelineItemRef> out;
    // An axis that doesn't map gives no hits.
    if (!axis.maps())
        return out;
    // Each kind is tested only when the marquee's y range meets that aggregate row's band [top,
    // top + height]. Every layer, nested ones too, is then tested for those kinds.
    auto meets = [&](double top) { return rect.maxY >= top && rect.minY <= top + b.height; };
    Kinds k;
    k.spans = meets(b.spansTop);
    k.video = meets(b.videoTop);
    k.keyframes = meets(b.keyframesTop);
    k.pulses = meets(b.pulsesTop);
    aggregateWalk(layers, k, rect, axis, out);
    return out;
}

std::vector<TimelineItemRef> perLayerMarqueeHits(const std::vector<const Layer*>& layers, const MarqueeRect& rect,
                                                 const TimeAxis& axis, const std::vector<PerLayerTrackBand>& bands)
{
    std::vector<TimelineItemRef> out;
    if (!axis.maps())
        return out;
    // The bands by layer, found once (thousands of sections make a scan per layer square).
    std::unordered_map<Uuid, std::vector<const PerLayerTrackBand*>> bandsOf;
    // The map is built once. A layer with no bands falls back to the static empty list.
    bandsOf.reserve(layers.size());
    for (const PerLayerTrackBand& b : bands)
        bandsOf[b.layerID].push_back(&b);
    static const std::vector<const PerLayerTrackBand*> none;
    for (const Layer* l : layers) {
        // Uses layers.size() as the shown count, so a group's aggregate rows match those of its
        // section.
        const std::vector<SectionRow> rows = sectionRows(*l, layers.size());
        auto hasRow = [&](SectionRow r) { return std::find(rows.begin(), rows.end(), r) != rows.end(); };
        const auto found = bandsOf.find(l->id);
        const std::vector<const PerLayerTrackBand*>& own = found == bandsOf.end() ? none : found->second;
        // True when any band of this kind meets the marquee's y range. When bands of this kind
        // exist but all miss, the result is false.
        auto touches = [&](PerLayerTrackBand::Kind kind, SectionRow row) {
            bool any = false;
            for (const PerLayerTrackBand* bp : own) {
                const PerLayerTrackBand& b = *bp;
                if (b.kind != kind)
                    continue;
                any = true;
                if (b.yMax >= rect.minY && b.yMin <= rect.maxY)
                    return true;
            }
            // No band: a row that exists but was not laid out counts as covered; a row the
            // section does not show is never tested.
            return !any && hasRow(row);
        };
        Kinds k;
        k.spans = touches(PerLayerTrackBand::Kind::spans, SectionRow::spans);
        k.video = touches(PerLayerTrackBand::Kind::video, SectionRow::video);
        k.keyframes = touches(PerLayerTrackBand::Kind::keyframes, SectionRow::keyframes);
        k.pulses = touches(PerLayerTrackBand::Kind::pulses, SectionRow::pulses);
        hitLayer(*l, k, rect, axis, out);
    }
    return out;
}

double marqueeAutoScrollSpeed(bool zoomed, double visibleDuration, double cursorX, double axisLeft, double axisWidth)
{
    // Zero when not zoomed, or when the visible duration is not positive; the negated test also
    // catches NaN.
    if (!zoomed || !(visibleDuration > 0))
        return 0;
    // There is a 36-point zone inside each end of the axis. The speed is visibleDuration / 1.5,
    // scaled by how deep the cursor is in a zone, up to 1. Example: duration 3, axis left 100: a
    // cursor at 118 is 18 deep, giving -1, and one at 82 gives -2. The left zone wins only when it
    // is deeper, so equal depths in overlapping zones on a narrow axis go right.
    const double rightEdge = axisLeft + std::max(axisWidth, 1.0);
    const double leftDepth = std::max(axisLeft + 36 - cursorX, 0.0);
    const double rightDepth = std::max(cursorX - (rightEdge - 36), 0.0);
    const double base = visibleDuration / 1.5;
    if (leftDepth > rightDepth && leftDepth > 0)
        return -base * std::min(leftDepth / 36, 1.0);
    if (rightDepth > 0)
        return base * std::min(rightDepth / 36, 1.0);
    return 0;
}

} // namespace knt
