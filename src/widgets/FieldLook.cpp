/*
 * Gives line edits and text areas a rounded, translucent field backdrop. dressAsField removes the
 * widget's frame and base fill, then installs two event filters. One paints the backdrop on each
 * Paint event before the widget paints itself; the other passes URL drags on to the widgets
 * underneath. setFieldDimmed stores a dynamic property that paintFieldLook reads to paint the
 * backdrop faded.
 */
#include "widgets/FieldLook.h"

#include "widgets/SchemeColors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDropEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>

namespace knt {

namespace {

// Paints the look under the field's own painting.
class FieldLookPainter final : public QObject {
public:
    using QObject::QObject;

protected:
    // The filter sees Paint before the widget does. Returning false lets the widget's own painting
    // follow, on top of the backdrop.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            QPainter p(w);
            paintFieldLook(p, w, QRectF(w->rect()));
        }
        return false;
    }
};

// Leaves drags that carry URLs (dropped files) to the widgets under the field, which import them;
// the field takes text drags only.
class TextDragsOnly final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        // DragEnter and DragMove events derive from QDropEvent, so the cast holds for all three
        // types.
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasUrls())
            return false;
        // Returning true keeps the field's own drop handling from accepting the event.
        drop->ignore(); // goes on to the parents
        return true;
    }
};

const char* const kDimmed = "kntFieldDimmed";

} // namespace

void setFieldDimmed(QWidget* field, bool dimmed)
{
    // An unset property reads as false. An unchanged value skips the repaint.
    if (field->property(kDimmed).toBool() == dimmed)
        return;
    field->setProperty(kDimmed, dimmed);
    field->update();
}

void paintFieldLook(QPainter& p, const QWidget* field, const QRectF& rect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& app = QApplication::palette(field);
    const bool dark = isDarkPalette(app);
    // On dark palettes the fill is black at 115/255 (about 45%) over whatever lies behind; on
    // light ones it is the palette's Base colour.
    const QColor fill = dark ? QColor(0, 0, 0, 115) : app.color(QPalette::Base);
    QColor border = app.color(QPalette::WindowText);
    border.setAlphaF(0.18f);
    QPainterPath shape;
    // A 0.5-wide pen is centred on the path, so the 0.25 inset keeps the stroke inside rect.
    shape.addRoundedRect(rect.adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    if (!field->isEnabled() || field->property(kDimmed).toBool())
        p.setOpacity(0.45);
    p.fillPath(shape, fill);
    p.setPen(QPen(border, 0.5));
    p.drawPath(shape);
    p.restore();
}

void dressAsField(QWidget* field)
{
    QPalette pal = field->palette();
    // Base is made transparent so the widget's own fill does not cover the painted backdrop.
    pal.setColor(QPalette::Base, Qt::transparent);
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setFrame(false);
        line->setTextMargins(6, 0, 6, 0);
        line->setPalette(pal);
    } else if (auto* area = qobject_cast<QAbstractScrollArea*>(field)) {
        area->setFrameShape(QFrame::NoFrame);
        area->setContentsMargins(4, 4, 4, 4);
        area->setPalette(pal);
        area->viewport()->setAutoFillBackground(false);
    }
    field->setAttribute(Qt::WA_StyledBackground, false);
    // Both filters are children of the field and are deleted with it. The drag filter goes on the
    // viewport of a scroll area, since drops arrive there.
    field->installEventFilter(new FieldLookPainter(field));
    // A text editor takes drops on its viewport.
    auto* area = qobject_cast<QAbstractScrollArea*>(field);
    (area ? area->viewport() : field)->installEventFilter(new TextDragsOnly(field));
}

} // namespace knt
