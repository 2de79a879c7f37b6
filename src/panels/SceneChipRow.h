#pragma once

// The scene strip's painted row of chips (see SceneChipRow.cpp).

#include "model/Document.h"
#include "widgets/PaintedAccessible.h"

#include <QWidget>

#include <optional>
#include <vector>

namespace knt {

class SceneStrip;

// The painted row of chips inside the strip's scroll area.
class SceneChipRow : public QWidget, public PaintedControls {
    Q_OBJECT
public:
    explicit SceneChipRow(SceneStrip& strip);

    enum class PartKind { chip, transition, addChip };
    struct Part {
        PartKind kind;
        int index; // scene index (chip, transition); -1 for the add chip
        QRect rect;
    };
    // Laid out from the current document.
    std::vector<Part> parts() const;
    QRect chipRect(int index) const;
    QRect transitionRect(int index) const;
    QRect addChipRect() const;
    QSize sizeHint() const override;
    // The hover help under a point: the add chip's and the transition buttons'; empty elsewhere.
    QString helpTextAt(QPoint pos) const;
    // The chips (named by their scenes), the transition buttons and the add chip (named with their
    // hover help).
    std::vector<PaintedControl> paintedControls() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::optional<Part> partAt(QPoint pos) const;
    void enterChipAt(QPoint pos);

    SceneStrip& m_strip;
    std::optional<int> m_pressChip;
    QPoint m_pressPos;
    std::optional<Uuid> m_dragOverScene; // the chip a drag is over
};

} // namespace knt
