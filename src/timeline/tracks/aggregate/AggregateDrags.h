#pragma once

// The gestures of the aggregate rows, outside any widget. Each controller is fed the press, every
// movement (horizontal translation from the press in points, the modifiers of that report, the
// width of the row's time area) and the release, with the row's TimelineContext and the row's
// groups of the moment. A press that never moves more than 3 points sideways is a click: it applies
// the timeline's click rule to the group's items and hands back the popover item to open. A drag
// acts on every item of the pressed group (and, for keyframes, pulses and span moves, on the other
// fully selected groups of the row and the other selected items of the timeline), runs the ripple
// engine and closes with one undo step: it holds one live edit (editor/LiveEdit.h) from the moment
// the drag starts, so a controller that goes away mid-drag puts the scene back.
//
// Marker drags write the markers' own items once, at the release (the row draws them moved until
// then); span and clip drags write live on every movement.

#include "editor/LiveEdit.h"
#include "model/Scene.h"
#include "timeline/ItemDragRules.h"
#include "timeline/RipplePills.h"
#include "timeline/TimelineContext.h"
#include "timeline/tracks/aggregate/AggregateGrouping.h"
#include "timeline/tracks/aggregate/AggregatePopoverItem.h"
#include "timeline/tracks/aggregate/AggregateSnap.h"

#include <Qt>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace knt {

inline constexpr double kAggregateDragThreshold = 3;

// The snap inputs of one movement report.
AggregateSnapInputs aggregateSnapInputs(const TimelineContext& ctx, double duration, double trackWidth,
                                        Qt::KeyboardModifiers modifiers);

// ---- the core every gesture shares ----

// The press, the threshold past which it is a drag, the live edit opened when the drag starts, and
// the release: a click applies the click rule and names the popover; a drag records one undo step.
class AggregateDragCore {
public:
    bool pressed() const { return m_pressed; }
    bool didDrag() const { return m_didDrag; }

protected:
    // What a movement report of `tx` points does: nothing (no press, no number, within the
    // threshold), start the drag, or move the running one.
    enum class Step { none, start, drag };
    Step stepFor(double tx) const;

    void pressCore(const TimelineContext& ctx);
    // Marks the drag and opens its live edit over the active scene; returns that scene.
    const TweenScene* startCore(const TimelineContext& ctx);
    // Writes through the drag's live edit (nothing before the drag starts or without an editor).
    void write(const std::function<void(TweenScene&)>& edit);
    // The release. Without a drag and with `click`: the timeline's click rule over `items`, and
    // `item` handed back for the popover. After a drag: `finish` (its last writes), then one step
    // `name` from the scene taken at the start. The gesture's own state is the caller's to reset.
    std::optional<AggregateLayerPopoverItem> releaseCore(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers,
                                                         bool click, const std::vector<TimelineItemRef>& items,
                                                         const std::function<AggregateLayerPopoverItem()>& item,
                                                         const std::string& name,
                                                         const std::function<void()>& finish = {});
    void resetCore(const TimelineContext& ctx);

    bool m_pressed = false;
    bool m_didDrag = false;
    double m_duration = 0;
    std::optional<LiveEdit> m_live;
};

// The bar gestures (spans and clips): the edge zones pick a resize, the body a move, and the drag's
// time delta counts from where the pointer was when the drag began.
class AggregateBarDrag : public AggregateDragCore {
public:
    SpanDragMode mode() const { return m_mode; }

protected:
    // pressX and barX in the row's content coordinates; barWidth as drawn.
    void pressBar(const TimelineContext& ctx, double start, double pressX, double barX, double barWidth);
    void startBar(double tx, double edgeHandleWidth);
    // Seconds moved since the drag began, for a movement of `tx` over a time area `trackWidth` wide.
    double deltaSeconds(const TimelineContext& ctx, double tx, double trackWidth) const;
    void resetBar(const TimelineContext& ctx);

    double m_barStart = 0;
    double m_pressOffset = 0, m_barWidth = 0;
    SpanDragMode m_mode = SpanDragMode::move;
    double m_trigger = 0;
};

// ---- keyframes and pulses ----

class AggregatePointDrag : public AggregateDragCore {
public:
    explicit AggregatePointDrag(AggregateKind kind) : m_kind(kind) { }

    AggregateKind kind() const { return m_kind; }
    double deltaT() const { return m_deltaT; }
    // The snapped time of the pressed marker at the last movement (kept after the release).
    double currentTime() const { return m_currentTime; }
    const std::unordered_set<Uuid>& draggedIDs() const { return m_draggedIDs; }
    std::size_t movingGroupCount() const { return m_multi.size(); }

    // Whether the group moves with the running drag: every one of its ids is dragged.
    bool moves(const aggregate::PointGroup& group) const;
    // Where the row draws a group: its time, or while it moves its time + delta within [0, duration].
    double displayedTime(const aggregate::PointGroup& group) const;
    // The row's selected range (pills): selected items, dragged ones at their dragged time.
    std::optional<TimeRange> selectionBounds(const std::vector<aggregate::PointRef>& items,
                                             const aggregate::SelectionSet& selection) const;

