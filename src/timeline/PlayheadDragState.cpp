/*
 * Keeps the single process-wide scrubbing flag and emits draggingChanged only when the value
 * really changes.
 */
#include "timeline/PlayheadDragState.h"

namespace knt {

PlayheadDragState& PlayheadDragState::shared()
{
    static PlayheadDragState* instance = new PlayheadDragState;
    return *instance;
}

void PlayheadDragState::setDragging(bool dragging)
{
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    emit draggingChanged(dragging);
}

} // namespace knt
