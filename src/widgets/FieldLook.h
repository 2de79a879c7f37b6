#pragma once

// The look of the editors' text fields (number fields, name fields, the text editor): a rounded
// rectangle of radius 5 on the field background (black at 0.45 in a dark appearance, the text
// background otherwise), a 0.5-point border of the text colour at 0.18, and inner margins.

class QPainter;
class QRectF;
class QWidget;

namespace knt {

// Dresses a line edit (6-point margins left and right) or a plain-text editor (4 points on every
// side) in the field look; the widget keeps it for its life. A disabled field is drawn at 0.45.
// A dressed field takes text drags only: a drag of files (URLs) goes on to the widgets under it,
// as if the field were not there, so files dropped on a field import as they do elsewhere.
void dressAsField(QWidget* field);
// Draws a field at 0.45 as a disabled one while it stays enabled (a row that refuses edits and
// shows why with its pointer), or as usual again.
void setFieldDimmed(QWidget* field, bool dimmed);
// Paints the field's background and border into `rect` of `field`.
void paintFieldLook(QPainter& p, const QWidget* field, const QRectF& rect);

} // namespace knt
