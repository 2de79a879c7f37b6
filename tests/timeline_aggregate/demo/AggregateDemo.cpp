// The all-layers rows of a document on their own, for trying them by hand:
// knt_aggregate_demo file.knt. Ctrl+Z undoes, Ctrl+Shift+Z redoes, Escape selects no layer; every undo step, selection
// change and playhead move is printed, so a script driving the window can read what happened.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "timeline/EditorTimelineHost.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineTrackArea.h"
#include "timeline/tracks/aggregate/AggregateRows.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QShortcut>
#include <QUndoStack>

#include <cstdio>

using namespace knt;

namespace {

// Same routing as in the tests: aggregate rows for a group's kinds and for every all-layers kind,
// and the base factory's row for the rest.
class AggregateFactory final : public TimelineRowFactory {
public:
    std::shared_ptr<TimelineRow> makeLayerRow(SectionRow kind, const Uuid& layerID, TimelinePanel& panel) override
    {
        if (auto row = makeGroupAggregateRow(kind, layerID, panel))
            return row;
        return TimelineRowFactory::makeLayerRow(kind, layerID, panel);
    }
    std::shared_ptr<TimelineRow> makeAllLayersRow(AllLayersRow kind, TimelinePanel& panel) override
    {
        return makeAllLayersAggregateRow(kind, panel);
    }
};

} // namespace

// Exits with 2 when the file argument is missing and 1 when the file cannot be opened or decoded;
// otherwise it returns the event loop's result.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: knt_aggregate_demo file.knt\n");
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
        // decode reads the whole file through a byte view. Any std::exception it throws is caught
        // and printed with its message, and main returns 1.
        decoded = TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], e.what());
        return 1;
    }
    // An in-memory preference store, installed as the shared one before the state is built from
    // it. It lives until main returns, as long as the window.
    Preferences prefs(std::make_unique<MemoryPreferenceStore>());
    Preferences::setShared(&prefs);
    EditorState state(decoded.document, prefs.store());
    EditorTimelineHost host(state);
    TimelinePanel panel(host);
    panel.setRowFactory(std::make_shared<AggregateFactory>());
    panel.setWindowTitle(QStringLiteral("Aggregate rows"));
    panel.resize(1400, 420);

    // Each line is flushed at once, so a script reading stdout sees it as it happens rather than
    // when the buffer fills.
    QObject::connect(&state.undoStack(), &QUndoStack::indexChanged, [&state](int index) {
        std::printf("undo index %d text \"%s\"\n", index, qPrintable(state.undoStack().undoText()));
        std::fflush(stdout);
    });
    QObject::connect(&state, &EditorState::timelineSelectionChanged, [&state] {
        std::printf("timeline selection %zu\n", state.timelineSelection().size());
        std::fflush(stdout);
    });
    QObject::connect(&state, &EditorState::selectionChanged, [&state] {
        std::printf("selected layers %zu\n", state.selectedLayerIDs().size());
        std::fflush(stdout);
    });
    // The shortcuts are parented to the panel, which then owns and deletes them.
    auto* undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), &panel);
    QObject::connect(undo, &QShortcut::activated, [&state] { state.undoStack().undo(); });
    auto* redo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), &panel);
    QObject::connect(redo, &QShortcut::activated, [&state] { state.undoStack().redo(); });
    // Escape: no layer selected, back to the all-layers section.
    auto* none = new QShortcut(QKeySequence(Qt::Key_Escape), &panel);
    QObject::connect(none, &QShortcut::activated, [&state] { state.setSelectedLayerIDs({}); });
    panel.show();
    // Printed after show, so a script can turn times into window points from the axis left and
    // width.
    std::printf("duration %.4f axis %.1f %.1f\n", panel.duration(), panel.axis().left, panel.axis().width);
    std::fflush(stdout);
    return app.exec();
}
