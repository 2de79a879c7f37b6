#pragma once

// What every timeline row gets from the panel instead of through its own constructor: the
// selection, the visible window, the playing flag, the editor's trim-readout slot, the shared snap
// state and ripple engine, the timeline preferences and undo. A default context is empty and
// read-only: no selection (writes are dropped), no viewport (the whole scene), nothing shared.

#include "model/OrderedSet.h"
#include "model/TimedItems.h"
#include "model/TimelineModes.h"
#include "timeline/TimeAxis.h"

#include <QRectF>

#include <functional>
#include <optional>
#include <string>

class QUndoStack;

namespace knt {

class EditContext;
class PreferenceStore;
class TimelineRippleState;
class TimelineSnapState;
class UndoCoordinator;
struct TweenScene;

// The editor's trim readout (editor/EditorState.h).
struct VideoTrimOverlayState;

struct TimelineContext {
    EditContext* edit = nullptr;              // document, selection, playhead, mutate
    std::optional<TimelineViewport> viewport; // absent: the whole scene
    std::optional<double> axisWidth;          // the panel's axis frame; absent: the row's own content
    // The scene length the axis spans while a drag holds it (absent: the scene's duration now), so
    // a drag that grows the scene never rescales the axis under the pointer.
    std::optional<double> axisDuration;
    bool playing = false;
    std::function<void(const VideoTrimOverlayState*)> trimOverlay; // null state: absent; empty: dropped
    TimelineSnapState* snap = nullptr;
    TimelineRippleState* ripple = nullptr;
    TimelinePrefs prefs;                        // as stored when the context was made
    PreferenceStore* preferenceStore = nullptr; // where pills and popovers write; null: dropped
    UndoCoordinator* undo = nullptr;
    QUndoStack* undoStack = nullptr;

    // The active scene (nullptr without a document).
    const TweenScene* activeScene() const;
    // The active scene's duration (0 without a document).
    double sceneDuration() const;
    std::int64_t sceneFps() const;
    // The scene length the axis spans: the held one during a drag, else the scene's duration.
    double axisSceneDuration() const { return axisDuration.value_or(sceneDuration()); }
    // Seconds across the axis: the viewport's length while zoomed, else axisSceneDuration().
    double visibleDuration() const { return viewport ? viewport->visibleDuration : axisSceneDuration(); }

    // The timeline selection; empty without an editor.
    OrderedSet<TimelineItemRef> selection() const;
    // Dropped without an editor.
    void setSelection(const OrderedSet<TimelineItemRef>& items) const;
    void setTrimOverlay(const VideoTrimOverlayState* state) const;
    // Writes one boolean preference (a pill's toggle); dropped without a store.
    void setPreference(const char* key, bool value) const;

    // The time axis over a content rectangle (left = its left edge).
    TimeAxis axisFor(const QRectF& content) const;
};

} // namespace knt
