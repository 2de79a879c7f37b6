// Shows the inspector panel with the item editors installed, for trying them by hand (Xvfb +
// xdotool). Usage: knt_inspector_items_demo file.knt LAYER [key PROPERTY TIME | span [N] | pulse |
// clip]. Selects the layer and the item on it; prints each undo step; Ctrl+Z / Ctrl+Shift+Z undo
// and redo; Ctrl+S prints the active scene's layer as JSON.

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/items/ItemEditors.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QShortcut>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <cstdio>

using namespace knt;

// Loads a document, wraps it in an EditorState with in-memory preferences, and shows the
// InspectorPanel with item editors from makeItemEditor. It then selects the named layer and, per
// mode, one item on it, so the matching editor opens.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // A file and a layer name are required; usage errors exit with 2, and an unopenable file or a
    // missing layer exit with 1.
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s file.knt LAYER [key PROPERTY TIME | span [N] | pulse | clip]\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    TweenDocument doc =
        TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).document;
    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    // Posted messages go to a handler that does nothing.
    state.setPostHandler([](const QString&, const QVariantMap&) {});

    QWidget window;
    window.setWindowTitle(QStringLiteral("Item editors"));
    auto* column = new QVBoxLayout(&window);
    auto* panel = new inspector::InspectorPanel(state);
    panel->setItemEditorFactory([&state, panel](const inspector::InspectorTarget& t, QWidget* parent) {
        return inspector::makeItemEditor(t, state, panel->engine(), parent);
    });
    column->addWidget(panel, 1);
    auto* status = new QLabel;
    column->addWidget(status);
    // Fires on every push, undo and redo; stdout is flushed so a script driving the window sees
    // each step at once.
    QObject::connect(&state.undoStack(), &QUndoStack::indexChanged, status, [&] {
        status->setText(QStringLiteral("Undo: ") + state.undoStack().undoText());
        std::printf("undo: %s\n", qPrintable(state.undoStack().undoText()));
        std::fflush(stdout);
    });
    auto* undo = new QShortcut(QKeySequence::Undo, &window);
    QObject::connect(undo, &QShortcut::activated, &window, [&] { state.undo(); });
    auto* redo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), &window);
    QObject::connect(redo, &QShortcut::activated, &window, [&] { state.redo(); });
    const std::string layerName = argv[2];
    auto* save = new QShortcut(QKeySequence::Save, &window);
    QObject::connect(save, &QShortcut::activated, &window, [&] {
        forEachLayer(state.activeScene().layers, [&](const Layer& l, int) {
            if (l.name == layerName)
                std::printf("%s\n", l.toJson().dump().c_str());
        });
        std::fflush(stdout);
    });
    state.followTextFocus(&window);

    const Layer* layer = nullptr;
    // The first layer with the name wins.
    forEachLayer(state.activeScene().layers, [&](const Layer& l, int) {
        if (!layer && l.name == layerName)
            layer = &l;
    });
    if (!layer) {
        std::fprintf(stderr, "no layer %s\n", argv[2]);
        return 1;
    }
    const Layer l = *layer;
    state.setSelectedLayerIDs({l.id});
    const std::string mode = argc > 3 ? argv[3] : "";
    // Key mode selects each key whose property display name matches and whose time is within 0.01
    // of the argument; if several match, the last one set stays selected.
    if (mode == "key" && argc > 5) {
        for (const Keyframe& k : l.keyframes)
            if (std::string(displayName(k.property)) == argv[4] && std::abs(k.time - std::atof(argv[5])) < 0.01) {
                state.setTimelineSelection({TimelineItemRef::keyframe(l.id, k.id)});
                state.setSelectedKeyframeID(k.id);
            }
    } else if (mode == "span" && !l.spans.empty()) {
        // The span index is held to the last span, so an index that is too large picks the last
        // span.
        const std::size_t n = argc > 4 ? std::size_t(std::atoi(argv[4])) : 0;
        const TimeSpan& s = l.spans[std::min(n, l.spans.size() - 1)];
        state.setTimelineSelection({TimelineItemRef::span(l.id, s.id)});
        state.setSelectedSpanID(s.id);
    } else if (mode == "pulse" && !l.pulses.empty()) {
        // Pulse mode always picks the first pulse.
        state.setTimelineSelection({TimelineItemRef::pulse(l.id, l.pulses.front().id)});
    } else if (mode == "clip") {
        state.setTimelineSelection({TimelineItemRef::videoClip(l.id)});
    }
    window.resize(320, 760);
    window.show();
    const int code = app.exec();
    // Stops following text focus before the window and state are destroyed.
    state.followTextFocus(nullptr);
    return code;
}
