/*
 * Keeps the span groups whose range lies within 0.1 of the clicked range and copies each one's
 * start, end and per-span layer ids (repeats included) into an overlap group.
 */
#include "timeline/tracks/aggregate/AggregatePopoverItem.h"

#include <algorithm>

namespace knt::aggregate {

std::vector<OverlapGroup> overlapGroupsNear(const std::vector<SpanGroup>& groups, double start, double end)
{
    std::vector<OverlapGroup> out;
    for (const SpanGroup& g : groups)
        if (g.start <= end + 0.1 && g.end >= start - 0.1)
            out.push_back({g.start, g.end, layerIDsOf(g.refs)});
    std::stable_sort(out.begin(), out.end(),
                     [](const OverlapGroup& a, const OverlapGroup& b) { return a.start < b.start; });
    return out;
}

} // namespace knt::aggregate
