#pragma once

// The drag controllers of the layer rows, outside any widget: each is fed the press, every
// movement (translation from the press in points, the modifiers of that report, the track width)
// and the release, with the row's TimelineContext. Each holds one live edit (editor/LiveEdit.h)
// from the press: the drag writes through it and closes with its one undo step; a controller that
// goes away mid-drag puts the scene back. A press that never leaves its slop is a click, leaves the
// document untouched and applies the click rule.

#include "editor/LiveEdit.h"
#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/Uuid.h"
#include "timeline/TimelineContext.h"
#include "timeline/tracks/TrackRules.h"

#include <QPointF>
#include <Qt>

#include <optional>
#include <vector>

namespace knt {

// Snap inputs of one report from a context.
TrackSnapInputs snapInputsFor(const TimelineContext& ctx, const Uuid& layerID, double trackWidth,
                              Qt::KeyboardModifiers modifiers);

class SpanDragController {
public:
    static constexpr double kThreshold = 3;

    bool active() const { return m_spanID.has_value(); }
    bool didDrag() const { return m_didDrag; }
    SpanDragMode mode() const { return m_mode; }
    const std::optional<Uuid>& spanID() const { return m_spanID; }
    std::size_t followerCount() const { return m_multi.size(); }

    // Takes the undo scene, the other selected spans, the cross-track items (move) and the ripple
    // capture. False when the span is not found on the layer.
    bool press(const TimelineContext& ctx, const Uuid& layerID, const Uuid& spanID, SpanDragMode mode);
    // tx: horizontal translation from the press in points. A move starts once |tx| reaches the
    // threshold and counts from there; a resize starts at its first report (its press, tx 0).
    void move(const TimelineContext& ctx, double tx, Qt::KeyboardModifiers modifiers, double trackWidth);
    // A release (or a lost grab, with `click` false: no click rule) ends the drag: one step when it
    // moved, else the span bar's click rule. Snap guide and ripple are cleared either way.
    void release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click = true);

private:
    struct Other {
        Uuid layerID, spanID;
        double start = 0, end = 0;
    };
    void reset();

    Uuid m_layerID;
    std::optional<Uuid> m_spanID;
    SpanDragMode m_mode = SpanDragMode::move;
    std::optional<LiveEdit> m_live;
    double m_initialStart = 0, m_initialEnd = 0;
    bool m_didDrag = false;
    double m_trigger = 0;
    std::vector<Other> m_multi;
    CrossTrackDragSnapshot m_cross;
    double m_rippleAnchor = 0;
};

// Keyframe and pulse markers: a 2-point slop, followers of the same kind, ripple around the start.
class PointDragController {
public:
    enum class Kind { keyframe, pulse };
    static constexpr double kSlop = 2;

    bool active() const { return m_itemID.has_value(); }
    bool didDrag() const { return m_didDrag; }
    const std::optional<Uuid>& itemID() const { return m_itemID; }
    const std::optional<Uuid>& snapEngagedID() const { return m_snapEngaged; }

    bool press(const TimelineContext& ctx, Kind kind, const Uuid& layerID, const Uuid& itemID);
    void move(const TimelineContext& ctx, double dx, double dy, Qt::KeyboardModifiers modifiers, double trackWidth);
    void release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click = true);

private:
    struct Other {
        Uuid layerID, itemID;
        double time = 0;
    };
    TimelineItemRef ref() const;
    void start(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers);
    void reset();

    Kind m_kind = Kind::keyframe;
    Uuid m_layerID;
    std::optional<Uuid> m_itemID;
    std::optional<Uuid> m_snapEngaged;
    std::optional<LiveEdit> m_live;
    double m_startTime = 0;
    bool m_didDrag = false;
    std::vector<Other> m_multi;
};

// Wait tails: the tail's end follows the pointer past a 3-point dead zone, snapping by the keyframe
// rule; other selected tails change by the same amount; ripple from the tail's end; "Resize Wait".
class WaitDragController {
public:
    static constexpr double kDeadZone = 3;
    bool active() const { return m_kfID.has_value(); }
    const std::optional<Uuid>& keyframeID() const { return m_kfID; }
    bool press(const TimelineContext& ctx, const Uuid& layerID, const Uuid& kfID);
    void move(const TimelineContext& ctx, double dx, Qt::KeyboardModifiers modifiers, double trackWidth);
    void release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click = true);

private:
    struct Other {
        Uuid layerID, kfID;
        double baseline = 0;
    };
    void reset();
    Uuid m_layerID;
    std::optional<Uuid> m_kfID;
    double m_time = 0, m_initial = 0;
    std::optional<LiveEdit> m_live;
    bool m_didDrag = false;
    std::vector<Other> m_multi;
};

// Video clips: move or trim the clip of a video layer (tree walk), 1-point slop; a move carries the
// other selected items; no ripple. The trim overlay slot is kept current while an edge moves.
class ClipDragController {
public:
    static constexpr double kSlop = 1;
    bool active() const { return m_layerID.has_value(); }
    SpanDragMode mode() const { return m_mode; }
    bool press(const TimelineContext& ctx, const Uuid& layerID, SpanDragMode mode);
    void move(const TimelineContext& ctx, double tx, Qt::KeyboardModifiers modifiers, double trackWidth,
              QPointF cursor = {});
    void release(const TimelineContext& ctx, Qt::KeyboardModifiers modifiers, bool click = true);

private:
    void reset(const TimelineContext& ctx);
    std::optional<Uuid> m_layerID;
    SpanDragMode m_mode = SpanDragMode::move;
    std::optional<LiveEdit> m_live;
    VideoClip m_initial;
    bool m_didDrag = false;
    CrossTrackDragSnapshot m_cross;
};

// The clip a drag leaves: move/trim rules (`sourceLength` 0 when unknown).
VideoClip draggedClip(const VideoClip& initial, SpanDragMode mode, double dt, std::optional<double> snapped,
                      double sourceLength, std::int64_t fps);

} // namespace knt
