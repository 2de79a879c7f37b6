// A window holding one SceneCanvas over an editor state, for trying the canvas by hand:
//   knt_canvas_demo [document.knt]
// Space plays and pauses; Ctrl+Z and Ctrl+Shift+Z undo and redo; + and - zoom.

#include "canvas/EditorCanvasModel.h"
#include "canvas/SceneCanvas.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QFile>
#include <QShortcut>

#include <cstdio>
#include <string>

using namespace knt;

// With no argument the canvas shows a default-constructed document; with one, a file that cannot
// be opened or decoded makes the demo exit with status 1 before any window is built.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MemoryPreferenceStore prefs;
    TweenDocument doc;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        const QByteArray bytes = file.readAll();
        try {
            // Only the decoded document is kept from the result of decode; anything else it
            // returns is dropped.
            doc = TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
                      .document;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot read %s: %s\n", argv[1], e.what());
            return 1;
        }
    }
    // Each object is built over the one declared before it; locals are destroyed in reverse order,
    // so the canvas goes before the model, the model before the state, and the state before the
    // document and preferences it was given.
    EditorState state(doc, prefs);
    EditorCanvasModel model(state);
    SceneCanvas canvas(model);
    followEditor(&canvas, state);
    SceneCanvas::Callbacks callbacks;
    // The callbacks only print to stdout, so nudges, Delete and Return can be watched without
    // changing the document.
    callbacks.onNudge = [&](double dx, double dy) { std::printf("nudge %g %g\n", dx, dy); };
    callbacks.onDeleteKey = [] { std::printf("delete\n"); };
    callbacks.onReturnKey = [] { std::printf("return\n"); };
    canvas.setCallbacks(callbacks);
    // The shortcuts are parented to the canvas and declared after it, so they are destroyed first;
    // their lambdas capture state and canvas by reference, and both live until main returns.
    QShortcut play(QKeySequence(Qt::Key_Space), &canvas, [&] { state.togglePlay(); });
    QShortcut undo(QKeySequence::Undo, &canvas, [&] { state.undo(); });
    QShortcut redo(QKeySequence::Redo, &canvas, [&] { state.redo(); });
    QShortcut zoomIn(QKeySequence(Qt::Key_Plus), &canvas, [&] { canvas.zoomIn(); });
    QShortcut zoomOut(QKeySequence(Qt::Key_Minus), &canvas, [&] { canvas.zoomOut(); });
    canvas.setWindowTitle("Canvas");
    canvas.resize(1400, 850);
    canvas.show();
    // The event loop runs until the window closes; its result becomes the exit status.
    return app.exec();
}
