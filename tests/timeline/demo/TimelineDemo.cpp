// A document's timeline panel on its own, for trying it by hand: knt_timeline_demo file.knt.
// Space plays and pauses, Ctrl+Shift+Z toggles the zoom; every playhead change and command is
// printed, so a script driving the window can read what happened.

#include "core/CommandHub.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QShortcut>

#include <cstdio>

using namespace knt;

// Opens the .knt file named by the first argument, decodes it, shows its timeline panel and prints
// state changes and posted commands to stdout until the window closes.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    // When no icon theme is set, or only the generic hicolor one, breeze is used so the panel's
    // icons resolve.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("breeze"));
    // Exit status 2 for a missing argument, 1 when the file cannot be opened or decoded.
    if (argc < 2) {
        std::fprintf(stderr, "usage: knt_timeline_demo file.knt\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    DecodedDocument decoded;
    try {
        // Decoding reports malformed input by throwing, so it is caught and printed rather than
        // ending the program.
        decoded = TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], e.what());
        return 1;
    }
    // Preferences live only in memory, so nothing changed here outlives the process.
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    EditorState state(decoded.document, prefs.store());
    EditorTimelineHost host(state);
    TimelinePanel panel(host);
    panel.setWindowTitle(QStringLiteral("Timeline"));
    panel.resize(1400, 420);

    // Each handler flushes stdout, so a process reading through a pipe sees every line at once.
    QObject::connect(&state, &EditorState::playheadChanged, [](double t) {
        std::printf("playhead %.4f\n", t);
        std::fflush(stdout);
    });
    QObject::connect(&state, &EditorState::playStateChanged, [](bool p) {
        std::printf("playing %d\n", p ? 1 : 0);
        std::fflush(stdout);
    });
    QObject::connect(&panel, &TimelinePanel::viewportChanged, [&panel] {
        std::printf("zoomed %d start %.4f\n", panel.zoomedIn() ? 1 : 0, panel.viewportStart());
        std::fflush(stdout);
    });
    QObject::connect(CommandHub::shared(), &CommandHub::posted, [](const QString& name, const QVariantMap&) {
        std::printf("posted %s\n", qPrintable(name));
        std::fflush(stdout);
    });
    // Both shortcuts are parented to the panel, which owns and deletes them.
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), &panel);
    QObject::connect(space, &QShortcut::activated, &state, &EditorState::togglePlay);
    auto* zoom = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), &panel);
    QObject::connect(zoom, &QShortcut::activated, &panel, &TimelinePanel::toggleZoom);
    panel.show();
    // Duration is printed once, before the event loop starts.
    std::printf("duration %.4f\n", panel.duration());
    std::fflush(stdout);
    return app.exec();
}
