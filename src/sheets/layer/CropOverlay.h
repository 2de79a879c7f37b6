#pragma once

// The crop editor's picture: the fitted preview, the shaded surround, the crop outline, eight
// handles, the pixel magnifier and the hint. One painted widget. Taps select handles; a drag of
// 10 points or more moves a handle (snapped to the preview's pixels) or the whole crop.

#include "commands/CropRules.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace knt {

// Where a picture of `picture` size sits when fitted into `area` (centred, aspect kept).
Rect cropFitRect(double pictureWidth, double pictureHeight, double areaWidth, double areaHeight);

class CropOverlay final : public QWidget {
    Q_OBJECT
public:
    explicit CropOverlay(QWidget* parent = nullptr);

    void setPreview(QImage preview);
    const QImage& preview() const { return m_preview; }
    bool hasPreview() const { return !m_preview.isNull(); }

    const Rect& crop() const { return m_crop; }
    void setCrop(const Rect& crop);
    std::optional<CropHandle> selectedHandle() const { return m_selected; }
    void setSelectedHandle(std::optional<CropHandle> handle);
    std::optional<CropHandle> activeHandle() const { return m_active; }
    // The fitted picture and the crop frame, in this widget's coordinates.
    Rect imageRect() const;
    Rect selectionFrame() const;
    // Where the magnifier is shown now, if it is.
    std::optional<Point> loupePoint() const;

    // Paints everything into `painter` (the widget's paint event and the benchmark).
    void paintAll(QPainter& painter);

Q_SIGNALS:
    void cropChanged();
    void handlesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Hit { none, background, handle };
    struct Target {
        Hit hit = Hit::none;
        CropHandle handle = CropHandle::body;
    };
    Target hitTest(QPointF p) const;
    QPointF toView(Point unit) const;
    void paintLoupe(QPainter& p, Point at);
    void paintHint(QPainter& p);
    const QImage& scaledPreview(const Rect& img);
    // The loupe's fixed parts (background, mask, shadow, outline), made once per pixel ratio.
    void makeLoupeParts(qreal dpr);
    static constexpr int kLoupeMargin = 10;

    QImage m_preview;
    QImage m_scaled; // the preview at its shown size, made once per size
    QImage m_loupeBase, m_loupeMask, m_loupeShadow, m_loupeOutline;
    qreal m_loupeDpr = 0;
    QImage m_hint; // the hint capsule, drawn once
    Rect m_crop{0, 0, 1, 1};
    std::optional<CropHandle> m_selected;
    std::optional<CropHandle> m_active;
    std::optional<Rect> m_dragBase;
    std::optional<Point> m_dragLocation;
    Target m_press;
    QPointF m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
};

} // namespace knt
