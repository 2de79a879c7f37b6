#include "app/DocumentPrompts.h"
#include "app/KeychainSecretStore.h"
#include "app/Shell.h"
#include "app/core/Preferences.h"
#include "app/core/SecretStore.h"
#include "export/headless/HeadlessExport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QStyleFactory>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

// Start-up. With KINETROPE_HEADLESS_EXPORT (document) and KINETROPE_HEADLESS_OUTPUT (movie) both
// set, even to empty values, the document is exported without any window or display and the
// process ends with 0 on success and 1 on failure. Otherwise the editor starts; the documents named
// on the command line open in windows.
int main(int argc, char** argv)
{
    const char* inPath = std::getenv("KINETROPE_HEADLESS_EXPORT");
    const char* outPath = std::getenv("KINETROPE_HEADLESS_OUTPUT");
    // FFmpeg's own progress chatter stays off; its errors still reach stderr.
    av_log_set_level(AV_LOG_ERROR);
    if (inPath && outPath) {
        // Fonts need a GUI application; the offscreen platform needs no display server.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return knt::runHeadlessExport(inPath, outPath, std::cout, std::cerr);
    }
    if (!hasDisplay()) {
        std::fputs("usage: KINETROPE_HEADLESS_EXPORT=<document.knt> KINETROPE_HEADLESS_OUTPUT=<movie.mp4> kinetrope\n"
                   "kinetrope: no display found\n",
                   stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kinetrope"));
    QApplication::setApplicationName(QStringLiteral("Kinetrope"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kinetrope"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kinetrope"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("breeze"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kinetrope")));

    knt::KeychainSecretStore keyring;
    knt::SecretStore::setShared(&keyring);
    knt::DialogPrompts prompts;
    knt::Shell shell(knt::Preferences::shared(), keyring, prompts);

    QStringList files = QApplication::arguments();
    files.removeFirst();
    shell.start(files);
    const int status = app.exec();
    knt::SecretStore::setShared(nullptr);
    return status;
}
