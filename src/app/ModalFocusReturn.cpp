#include "app/ModalFocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace knt {

namespace {

class ModalFocusReturn final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || !watched->isWidgetType())
            return false;
        auto* closing = static_cast<QWidget*>(watched);
        const QWidget* active = QApplication::activeWindow();
        if (!closing->isWindow() || closing->windowModality() == Qt::NonModal || !closing->parentWidget() ||
            (active && active != closing))
            return false;
        QPointer<QWidget> parent = closing->parentWidget()->window();
        // After the dialog's own loop has ended: another dialog that opens at once (an alert, then a
        // file dialog) keeps the keyboard, and a window the person chose meanwhile keeps it too.
        QTimer::singleShot(0, this, [parent] {
            if (!parent || !parent->isVisible() || QApplication::activeModalWidget())
                return;
            const QWidget* active = QApplication::activeWindow();
            if (active && active->isVisible())
                return;
            parent->raise();
            parent->activateWindow();
        });
        return false;
    }
};

} // namespace

void installModalFocusReturn(QApplication& app)
{
    app.installEventFilter(new ModalFocusReturn(&app));
}

} // namespace knt
