/*
 * Adapts the timeline's host interface to one editor state: queries and commands forward to the
 * state, and the constructor maps the state's signals onto the host's, so the state must outlive
 * the host.
 */
#include "timeline/EditorTimelineHost.h"

#include "editor/EditorState.h"

namespace knt {

EditorTimelineHost::EditorTimelineHost(EditorState& state, QObject* parent) : TimelineHost(parent), m_state(state)
{
    connect(&state, &EditorState::documentChanged, this, &TimelineHost::documentChanged);
    // A scene switch reaches the timeline as a document change.
    connect(&state, &EditorState::activeSceneChanged, this, &TimelineHost::documentChanged);
    connect(&state, &EditorState::playheadChanged, this, &TimelineHost::playheadChanged);
    connect(&state, &EditorState::playStateChanged, this, &TimelineHost::playingChanged);
    connect(&state, &EditorState::selectionChanged, this, &TimelineHost::selectionChanged);
    // Layer selection, timeline selection and pinned-layer changes all arrive as the one
    // selectionChanged.
    connect(&state, &EditorState::timelineSelectionChanged, this, &TimelineHost::selectionChanged);
    connect(&state, &EditorState::pinnedLayersChanged, this, &TimelineHost::selectionChanged);
}

EditContext& EditorTimelineHost::edit()
{
    // The editor state is itself the edit context the timeline mutates through.
    return m_state;
}
const EditContext& EditorTimelineHost::edit() const
{
    return m_state;
}
bool EditorTimelineHost::isPlaying() const
{
    return m_state.isPlaying();
}
void EditorTimelineHost::setPlaying(bool playing)
{
    m_state.setPlaying(playing);
}
void EditorTimelineHost::togglePlay()
{
    m_state.togglePlay();
}
OrderedSet<Uuid> EditorTimelineHost::timelinePinnedLayerIDs() const
{
    return m_state.timelinePinnedLayerIDs();
}
UndoCoordinator* EditorTimelineHost::undoCoordinator()
{
    return &m_state.undoCoordinator();
}
QUndoStack* EditorTimelineHost::undoStack()
{
    return &m_state.undoStack();
}

void EditorTimelineHost::setTrimOverlay(const VideoTrimOverlayState* state)
{
    // The overlay is copied into the state, so the pointer need not outlive the call; null clears
    // it.
    m_state.setVideoTrimOverlay(state ? std::optional<VideoTrimOverlayState>(*state) : std::nullopt);
}

} // namespace knt
