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

void EditContext::liveWrite(const std::function<void(TweenDocument&)>& edit)
{
    mutate("Edit", edit);
}

void EditContext::commit(const std::string&, const TweenScene&) {}

void EditContext::mutateEveryScene(const std::string& actionName, const std::function<void(TweenDocument&)>& edit)
{
    mutate(actionName, edit);
}

} // namespace knt
