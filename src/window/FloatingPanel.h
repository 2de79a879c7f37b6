#pragma once

// The floating card the layers, inspector and timeline panels share: a rounded rectangle of
// radius 12 filled with the window colour at 0.85 under a white tint at 0.55, a thin outline and
// a soft shadow (black 0.32, blur 14, 6 down) stretched from one small blurred tile, so a change
// of size costs no blur. The widget reaches past the card by the shadow's margin; bodyGeometry()
// is the card itself.

#include <QImage>
#include <QMargins>
#include <QWidget>

class QPainter;

namespace knt {

class FloatingPanel : public QWidget {
    Q_OBJECT
public:
    explicit FloatingPanel(QWidget* parent = nullptr);

    // The content fills the card (the card keeps no inner margin of its own).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Places the card at `body` (parent coordinates), the shadow around it.
    void setBodyGeometry(const QRect& body);
    QRect bodyGeometry() const { return geometry() - shadowMargins(); }
    static QMargins shadowMargins() { return {18, 14, 18, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

namespace floatingpanel {

// The card's shadow blurred for one size: `body` filled with black at 0.32, blurred by `radius`.
QImage blurredShadow(QSize size, QRect body, double radius);
// The shadow of a card of `size` (its margins included), stretched from a tile blurred once.
void paintShadow(QPainter& painter, QSize size);

} // namespace floatingpanel

} // namespace knt
