#pragma once

// What a click on an aggregate marker or bar leaves behind: the item that names the one marker or
// bar of the row whose contributing-layers popover is open. No widgets.

#include "model/Uuid.h"
#include "timeline/tracks/aggregate/AggregateGrouping.h"

#include <optional>
#include <vector>

namespace knt {

// One span range near a clicked span bar, with the layer of each of its spans (repeats kept).
struct OverlapGroup {
    double start = 0;
    double end = 0;
    std::vector<Uuid> layerIDs;
    friend bool operator==(const OverlapGroup&, const OverlapGroup&) = default;
};

struct AggregateLayerPopoverItem {
    std::vector<Uuid> id;                                   // the clicked group's stableID
    std::vector<Uuid> layerIDs;                             // the layer of each contributing item, in group order
    std::optional<std::vector<OverlapGroup>> overlapGroups; // span bars only
    friend bool operator==(const AggregateLayerPopoverItem&, const AggregateLayerPopoverItem&) = default;
};

namespace aggregate {

// The span groups whose range meets [start − 0.1, end + 0.1], as overlap groups sorted by start
// (stable: equal starts keep the groups' order).
std::vector<OverlapGroup> overlapGroupsNear(const std::vector<SpanGroup>& groups, double start, double end);

template <class Refs>
std::vector<Uuid> layerIDsOf(const Refs& refs)
{
    std::vector<Uuid> out;
    out.reserve(refs.size());
    for (const auto& r : refs)
        out.push_back(r.layerID);
    return out;
}

} // namespace aggregate
} // namespace knt
