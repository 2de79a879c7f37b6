/*
 * Gives a widget one translated help text as both tool tip and accessible name; a null widget or
 * key does nothing.
 */
#include "canvas/AccessibleHelp.h"

#include <QCoreApplication>
#include <QWidget>

namespace knt {

void setAccessibleHelp(QWidget* widget, const char* key)
{
    if (!widget || !key)
        return;
    const QString text = QCoreApplication::translate("Kinetrope", key);
    widget->setToolTip(text);
    widget->setAccessibleName(text);
}

} // namespace knt
