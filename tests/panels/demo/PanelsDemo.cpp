// Shows the layer panel and the scene strip for a document, to try them by hand (Xvfb + xdotool).
// Usage: knt_panels_demo [--dark] [--fixture | file.knt]. Prints each undo step and scene switch on
// standard output. --dark shows them in a dark palette.

#include "core/CommandHub.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/PreferenceStore.h"
#include "panels/LayerPanel.h"
#include "panels/SceneStrip.h"
#include "panels/SceneStripOps.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace knt;

// Reads the options, builds the document, puts the layer panel beside a status label with the
// scene strip under both, and runs the event loop until the window closes.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Fusion draws with the application palette, so the colours set for --dark below take effect
    // in its widgets.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Icons missing from the current theme are looked up in breeze, and breeze becomes the theme
    // outright when none is set or only hicolor is.
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("breeze"));

    // Options are read in a fixed order, and arg moves past each one taken: "--dark file.knt"
    // takes --dark at 1 and reads the file at 2, while "file.knt --dark" opens the file and
    // ignores --dark.
    int arg = 1; // the first argument after the options
    if (argc > arg && QString::fromLocal8Bit(argv[arg]) == QLatin1String("--dark")) {
        // Only these seven roles are set; every other role keeps the default palette's colour.
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(50, 50, 52));
        dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
        dark.setColor(QPalette::Base, QColor(30, 30, 32));
        dark.setColor(QPalette::Text, QColor(235, 235, 235));
        dark.setColor(QPalette::Button, QColor(60, 60, 62));
        dark.setColor(QPalette::ButtonText, QColor(235, 235, 235));
        dark.setColor(QPalette::Highlight, QColor(10, 132, 255));
        QApplication::setPalette(dark);
        ++arg;
    }
    // With neither --fixture nor a path, the document stays as TweenDocument builds it by default.
    TweenDocument doc;
    if (argc > arg && QString::fromLocal8Bit(argv[arg]) == QLatin1String("--fixture")) {
        // Three scenes; the first with a group, a hidden and a locked layer.
        auto layer = [](const char* name, LayerKind kind, ColorRGBA fill) {
            Layer l;
            l.name = name;
            l.kind = kind;
            l.fill = fill;
            return l;
        };
        // The group holds three children, so the panel has one level of nesting to show.
        Layer card = layer("Card", LayerKind::group, {1, 1, 1, 1});
        card.children = {layer("Card Background", LayerKind::rectangle, {0.9, 0.9, 0.95, 1}),
                         layer("Title", LayerKind::text, {0, 0, 0, 0}),
                         layer("Icon", LayerKind::ellipse, {1, 0.5, 0.2, 1})};
        Layer hidden = layer("Hidden Note", LayerKind::text, {0, 0, 0, 0});
        hidden.isHidden = true;
        Layer locked = layer("Backdrop", LayerKind::rectangle, {0.2, 0.5, 1, 1});
        locked.isLocked = true;
        Layer cursor = layer("Arrow", LayerKind::cursor, {0, 0, 0, 0});
        doc.scenes.clear();
        TweenScene first;
        // The locked backdrop comes first in the list, ahead of the group, the hidden note, the
        // badge and the cursor.
        first.layers = {locked, card, hidden, layer("Badge", LayerKind::ellipse, {0.9, 0.2, 0.3, 1}), cursor};
        TweenScene second;
        second.layers = {layer("Photo", LayerKind::image, {0.5, 0.5, 0.5, 1})};
        TweenScene third;
        // Only the third scene gets a name; the status text shows an empty name for the other two
        // through value_or("").
        third.name = "Outro";
        doc.scenes = {first, second, third};
        // Set after the scenes are placed in the document, on the first scene only.
        doc.scenes[0].transition = SceneTransition{SceneTransitionKind::zoom, 0.5};
        DocumentAudio music;
        music.urlString = "/music/A Very Long Background Track Name For The Product Launch.mp3";
        doc.audio = music;
    } else if (argc > arg) {
        QFile file(QString::fromLocal8Bit(argv[arg]));
        // A file that cannot be opened ends the demo with exit code 1.
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", argv[arg]);
            return 1;
        }
        const QByteArray bytes = file.readAll();
        // Only the decoded document is kept; the decode report is not looked at, so a file that
        // reads with problems still opens with whatever document decode returns.
        doc =
            TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).document;
    }
    // prefs is declared before state, so as a local it is destroyed after state.
    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    // Editor posts go to the shared hub, and that is how the KNTSceneCreated subscription below
    // receives them.
    state.setPostHandler([](const QString& name, const QVariantMap& info) { CommandHub::shared()->post(name, info); });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Panels"));
    // Widgets put into these layouts end up as children of window, so the raw new calls are freed
    // with window.
    auto* column = new QVBoxLayout(&window);
    auto* row = new QHBoxLayout;
    auto* panel = new LayerPanel(state);
    // The test always answers true, so the panel acts as the command target.
    panel->setCommandTargetTest([] { return true; });
    panel->setFixedWidth(240);
    row->addWidget(panel);
    auto* status = new QLabel;
    status->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Stretch 1 gives the label all the width the 240-pixel panel leaves.
    row->addWidget(status, 1);
    column->addLayout(row, 1);
    auto* strip = new SceneStrip(state);
    // Fixing the strip's height to its hint sends all extra vertical space to the row, which has
    // stretch 1.
    strip->setFixedHeight(strip->sizeHint().height());
    column->addWidget(strip);

    // Captures state and status by reference; both are locals that outlive the event loop.
    auto report = [&] {
        const auto& d = state.document();
        // The index is 0-based and shown 1-based: index 0 of 3 scenes reads "Active scene: 1 of
        // 3".
        QString text = QStringLiteral("Active scene: %1 of %2\nSelected layers: %3\nUndo: %4\nChanges: %5")
                           .arg(d.activeSceneIndex + 1)
                           .arg(d.scenes.size())
                           .arg(state.selectedLayerIDs().size())
                           .arg(state.undoStack().undoText())
                           .arg(state.changeCount());
        // Adds one line per scene with its name and the tooltip text of its transition.
        for (std::size_t i = 0; i < d.scenes.size(); ++i)
            text += QStringLiteral("\nScene %1 \"%2\": %3")
                        .arg(i + 1)
                        .arg(QString::fromStdString(d.scenes[i].name.value_or("")))
                        .arg(QString::fromStdString(scenestrip::transitionTooltip(d.scenes[i].transition)));
        status->setText(text);
    };
    // status is the context object, so these connections end when the label is destroyed.
    QObject::connect(&state, &EditorState::documentChanged, status, report);
    QObject::connect(&state, &EditorState::selectionChanged, status, report);
    // Each move of the undo index prints the current undo text, and the flush lets a script
    // reading the pipe see every line at once.
    QObject::connect(&state.undoStack(), &QUndoStack::indexChanged, status, [&] {
        std::printf("undo: %s\n", qPrintable(state.undoStack().undoText()));
        std::fflush(stdout);
    });
    // window is the subscriber, so the subscription is tied to the window.
    CommandHub::shared()->subscribe(&window, QStringLiteral("KNTSceneCreated"), [](const QVariantMap&) {
        std::printf("posted: KNTSceneCreated\n");
        std::fflush(stdout);
    });
    // Called once by hand, because no signal fires before the first edit.
    report();
    window.resize(900, 560);
    window.show();
    return app.exec();
}
