#pragma once

// Pure rules of the per-layer timeline rows: the span bar's click rule, where a span bar sits,
// adding a span at the playhead, the effect marks, the shared snap rule of the span, clip and pulse
// drags and the keyframe snap rule. The rules the aggregate rows share with them (the click rule,
// the bar's drag zones, the cross-track snapshot) are in timeline/ItemDragRules.h. No widgets;
// tested on small fixtures.

#include "model/Layer.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/TimelineModes.h"
#include "model/Uuid.h"
#include "timeline/ItemDragRules.h"

#include <Qt>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace knt {

// ---- click rules ----

// The span bar's own click rule (selection and primary span together).
struct SpanClickResult {
    OrderedSet<TimelineItemRef> selection;
    std::optional<Uuid> selectedSpanID;
};
SpanClickResult applySpanClick(const TimelineItemRef& ref, const OrderedSet<TimelineItemRef>& selection,
                               std::optional<Uuid> selectedSpanID, Qt::KeyboardModifiers modifiers);

// ---- span bars ----

struct SpanBarPlacement {
    double x = 0;
    double w = 0;
    bool leftCut = false;
    bool rightCut = false;
};
// Where a span's bar sits on a track `width` wide showing [visStart, visStart + visLen]; nullopt
// when the span ends at or before the window's start. At least 2 points wide.
std::optional<SpanBarPlacement> placeSpanBar(const TimeSpan& span, double visStart, double visLen, double width);

// The span "+" adds at the playhead in a scene `duration` long, already clamped as added
// ([s, e], e ≥ s + 0.05); nullopt when nothing is added.
struct SpanRange {
    double start = 0;
    double end = 0;
};
std::optional<SpanRange> spanToAddAtPlayhead(const std::vector<TimeSpan>& spans, double playhead, double duration);
// The clamp of an added span: s in [0, d], e ≥ s + 0.05.
SpanRange clampAddedSpan(double start, double end, double duration);
// Whether some span holds the playhead with the end excluded ("+" disabled).
bool playheadInsideSpan(const std::vector<TimeSpan>& spans, double playhead);

// Distinct effect lengths (ms-rounded, ascending) to mark at each end of a span; zoom layers add
// their transition length.
struct EffectMarks {
    std::vector<double> intro;
    std::vector<double> outro;
};
EffectMarks effectIndicatorDurations(const TimeSpan& span, bool zoomLayer);

// ---- snapping ----

// What the snap rules read at one movement report.
struct TrackSnapInputs {
    const TweenScene* scene = nullptr;
    Uuid layerID;
    double duration = 0;
    double playhead = 0;
    double visibleDuration = 0; // the viewport's length, else the duration
    double trackWidth = 0;
    TimelinePrefs prefs;
    Qt::KeyboardModifiers modifiers;
    bool topLevelOnly = false; // the clip row's lookup (unused: the tree walk is used throughout)
};
// The rule of the span, clip and pulse rows: nullopt with Ctrl held or a zero duration or width;
// else the grid time, or a candidate (playhead, the layer's keyframes, pulses, span edges) strictly
// nearer than 6 points to the raw time. `excludeSpan` / `excludePulse` leave an item out.
std::optional<double> snapTrackTime(double time, const TrackSnapInputs& in, std::optional<Uuid> excludeSpan = {},
                                    std::optional<Uuid> excludePulse = {});
// The keyframe rows' rule: 12 points, the dragged keyframe left out; .second says whether it
// snapped to a candidate or the grid (false with Ctrl held: the time stays as given).
std::pair<double, bool> snapKeyframeTime(double time, const TrackSnapInputs& in, const Uuid& draggedID);

// The selected spans of a layer (timeline selection or the primary span), as (min start, max end).
std::optional<std::pair<double, double>> localSpanSelectionBounds(const Layer* layer,
                                                                  const OrderedSet<TimelineItemRef>& selection,
                                                                  std::optional<Uuid> selectedSpanID);

// Where a looping or frozen clip's footage ends and its hatched tail begins (nullopt: no tail, as
// for end behaviour end or a clip the footage fills).
std::optional<double> clipTailStart(const VideoClip& clip, double videoDuration);

// ---- layer order ----
// Each selected item's layer with the earliest start among its selected items (a wait tail counts
// at its keyframe's time, a clip at its scene start); missing items are skipped.
std::map<Uuid, double> earliestSelectedStarts(const OrderedSet<TimelineItemRef>& selection, const TweenScene& scene);
// In every container, the layers with an entry trade their places so that the later start lies
// further back (a stable sort: ties keep their order); groups' children likewise. True when any
// container changed.
bool orderLayersByStartTime(std::vector<Layer>& layers, const std::map<Uuid, double>& earliest);

} // namespace knt
