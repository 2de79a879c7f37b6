/*
 * Backs the command bus with a single signal: post() emits posted, and each subscription is its
 * own connection whose lambda drops posts of other names.
 */
#include "core/CommandHub.h"

namespace knt {

CommandHub* CommandHub::shared()
{
    static CommandHub* hub = new CommandHub; // lives for the whole process
    return hub;
}

void CommandHub::post(const QString& name, const QVariantMap& userInfo)
{
    emit posted(name, userInfo);
}

QMetaObject::Connection CommandHub::subscribe(QObject* context, const QString& name,
                                              std::function<void(const QVariantMap&)> handler)
{
    // DirectConnection runs the handler inside the emit, before post() returns; Qt drops the
    // connection when `context` is destroyed.
    return connect(
        this, &CommandHub::posted, context,
        [name, handler = std::move(handler)](const QString& posted, const QVariantMap& info) {
            if (posted == name)
                handler(info);
        },
        Qt::DirectConnection);
}

void postCommand(const QString& name)
{
    CommandHub::shared()->post(name);
}

} // namespace knt
