// Trying the timeline sheets by hand (under Xvfb): knt_sheets_demo <file.knt> move|dilate|retime
// A plain window stands in for the document window; the first three keyframes or pulses of the scene
// are selected; the sheet opens over the window. Undo history is printed when the program ends.

#include "commands/retime/RetimeRows.h"
#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/PreferenceStore.h"
#include "sheets/TimelineSheets.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace knt;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Both the file and the sheet name are needed. Bad usage exits with 2 and an unreadable file
    // exits with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: knt_sheets_demo <file.knt> move|dilate|retime\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    DecodedDocument decoded =
        TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // prefs is declared before state, so it outlives the editor state built over it.
    MemoryPreferenceStore prefs;
    EditorState state(std::move(decoded.document), prefs);

    OrderedSet<TimelineItemRef> selection;
    for (const RetimeRow& r : retimeLeafRows(state.activeScene())) {
        // Instants (keyframes, pulses) are the ones a person would move around.
        if (selection.size() >= 3)
            break;
        // A row passes only if it has a source and no duration, so spans of time are skipped. The
        // cap of three is checked before each row.
        if (!r.source || r.duration)
            continue;
        const RetimeSource& s = *r.source;
        // Each source kind maps to the matching timeline reference; a video clip is addressed by
        // its layer alone.
        switch (s.kind) {
        case RetimeSource::Case::span:
            selection.insert(TimelineItemRef::span(s.layerID, s.itemID));
            break;
        case RetimeSource::Case::pulse:
            selection.insert(TimelineItemRef::pulse(s.layerID, s.itemID));
            break;
        case RetimeSource::Case::keyframe:
            selection.insert(TimelineItemRef::keyframe(s.layerID, s.itemID));
            break;
        case RetimeSource::Case::wait:
            selection.insert(TimelineItemRef::waitTail(s.layerID, s.itemID));
            break;
        case RetimeSource::Case::videoClip:
            selection.insert(TimelineItemRef::videoClip(s.layerID));
            break;
        }
    }
    // The selection is set once, before any sheet is presented 200 ms later.
    state.setTimelineSelection(selection);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Sheets demo"));
    auto* column = new QVBoxLayout(&window);
    auto* info = new QLabel(&window);
    column->addWidget(info);
    // The label shows the undo index and the text of the step just below it. At index 0 there is
    // no step to name, so it shows a dash.
    auto refresh = [&] {
        info->setText(QStringLiteral("Undo steps: %1 — last: %2")
                          .arg(state.undoStack().index())
                          .arg(state.undoStack().index() ? state.undoStack().text(state.undoStack().index() - 1)
                                                         : QStringLiteral("—")));
    };
    // The label refreshes both on document edits and when the undo index moves, so undo and redo
    // update it too.
    QObject::connect(&state, &EditorState::documentChanged, &window, refresh);
    QObject::connect(&state.undoStack(), &QUndoStack::indexChanged, &window, refresh);
    refresh();
    window.resize(1200, 760);
    window.show();

    const QString which = QString::fromLatin1(argv[2]);
    // The sheet is presented from the event loop after the window has been shown. Any name other
    // than move or dilate opens the retime sheet.
    QTimer::singleShot(200, &window, [&] {
        if (which == QStringLiteral("move"))
            presentMoveSheet(state, &window);
        else if (which == QStringLiteral("dilate"))
            presentDilateSheet(state, &window);
        else
            presentRetimeSheet(state, &window);
    });
    const int rc = app.exec();
    // After the loop ends, every command on the stack is printed, including any undone past the
    // current index.
    for (int i = 0; i < state.undoStack().count(); ++i)
        std::printf("step %d: %s\n", i, qPrintable(state.undoStack().text(i)));
    return rc;
}
