#pragma once

// The two pills over the canvas: the drag-mode pill under an animated selection (keyframe at the
// playhead, or move the whole path) and the lock pill at the corner of a selected fixed-size group.
// Child widgets of the canvas, moved (not rebuilt) as the selection and viewport change.

#include "canvas/CanvasGeometry.h"
#include "canvas/CanvasModel.h"

#include <QColor>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace knt::canvas {

// Centre of the drag-mode pill in view points: 22 below the lowest edge of the selected layers
// that have x or y keys, centred across them; none when no selected layer has such keys.
std::optional<Point> dragModePillAnchor(const SceneAt& at, const OrderedSet<Uuid>& selection, const SceneFit& fit);

// Centre of the lock pill of the one selected fixed-size group, 18 view points left of its box's
// right edge and 18 above its top edge; none otherwise.
std::optional<Point> lockPillCenter(const SceneAt& at, const OrderedSet<Uuid>& selection, const SceneFit& fit);

// One 28 × 22 segment or button with a help text shown 0.5 s after the pointer enters (the timer
// restarts on every entry and stops on leaving).
class PillButton : public QWidget {
    Q_OBJECT
public:
    PillButton(const char* help, QWidget* parent);
    void setActive(bool active);
    void setHelp(const char* help);
    const QString& help() const { return m_help; }
    bool isActive() const { return m_active; }
    void setLook(std::function<void(QPainter&, const QRectF&, bool active, bool hovered)> paint)
    {
        m_paint = std::move(paint);
    }
    bool tooltipShown() const { return m_tooltipShown; }
    static constexpr int kTooltipDelayMs = 500;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void showHelp();
    QString m_help;
    bool m_active = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_tooltipShown = false;
    QTimer m_tooltipTimer;
    std::function<void(QPainter&, const QRectF&, bool, bool)> m_paint;
};

// The two-segment capsule that writes "kntKeyframeAtPlayhead". It paints in the colours of the
// application's palette (the canvas's own is see-through), so it follows a change of scheme.
class DragModePill : public QWidget {
    Q_OBJECT
public:
    DragModePill(CanvasModel& model, QWidget* parent);
    void sync(); // the active segment from the preference
    PillButton* keyframeSegment() const { return m_keyframe; }
    PillButton* wholePathSegment() const { return m_wholePath; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CanvasModel& m_model;
    PillButton* m_keyframe;
    PillButton* m_wholePath;
};

// The lock button of a fixed-size group: a click flips its groupFixedLocked, with no undo step.
class LockPill : public PillButton {
    Q_OBJECT
public:
    LockPill(CanvasModel& model, QWidget* parent);
    // Shows the look of `locked` for the group `id`.
    void setGroup(const Uuid& id, bool locked);
    const Uuid& groupId() const { return m_group; }

private:
    void toggle();
    CanvasModel& m_model;
    Uuid m_group;
};

} // namespace knt::canvas
