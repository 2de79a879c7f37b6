#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace knt {

// The application-wide command bus. Menus, context menus, key handlers and views post a command
// name (see CommandNames.h) with optional typed user info; every subscriber receives it
// synchronously, on the main thread, before post() returns. Nothing is queued: a post reaches the
// subscribers connected at that moment. Each subscriber decides for itself whether to act.
class CommandHub final : public QObject {
    Q_OBJECT
public:
    // The one hub of the process.
    static CommandHub* shared();

    // Delivers the command to every subscriber, then returns.
    void post(const QString& name, const QVariantMap& userInfo = {});

    // Calls `handler` for every post of `name` while `context` lives. Returns the connection so
    // the caller may disconnect early.
    QMetaObject::Connection subscribe(QObject* context, const QString& name,
                                      std::function<void(const QVariantMap&)> handler);

signals:
    void posted(const QString& name, const QVariantMap& userInfo);

private:
    CommandHub() = default;
};

// Posts `name` on the shared hub with no user info.
void postCommand(const QString& name);

} // namespace knt
