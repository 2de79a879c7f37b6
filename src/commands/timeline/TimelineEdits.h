#pragma once

// Timeline edit commands on the editor's EditContext: deletes of timeline items, keyframes at the
// playhead, span in and out, and the ripple cycle. Each change is one mutate() step.

#include "commands/ripple/TimelineRippleState.h"
#include "model/OrderedSet.h"
#include "model/TimedItems.h"
#include "model/TimelineModes.h"

#include <memory>
#include <string>
#include <vector>

namespace knt {

class EditContext;

// ---- ripple for commands ----

// The ripple mode the two push preferences encode.
TimelineRippleMode editorRippleMode(EditContext& ctx);
// A fresh engine for one command: scoped like the editor, reporting through "KNTRippleApplied"
// {"count"} on the context.
TimelineRippleState makeCommandRipple(EditContext& ctx);

// ---- deletes ----

// "Delete Keyframe", "Delete Pulse", "Delete Span", "Delete Video Clip", "Clear Wait" for one item;
// "Delete N Timeline Items" for two or more.
std::string timelineDeleteActionName(const OrderedSet<TimelineItemRef>& selection);
// Every layer of the tree is visited; an item acts only on the layer whose id it carries. A video
// clip item resets a video layer's clip to a new default clip; a wait-tail item sets its
// keyframe's wait to 0.
void applyTimelineDeletes(const OrderedSet<TimelineItemRef>& selection, std::vector<Layer>& layers);
// The delete dispatcher's timeline branches. Each returns false when it did not apply (nothing
// selected for it, or the selected keyframe or span found nowhere).
bool deleteTimelineSelection(EditContext& ctx);
bool deleteSelectedKeyframe(EditContext& ctx);
bool deleteSelectedSpan(EditContext& ctx);
// Timeline selection, else selected keyframe, else selected span; false when none applied (the
// caller then deletes the selected layers).
bool deleteTimelineItems(EditContext& ctx);

// ---- keyframes at the playhead ----

// "Add Keyframes": freezes each selected layer's evaluated x, y, rotation, scaleX, scaleY, width,
// height, opacity and shadow (zoom layers: x, y, width, height) into keyframes at the playhead,
// replacing keyframes of those properties within 0.001 s and keeping their easing and wait.
void addKeyframesAtPlayhead(EditContext& ctx);

// ---- span in and out ----

std::vector<Uuid> collectInOutTargetSpanIDs(const EditContext& ctx);
std::vector<Uuid> collectInOutTargetVideoClipLayerIDs(const EditContext& ctx);
// Set In (setStart) or Set Out of the selected spans and video clips to the playhead, trimming, or
// moving the item when the playhead lies on its far side; the first target drives the ripple
// (which posts no report). "Set In", "Set In (Multiple)", "Set Out", "Set Out (Multiple)".
void applySpanInOut(EditContext& ctx, bool setStart);

// The edge rules of Set In and Set Out for an item [s0, e0] in a scene of duration D, before the
// final clamp. `newEdge` is the new start (In) or new end (Out).
struct InOutEdges {
    double start = 0;
    double end = 0;
    double newEdge = 0;
};
InOutEdges spanInOutEdges(bool setStart, double s0, double e0, double playhead, double duration);

// ---- ripple cycle ----

// With a timeline item, keyframe or span selected, steps the push preferences through
// none → before → after → both → none. No undo step. False when the gate stayed shut.
bool cycleRippleSettings(EditContext& ctx);

} // namespace knt
