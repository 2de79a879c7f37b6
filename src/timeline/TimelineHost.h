#pragma once

// What the timeline panel reaches of its editor: the edit context (document, selections,
// playhead, mutate, preferences), the play state and the editor's one play toggle, the pinned
// layers, undo and the trim-readout slot, plus the editor's change signals. The document window
// implements it over its editor state; tests implement it over a small fake.

#include "model/OrderedSet.h"
#include "model/Uuid.h"
#include "timeline/TimelineContext.h"

#include <QObject>

class QUndoStack;

namespace knt {

class EditContext;
class UndoCoordinator;

class TimelineHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TimelineHost() override;

    virtual EditContext& edit() = 0;
    virtual const EditContext& edit() const = 0;

    virtual bool isPlaying() const = 0;
    virtual void setPlaying(bool playing) = 0;
    // Play or pause. Default: pausing keeps the playhead; playing from the scene's end (within
    // 0.5 ms) starts again at 0. An editor with its own toggle overrides this with it.
    virtual void togglePlay();

    virtual OrderedSet<Uuid> timelinePinnedLayerIDs() const { return {}; }
    virtual UndoCoordinator* undoCoordinator() { return nullptr; }
    virtual QUndoStack* undoStack() { return nullptr; }
    // The editor's trim-readout slot (null: absent); default: dropped.
    virtual void setTrimOverlay(const VideoTrimOverlayState*) { }

signals:
    void documentChanged(); // any document change (also undo and redo)
    void playheadChanged(); // the playhead alone
    void playingChanged();
    void selectionChanged(); // layer or timeline selection
};

} // namespace knt
