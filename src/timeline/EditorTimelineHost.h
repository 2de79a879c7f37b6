#pragma once

// The timeline's host over a document window's editor state.

#include "timeline/TimelineHost.h"

namespace knt {

class EditorState;

class EditorTimelineHost final : public TimelineHost {
    Q_OBJECT
public:
    explicit EditorTimelineHost(EditorState& state, QObject* parent = nullptr);

    EditContext& edit() override;
    const EditContext& edit() const override;
    bool isPlaying() const override;
    void setPlaying(bool playing) override;
    void togglePlay() override; // the editor's one toggle
    OrderedSet<Uuid> timelinePinnedLayerIDs() const override;
    UndoCoordinator* undoCoordinator() override;
    QUndoStack* undoStack() override;
    void setTrimOverlay(const VideoTrimOverlayState* state) override;

    EditorState& state() { return m_state; }

private:
    EditorState& m_state;
};

} // namespace knt