    void press(const TimelineContext& ctx, std::vector<aggregate::PointRef> refs, double initialTime);
    void move(const TimelineContext& ctx, const std::vector<aggregate::PointGroup>& groups, double tx,
              Qt::KeyboardModifiers modifiers, double trackWidth);
    // A click (no drag, `click` true) selects and gives the popover item; a drag writes and commits.
    std::optional<AggregateLayerPopoverItem> release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers,
                                                     bool click = true);

private:
    struct Moving {
        std::vector<aggregate::PointRef> refs;
        double time = 0;
    };
    void start(const TimelineContext& ctx, const std::vector<aggregate::PointGroup>& groups);
    void reset(const TimelineContext& ctx);

    AggregateKind m_kind;
    std::vector<aggregate::PointRef> m_refs;
    double m_initialTime = 0;
    double m_currentTime = 0;
    double m_deltaT = 0;
    std::unordered_set<Uuid> m_draggedIDs;
    std::vector<Moving> m_multi;
    CrossTrackDragSnapshot m_cross;
};

// ---- span bars ----

class AggregateSpanDrag : public AggregateBarDrag {
public:
    static constexpr double kEdgeHandleWidth = 6;

    std::size_t companionCount() const { return m_multi.size(); }

    // pressX and barX in the row's content coordinates; barWidth as drawn (≥ 2).
    void press(const TimelineContext& ctx, std::vector<aggregate::SpanRef> refs, double start, double end,
               double pressX, double barX, double barWidth);
    void move(const TimelineContext& ctx, const std::vector<aggregate::SpanGroup>& groups, double tx,
              Qt::KeyboardModifiers modifiers, double trackWidth);
    std::optional<AggregateLayerPopoverItem> release(const TimelineContext& ctx,
                                                     const std::vector<aggregate::SpanGroup>& groups,
                                                     Qt::KeyboardModifiers modifiers, bool click = true);

private:
    struct Companion {
        std::vector<aggregate::SpanRef> refs;
        double start = 0, end = 0;
    };
    void start(const TimelineContext& ctx, const std::vector<aggregate::SpanGroup>& groups, double tx);
    void reset(const TimelineContext& ctx);

    std::vector<aggregate::SpanRef> m_refs;
    double m_barEnd = 0;
    double m_initialStart = 0, m_initialEnd = 0;
    std::vector<Companion> m_multi;
    CrossTrackDragSnapshot m_cross;
    std::unordered_set<Uuid> m_snapExcluded;
};

// ---- video clips ----

class AggregateClipDrag : public AggregateBarDrag {
public:
    static constexpr double kEdgeHandleWidth = 8;

    void press(const TimelineContext& ctx, std::vector<aggregate::ClipRef> refs, double start, double pressX,
               double barX, double barWidth);
    void move(const TimelineContext& ctx, double tx, Qt::KeyboardModifiers modifiers, double trackWidth);
    std::optional<AggregateLayerPopoverItem> release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers,
                                                     bool click = true);

    // The clip a ref takes for `dt` (seconds) in `mode`, from its clip at the drag's start. lo/hi are
    // the bounds of a move over the whole bar; `snap` is the row's snap rule.
    template <class Snap>
    static VideoClip draggedClip(const VideoClip& initial, double srcDuration, SpanDragMode mode, double dt, double lo,
                                 double hi, double duration, const Snap& snap);

private:
    void reset(const TimelineContext& ctx);

    std::vector<aggregate::ClipRef> m_refs;
    std::map<Uuid, VideoClip> m_initialByLayer;
};

template <class Snap>
VideoClip AggregateClipDrag::draggedClip(const VideoClip& initial, double sd, SpanDragMode mode, double dt, double lo,
                                         double hi, double D, const Snap& snap)
{
    VideoClip out = initial;
    const double s = initial.sceneStart, e = initial.sceneEnd, src = initial.sourceStart;
    const double len = e - s;
    switch (mode) {
    case SpanDragMode::move: {
        double a = snap(s + dt);
        a = std::min(a, hi - len);
        a = std::max(a, lo);
        out.sceneStart = a;
        out.sceneEnd = a + len;
        break;
    }
    case SpanDragMode::resizeLeft: {
        double a = snap(s + dt);
        a = std::max(a, std::max(0.0, s - src));
        a = std::min(a, e - 0.05);
        out.sourceStart = std::max(src + (a - s), std::max(0.0, src - s));
        out.sceneStart = a;
        break;
    }
    case SpanDragMode::resizeRight: {
        double b = snap(e + dt);
        b = std::max(b, s + 0.05);
        b = std::min(b, D);
        if (sd > 0)
            b = std::min(b, s + sd - src);
        // A clip that starts past the scene's end (or past its source) never ends before it starts.
        b = std::max(b, s);
        out.sceneEnd = b;
        break;
    }
    }
    return out;
}

} // namespace knt
