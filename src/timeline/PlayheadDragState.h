#pragma once

#include <QObject>

namespace knt {

// Set while the playhead is scrubbed (scrubber or ruler), in any window: the playhead overlays
// hide their select-at-playhead button meanwhile. One per process.
class PlayheadDragState : public QObject {
    Q_OBJECT
public:
    static PlayheadDragState& shared();

    bool isDragging() const { return m_dragging; }
    void setDragging(bool dragging);

signals:
    void draggingChanged(bool dragging);

private:
    PlayheadDragState() = default;
    bool m_dragging = false;
};

} // namespace knt
