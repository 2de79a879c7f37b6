#include "app/KeychainSecretStore.h"
#include "app/Startup.h"
#include "export/headless/HeadlessExport.h"

#include <QApplication>
#include <QGuiApplication>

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
    knt::configureApplication();
    knt::KeychainSecretStore keyring;
    QStringList files = QApplication::arguments();
    files.removeFirst();
    return knt::runEditor(keyring, files);
}
