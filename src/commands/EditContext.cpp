#include "commands/EditContext.h"

#include <QClipboard>
#include <QGuiApplication>

namespace knt {

EditContext::~EditContext() = default;

QClipboard* EditContext::clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

QStringList EditContext::chooseImageFiles(const QString&)
{
    return {};
}

void EditContext::importMediaFiles(const QStringList&, Point, int) {}

void EditContext::insertVideoLayer(Point) {}

} // namespace knt
