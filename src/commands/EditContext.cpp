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

void EditContext::importMediaFiles(const QStringList&, Point, int)
{ }

void EditContext::insertVideoLayer(Point)
{ }

void EditContext::liveWrite(const std::function<void(TweenDocument&)>& edit)
{
    mutate("Edit", edit);
}

void EditContext::commit(const std::string&, const TweenScene&)
{ }

namespace {

bool sameSceneContent(const TweenScene& a, const TweenScene& b)
{
    return a.name == b.name && a.width == b.width && a.height == b.height && a.fps == b.fps &&
        a.duration == b.duration && a.endPause == b.endPause && a.background == b.background &&
        a.transition == b.transition && a.layers == b.layers;
}

} // namespace

void EditContext::mutateEveryScene(const std::string& actionName, const std::function<void(TweenDocument&)>& edit)
{
    // The active scene's step comes from mutate(); every other scene the edit changed adds its own
    // snapshot through commit(), in the same turn of the event loop, so undo restores them all.
    std::vector<TweenScene> others;
    const TweenDocument& doc = document();
    for (std::size_t i = 0; i < doc.scenes.size(); ++i) {
        if (i != doc.clampedActiveIndex())
            others.push_back(doc.scenes[i]);
    }
    mutate(actionName, edit);
    for (const TweenScene& before : others) {
        const TweenScene* now = document().findScene(before.id);
        if (now && !sameSceneContent(*now, before))
            commit(actionName, before);
    }
}

} // namespace knt
