#pragma once

// The painted strips of the timeline panel: the playhead scrubber of the transport row, the time
// ruler with the playhead readout, and the minimap shown while zoomed in. Each only paints and
// turns the mouse into a time through the panel's one TimeAxis; the panel owns every value.

#include "timeline/TimeAxis.h"

#include <QWidget>

#include <optional>

namespace knt {

class TimelinePanel;

// The track runs between kOverhang points of margin on either side, so the knob (and its shadow)
// is whole at both ends of the axis; positions below are measured from the track's left end.
class PlayheadScrubber : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOverhang = 8;

    explicit PlayheadScrubber(TimelinePanel& panel, QWidget* parent = nullptr);
    bool isDragging() const { return m_dragging; }
    // The knob's centre, from the track's left end.
    double knobX() const;
    double trackWidth() const;
    // Repaints what a playhead move changes (knob, progress and readout).
    void playheadMoved();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void scrub(double pointerX, Qt::KeyboardModifiers modifiers);
    QRect dirtyRect() const;
    TimeAxis trackAxis() const;

    TimelinePanel& m_panel;
    bool m_dragging = false;
    QRect m_lastDirty;
};

class TimeRuler : public QWidget {
    Q_OBJECT
public:
    explicit TimeRuler(TimelinePanel& panel, QWidget* parent = nullptr);
    // The readout's rectangle (the gutter): the only part a playhead move repaints.
    QRect readoutRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void scrub(double pointerX, Qt::KeyboardModifiers modifiers);
    TimelinePanel& m_panel;
    bool m_pressed = false;
};

class TimelineMinimap : public QWidget {
    Q_OBJECT
public:
    explicit TimelineMinimap(TimelinePanel& panel, QWidget* parent = nullptr);
    void playheadMoved();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    TimelinePanel& m_panel;
    std::optional<double> m_dragOriginStart;
    double m_pressX = 0;
    int m_lastPlayheadX = -1;
};

} // namespace knt
