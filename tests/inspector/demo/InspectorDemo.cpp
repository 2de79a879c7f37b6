// Shows the inspector panel beside the active scene's layers, to try it by hand (Xvfb + xdotool).
// Usage: knt_inspector_demo [file.knt] [layer name to select]. Prints each undo step; Ctrl+Z and
// Ctrl+Shift+Z undo and redo (held back while a number field is edited).

#include "core/CommandHub.h"
#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

using namespace knt;

// Builds a window with the active scene's layers in a list on the left and an inspector panel
// above a status label on the right, all sharing one EditorState. That state uses the document
// decoded from the optional file, or a default document when no file is given. Rows are indented
// two spaces per depth, and the parallel ids vector maps each row back to its layer id in
// forEachLayer order. Each change of the undo index updates the label and prints the undo text,
// and posted notifications are printed too. The second argument selects the first row whose text
// contains it, and text-focus following is cleared after exec returns.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));

    TweenDocument doc;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 1;
        }
        const QByteArray bytes = file.readAll();
        doc =
            TweenDocument::decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))).document;
    }
    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    state.setPostHandler([](const QString& name, const QVariantMap& info) {
        std::printf("posted: %s\n", qPrintable(name));
        std::fflush(stdout);
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("Inspector"));
    auto* row = new QHBoxLayout(&window);
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFixedWidth(220);
    std::vector<Uuid> ids;
    forEachLayer(state.activeScene().layers, [&](const Layer& l, int depth) {
        list->addItem(QString(depth * 2, QLatin1Char(' ')) + QString::fromStdString(l.name));
        ids.push_back(l.id);
    });
    row->addWidget(list);
    auto* column = new QVBoxLayout;
    auto* panel = new inspector::InspectorPanel(state);
    panel->setFixedWidth(280);
    column->addWidget(panel, 1);
    auto* status = new QLabel;
    column->addWidget(status);
    row->addLayout(column);

    QObject::connect(list, &QListWidget::itemSelectionChanged, &window, [&] {
        OrderedSet<Uuid> selected;
        for (QListWidgetItem* item : list->selectedItems())
            selected.insert(ids[std::size_t(list->row(item))]);
        state.setSelectedLayerIDs(selected);
    });
    QObject::connect(&state.undoStack(), &QUndoStack::indexChanged, status, [&] {
        status->setText(QStringLiteral("Undo: ") + state.undoStack().undoText());
        std::printf("undo: %s\n", qPrintable(state.undoStack().undoText()));
        std::fflush(stdout);
    });
    auto* undo = new QShortcut(QKeySequence::Undo, &window);
    QObject::connect(undo, &QShortcut::activated, &window, [&] { state.undo(); });
    auto* redo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+Z")), &window);
    QObject::connect(redo, &QShortcut::activated, &window, [&] { state.redo(); });
    state.followTextFocus(&window);

    if (argc > 2) {
        const auto items = list->findItems(QString::fromLocal8Bit(argv[2]), Qt::MatchContains);
        if (!items.isEmpty())
            items.first()->setSelected(true);
    }
    window.resize(560, 900);
    window.show();
    const int code = app.exec();
    state.followTextFocus(nullptr);
    return code;
}
