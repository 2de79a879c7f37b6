/*
 * Plans and writes Distribute and Stagger for the selected spans. resolveSelectedSpans finds the
 * selected spans in the layer tree and sorts them by start. The preview functions turn that list
 * into a SpanPlan holding a new start and end per span without touching the scene, and the
 * commands write such a plan in one scene edit. Planned lengths are the old lengths floored at 0
 * and planned starts are floored at 0. Entries whose times come out non-finite keep the span's old
 * times.
 */
#include "commands/timeline/SpanArrangement.h"

#include "commands/EditContext.h"
#include "commands/LayerTree.h"
#include "commands/timeline/TimelineIndex.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_set>

namespace knt {

static_assert(entriesInDeclarationOrder<StaggerOrder>());

namespace {

// The value itself when ≥ 0; 0 for negatives and NaN.
double floored(double v)
{
    return v >= 0 ? v : 0.0;
}

// Infinite inputs plan as 0, so no infinite time reaches the document (NaN folds as the plan says).
double finiteOrZero(double v)
{
    return std::isinf(v) ? 0.0 : v;
}

// An entry whose planned times overflow keeps the span where it is.
SpanPlanEntry entry(const Uuid& layerID, const TimeSpan& span, double start, double end)
{
    // For example, a stagger whose pow overflows to infinity leaves that span unchanged.
    if (!std::isfinite(start) || !std::isfinite(end))
        return {layerID, span.id, span.start, span.end};
    return {layerID, span.id, start, end};
}

void resolveWalk(const std::vector<Layer>& layers, const std::unordered_set<Uuid>& ids,
                 std::vector<ResolvedSpanRef>& out)
{
    // Depth-first: a layer's spans are listed before those of its children.
    for (const Layer& layer : layers) {
        for (const TimeSpan& s : layer.spans)
            if (ids.contains(s.id))
                out.push_back({layer.id, s.id, s});
        resolveWalk(layer.children, ids, out);
    }
}

void orderWalk(const std::vector<Layer>& layers, std::unordered_map<Uuid, int>& map, int& counter)
{
    // Siblings are numbered from the last in the vector to the first, each before its children.
    // Layers [A, B], where B has child C, give B 0, C 1 and A 2.
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        map[it->id] = counter++;
        orderWalk(it->children, map, counter);
    }
}

bool writePlan(EditContext& ctx, const std::string& name, const SpanPlan& plan)
{
    // Each entry is looked up by layer id and span id in the mutated scene.
    ctx.mutateScene(name, [&](TweenScene& scene) {
        const TimelineIndex index(scene.layers);
        for (const SpanPlanEntry& e : plan)
            index.mutateSpan(e.layerID, e.span, [&](TimeSpan& s) {
                s.start = e.start;
                s.end = e.end;
            });
    });
    // Always true once reached; the callers return false only when there are fewer than two spans.
    return true;
}

} // namespace

std::vector<ResolvedSpanRef> resolveSelectedSpans(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection)
{
    // Only span members count, and the set makes a repeated id resolve once.
    std::unordered_set<Uuid> ids;
    for (const TimelineItemRef& item : selection)
        if (item.kind == TimelineItemRef::Kind::span)
            ids.insert(item.itemID);
    std::vector<ResolvedSpanRef> out;
    if (ids.empty())
        return out;
    resolveWalk(scene.layers, ids, out);
    // Stable, so spans with equal starts keep the tree-walk order.
    std::stable_sort(out.begin(), out.end(),
                     [](const ResolvedSpanRef& a, const ResolvedSpanRef& b) { return a.span.start < b.span.start; });
    return out;
}

std::vector<ResolvedSpanRef> resolveSelectedSpans(const EditContext& ctx)
{
    return resolveSelectedSpans(activeScene(ctx), ctx.timelineSelection());
}

std::unordered_map<Uuid, int> layerPanelOrderIndex(const TweenScene& scene)
{
    std::unordered_map<Uuid, int> map;
    int counter = 0;
    orderWalk(scene.layers, map, counter);
    return map;
}

SpanPlan previewDistributeSpans(double gap, const std::vector<ResolvedSpanRef>& resolved)
{
    SpanPlan plan;
    if (resolved.empty())
        return plan;
    plan.reserve(resolved.size());
    // A NaN gap passes finiteOrZero and is then floored to 0; negative gaps also become 0.
    gap = floored(finiteOrZero(gap));
    // The chain starts at the earliest span, and each next span starts gap after the previous end.
    // With gap 0.5, spans [1,3], [2,2.5] and [4,5] become [1,3], [3.5,4] and [4.5,5.5].
    double cursor = floored(resolved.front().span.start);
    for (const ResolvedSpanRef& r : resolved) {
        const double start = floored(cursor);
        const double end = start + floored(r.span.end - r.span.start);
        plan.push_back(entry(r.layerID, r.span, start, end));
        cursor = end + gap;
    }
    return plan;
}

