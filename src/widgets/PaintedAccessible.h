#pragma once

// Accessible names for the controls a widget paints itself instead of holding child widgets (a
// list's pin dots, a strip's chips, a canvas's badges): assistive technology sees each as a child
// of the widget, named with the same text as its tool tip, so the two never differ.

#include <QAccessible>
#include <QRect>
#include <QString>

#include <vector>

class QWidget;

namespace knt {

struct PaintedControl {
    QRect rect;   // widget coordinates
    QString name; // accessible name: the control's help text
    QAccessible::Role role = QAccessible::Button;
    friend bool operator==(const PaintedControl&, const PaintedControl&) = default;
};

// Mixed into a widget whose controls are painted.
class PaintedControls {
public:
    virtual ~PaintedControls() = default;
    // The controls painted now, in reading order.
    virtual std::vector<PaintedControl> paintedControls() const = 0;
};

// Makes the painted controls of every widget that derives from PaintedControls (as well as from
// QWidget) known to assistive technology. Idempotent; widgets call it when they are built.
void installPaintedAccessibility();

} // namespace knt
