#pragma once

// The timeline selection resolved into move targets, and the commands that move or dilate it.

#include "commands/timeline/RetimeTypes.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/TimelineModes.h"

#include <limits>
#include <string>
#include <vector>

namespace knt {

class EditContext;

// What the selection names, found in the scene: ids and times only, never references.
struct SelectionMoveTargets {
    struct LayerItem {
        Uuid layerID;
        Uuid itemID;
    };

    double minStart = std::numeric_limits<double>::infinity();
    double maxEnd = -std::numeric_limits<double>::infinity();
    std::vector<Uuid> spanIDs;
    std::vector<LayerItem> pulseTargets;
    std::vector<LayerItem> keyframeTargets; // selected keyframes and keyframes whose wait is selected
    std::vector<Uuid> videoClipLayerIDs;
    std::vector<double> allStarts; // one per resolved item, same order as retimeRows
    std::vector<RetimeRow> retimeRows;

    bool empty() const
    {
        return spanIDs.empty() && pulseTargets.empty() && keyframeTargets.empty() && videoClipLayerIDs.empty();
    }
};

// Resolves every member of the selection, in the selection's order. A keyframe selected both on
// its own and through its wait tail counts once (the member met first decides its row). Members
// whose layer or item is gone are skipped.
SelectionMoveTargets collectSelectionMoveTargets(const TweenScene& scene, const OrderedSet<TimelineItemRef>& selection);
SelectionMoveTargets collectSelectionMoveTargets(const EditContext& ctx);

// Moves every target by `delta` in `scene`: spans and clips rigidly, then cut to [0, total];
// pulses and keyframes clamped to [0, total]. No undo step. Non-finite delta: nothing.
void applyDeltaToTargets(TweenScene& scene, const SelectionMoveTargets& targets, double delta, double total);

// Moves the selection by dt (|dt| ≤ 0.0001 or non-finite: nothing); `ripple` pushes unselected
// items by the same dt. Posts "KNTRippleApplied" after the undo step when items were pushed.
void applyMoveDelta(EditContext& ctx, double dt, TimelineRippleMode ripple, const std::string& actionName);
// Puts every selected item at `time`, clamped to the scene; never ripples. Non-finite: nothing.
void applyMoveAbsolute(EditContext& ctx, double time, const std::string& actionName);
// "Move to Playhead": absolute when some selected start lies within 0.0005 s of the playhead,
// else by playhead − minStart with the editor's ripple mode.
void moveSelectionToPlayhead(EditContext& ctx);

// Scales the selection's starts about the anchor (lengths and waits kept); `ripple` pushes the
// unselected items before and after by the distances the first start and last end move.
// Non-finite or |scale − 1| ≤ 0.0001: nothing.
void applyDilate(EditContext& ctx, double scale, DilateAnchor anchor, TimelineRippleMode ripple,
                 const std::string& actionName);

} // namespace knt
