// kinetrope-fakeapi: the editor as a person runs it, with the assistant switched on and talking to
// a stand-in Messages API on 127.0.0.1 that answers from a script; the key "test-key" is kept in
// memory and the settings are a temporary scope. For trying the assistant by hand; never installed.
//   kinetrope-fakeapi --script replies.json [document.knt ...]

#include "app/Startup.h"
#include "assistant/panel/AssistantHost.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "support/FakeMessagesServer.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    knt::configureApplication();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    QString scriptPath;
    if (const int at = static_cast<int>(args.indexOf(QStringLiteral("--script"))); at >= 0 && at + 1 < args.size()) {
        scriptPath = args.at(at + 1);
        args.remove(at, 2);
    }
    knt::test::FakeMessagesServer server;
    if (!scriptPath.isEmpty()) {
        QString error;
        auto script = knt::test::FakeMessagesServer::loadScript(scriptPath, &error);
        if (script.empty()) {
            std::fprintf(stderr, "kinetrope-fakeapi: %s\n", qPrintable(error));
            return 2;
        }
        server.setScript(std::move(script));
    }
    if (!server.listen()) {
        std::fprintf(stderr, "kinetrope-fakeapi: cannot listen on 127.0.0.1\n");
        return 1;
    }
    std::printf("stand-in Messages API at %s\n", qPrintable(server.endpoint().toString()));
    std::fflush(stdout);
    knt::AssistantHost::setEndpointForThisProcess(server.endpoint());

    knt::ScopedMemoryPreferences scope;
    scope.prefs().setValue(QString::fromLatin1(knt::prefkeys::assistantEnabled), true);
    scope.prefs().setValue(QString::fromLatin1(knt::prefkeys::suppressWelcomeAtLaunch), true);
    knt::MemorySecretStore secrets;
    secrets.write(QString::fromLatin1(knt::secrets::assistantAPIKey), QStringLiteral("test-key"));
    return knt::runEditor(secrets, args);
}
