#pragma once

// The snap rule of the aggregate rows: a dragged time goes to the playhead or to another item's
// time when one lies strictly nearer than 6 points on screen (the nearest wins; of equals the
// first met), else to the grid of the snapping increment. Ctrl held, a scene of no length or a row
// of no width switch it off. The candidates come from the whole scene, whatever the section: the
// keyframes row searches the whole layer tree, the other rows the top-level layers. Video clips
// never attract.

#include "model/Scene.h"
#include "model/TimelineModes.h"
#include "model/Uuid.h"
#include "timeline/tracks/aggregate/AggregateGrouping.h"

#include <unordered_set>

namespace knt {

struct AggregateSnapInputs {
    const TweenScene* scene = nullptr;
    double duration = 0; // the row's time length
    double playhead = 0;
    double visibleDuration = 0; // the viewport's length, else the duration
    double trackWidth = 0;      // the row's time area, points
    TimelinePrefs prefs;
    bool off = false; // Ctrl held
};

// `excluded`: ids that never attract — keyframe ids on the keyframes row, pulse ids on the pulses
// row, span ids on the spans row (the dragged bar and what moves with it); ignored on the video row.
double snapAggTime(double t, const AggregateSnapInputs& in, AggregateKind row,
                   const std::unordered_set<Uuid>& excluded = {});

} // namespace knt
