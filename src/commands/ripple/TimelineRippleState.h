#pragma once

// The ripple engine: when one timeline item moves, it pushes the other timed items of the scene
// along so that what came after (or before) it keeps its distance.
//
// Order of use: capture() once before anything moves, apply() as often as the moved item moves
// (always measured from the capture, so nothing accumulates), clear() once at the end. clear()
// reports how many items were recorded through the report callback when an apply shifted them;
// the timeline panel and the edit commands wire it to "KNTRippleApplied" {"count"}.
//
// Main thread only; no Qt.

#include "model/Scene.h"
#include "model/TimedItems.h"
#include "model/TimelineModes.h"
#include "model/Uuid.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace knt {

class TimelineRippleState {
public:
    struct RecordedSpan {
        Uuid layerID;
        Uuid span;
        double start = 0;
        double end = 0;
    };
    struct RecordedPulse {
        Uuid layerID;
        Uuid pulse;
        double time = 0;
    };
    struct RecordedKeyframe {
        Uuid layerID;
        Uuid kf;
        double time = 0;
    };
    struct RecordedVideoClip {
        Uuid layerID;
        double sceneStart = 0;
        double sceneEnd = 0;
    };

    // The items one capture recorded, in the order of the capture walk (pre-order over the tree).
    struct Snapshot {
        TimelineRippleMode mode = TimelineRippleMode::none;
        double anchor = 0;
        std::vector<RecordedSpan> spans;
        std::vector<RecordedPulse> pulses;
        std::vector<RecordedKeyframe> keyframes;
        std::vector<RecordedVideoClip> videoClips;
        double originalDuration = 0;
    };

    // Called by clear() with the number of recorded items when the engine shifted them.
    using Report = std::function<void(int count)>;

    TimelineRippleState() = default;
    explicit TimelineRippleState(Report report) : m_report(std::move(report)) { }

    void setReport(Report report) { m_report = std::move(report); }

    // Records the items on the pushed side of `anchor` (an item exactly at the anchor is on the
    // after side); spans and clips are decided by their start. Items in `excluded` (the ones the
    // edit moves itself) are skipped; a wait-tail reference excludes nothing. Mode none records
    // nothing and leaves no snapshot. Keeps didShift() and the scope.
    void capture(const TweenScene& scene, const std::vector<TimelineItemRef>& excluded, TimelineRippleMode mode,
                 double anchor);

    // Moves every recorded item to its recorded time plus `dt` (held at 0), keeping span and clip
    // lengths; the scene's duration follows the furthest pushed item but never ends below the
    // duration at capture. Nothing without a snapshot, or for a non-finite dt.
    void apply(double dt, TweenScene& scene);
    // apply(primaryStart − anchor).
    void applyPrimaryStart(double primaryStart, TweenScene& scene);

    // Reports the recorded count when an apply shifted by more than 0.0001 s and at least one
    // item was recorded; then drops the snapshot and resets didShift(). The scope stays.
    void clear();

    const std::optional<Snapshot>& snapshot() const { return m_snapshot; }
    bool didShift() const { return m_didShift; }
    int rippledItemCount() const;

    // The layers whose own items a capture may record; nullopt means every layer.
    const std::optional<std::set<Uuid>>& scopeLayerIDs() const { return m_scope; }
    void setScopeLayerIDs(std::optional<std::set<Uuid>> scope) { m_scope = std::move(scope); }

private:
    std::optional<Snapshot> m_snapshot;
    bool m_didShift = false;
    std::optional<std::set<Uuid>> m_scope;
    Report m_report;
};

// The time a row drag has just snapped to (nullopt when nothing snapped); drawn as the snap
// guide. One per timeline panel, shared with its rows. The change callback fires on real change.
class TimelineSnapState {
public:
    const std::optional<double>& time() const { return m_time; }
    void setTime(std::optional<double> time)
    {
        if (time == m_time)
            return;
        m_time = time;
        if (m_onChange)
            m_onChange();
    }
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    std::optional<double> m_time;
    std::function<void()> m_onChange;
};

} // namespace knt