SpanPlan previewStaggerSpans(double amount, double curve, StaggerOrder order,
                             const std::vector<ResolvedSpanRef>& resolved,
                             const std::unordered_map<Uuid, int>& layerOrder, std::mt19937_64& rng)
{
    SpanPlan plan;
    if (resolved.empty())
        return plan;
    std::vector<const ResolvedSpanRef*> cascade;
    cascade.reserve(resolved.size());
    for (const ResolvedSpanRef& r : resolved)
        cascade.push_back(&r);
    auto indexOf = [&](const Uuid& id) {
        auto it = layerOrder.find(id);
        // Layers missing from the map sort after all others top-down and before them bottom-up.
        return it == layerOrder.end() ? INT_MAX : it->second;
    };
    switch (order) {
    case StaggerOrder::layerTopDown:
    case StaggerOrder::layerBottomUp: {
        const bool topDown = order == StaggerOrder::layerTopDown;
        std::stable_sort(cascade.begin(), cascade.end(), [&](const ResolvedSpanRef* a, const ResolvedSpanRef* b) {
            const int ia = indexOf(a->layerID), ib = indexOf(b->layerID);
            if (ia != ib)
                return topDown ? ia < ib : ia > ib;
            // Within one layer, earlier starts go first in both directions.
            return a->span.start < b->span.start;
        });
        break;
    }
    case StaggerOrder::earliestFirst:
        std::stable_sort(cascade.begin(), cascade.end(), [](const ResolvedSpanRef* a, const ResolvedSpanRef* b) {
            return a->span.start < b->span.start;
        });
        break;
    case StaggerOrder::random:
        // Shuffled with the given engine, so repeated calls on the same engine can give different
        // orders.
        std::shuffle(cascade.begin(), cascade.end(), rng);
        break;
    }

    amount = finiteOrZero(amount);
    curve = finiteOrZero(curve);
    // The base is the first span in cascade order, which for random or layer orders need not be
    // the earliest.
    const double base = floored(cascade.front()->span.start);
    double r = 1 + curve;
    // Written as a negated test so a NaN r is also raised to 0.05.
    if (!(r >= 0.05))
        r = 0.05;
    plan.reserve(cascade.size());
    for (std::size_t i = 0; i < cascade.size(); ++i) {
        const ResolvedSpanRef& s = *cascade[i];
        const double length = floored(s.span.end - s.span.start);
        const double n = static_cast<double>(i);
        // The offset is amount times (1 + r + … + r^(n−1)). Amount 0.5 with curve 0.5 (r = 1.5)
        // gives offsets 0, 0.5 and 1.25. Near r = 1 it falls back to amount·n, avoiding division
        // by nearly 0.
        const double offset = std::abs(r - 1) < 0.000001 ? amount * n : amount * (std::pow(r, n) - 1) / (r - 1);
        const double start = floored(base + offset);
        plan.push_back(entry(s.layerID, s.span, start, start + length));
    }
    return plan;
}

SpanPlan previewStaggerSpans(EditContext& ctx, double amount, double curve, StaggerOrder order,
                             const std::vector<ResolvedSpanRef>& resolved)
{
    // The panel order is built only for the layer orders; the other orders get an empty map.
    const bool needsLayers = order == StaggerOrder::layerTopDown || order == StaggerOrder::layerBottomUp;
    const std::unordered_map<Uuid, int> layerOrder =
        needsLayers ? layerPanelOrderIndex(activeScene(ctx)) : std::unordered_map<Uuid, int>{};
    return previewStaggerSpans(amount, curve, order, resolved, layerOrder, ctx.randomEngine());
}

bool distributeSelectedSpans(EditContext& ctx, double gap)
{
    const std::vector<ResolvedSpanRef> resolved = resolveSelectedSpans(ctx);
    // With fewer than two resolved spans there is nothing to arrange, so no edit is made.
    if (resolved.size() < 2)
        return false;
    return writePlan(ctx, "Distribute Spans", previewDistributeSpans(gap, resolved));
}

bool staggerSelectedSpans(EditContext& ctx, double amount, double curve, StaggerOrder order)
{
    const std::vector<ResolvedSpanRef> resolved = resolveSelectedSpans(ctx);
    if (resolved.size() < 2)
        return false;
    return writePlan(ctx, "Stagger Spans", previewStaggerSpans(ctx, amount, curve, order, resolved));
}

} // namespace knt
