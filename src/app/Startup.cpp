#include "app/Startup.h"

#include "app/DocumentPrompts.h"
#include "app/MemoryTuning.h"
#include "app/ModalFocusReturn.h"
#include "app/Shell.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

namespace knt {

void configureApplication()
{
    tuneMemoryAllocator();
    QApplication::setOrganizationName(QStringLiteral("Kinetrope"));
    QApplication::setApplicationName(QStringLiteral("Kinetrope"));
    // No display name: the window system would add it to every title ("Add Layer — Kinetrope"). A
    // document window names the program in its own title.
    QGuiApplication::setDesktopFileName(QStringLiteral("kinetrope"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("breeze"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kinetrope")));
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        installModalFocusReturn(*app);
}

int runEditor(SecretStore& secrets, const QStringList& files)
{
    // Without a keyring a typed key still serves until the program quits.
    SessionSecretStore session(secrets);
    SecretStore* previous = SecretStore::setShared(&session);
    int status = 0;
    {
        DialogPrompts prompts;
        Shell shell(Preferences::shared(), session, prompts);
        shell.start(files);
        status = QApplication::exec();
    }
    SecretStore::setShared(previous);
    return status;
}

} // namespace knt
