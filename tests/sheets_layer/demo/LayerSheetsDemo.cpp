// Trying the layer sheets by hand (under Xvfb): knt_layer_sheets_demo <file.knt> [mix|font|crop]
// A plain window stands in for the document window; the first three layers of the active scene are
// selected. Keys: Ctrl+Alt+M Mix & Match, Ctrl+Alt+F Replace Font, Ctrl+Alt+C crop editor on the
// first image or video layer (a picture of a window on black is added when the scene has none).
// The undo history and the selected layers' values are shown in the window.

#include "editor/EditorState.h"
#include "model/Document.h"
#include "model/LayerLookup.h"
#include "model/PreferenceStore.h"
#include "sheets/layer/CropEditorDialog.h"
#include "sheets/layer/MixMatchSheet.h"
#include "sheets/layer/ReplaceFontSheet.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace knt;

namespace {

// Depth-first and parent before children, so a picture layer wins over any picture inside it.
// Returns null when the tree holds no image or video layer.
const Layer* firstPicture(const std::vector<Layer>& layers)
{
    for (const Layer& l : layers) {
        if (l.kind == LayerKind::image || l.kind == LayerKind::video)
            return &l;
        if (const Layer* inner = firstPicture(l.children))
            return inner;
    }
    return nullptr;
}

// Paints a 1600×1000 picture, encodes it as PNG bytes in memory, and wraps them in an image layer
// shown at 800×500.
Layer windowPicture()
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.fillRect(QRect(200, 120, 1200, 760), QColor(236, 236, 240));
    p.fillRect(QRect(200, 120, 1200, 44), QColor(210, 210, 216));
    // Three small filled circles 22 px apart near the top-left of the lighter band, each in its
    // own colour.
    for (int i = 0; i < 3; ++i) {
        p.setBrush(QColor(i == 0 ? 0xff5f57 : i == 1 ? 0xfebc2e : 0x28c840));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(224 + i * 22, 142), 7, 7);
    }
    p.fillRect(QRect(240, 200, 500, 30), QColor(80, 120, 220));
    p.end();
    // QBuffer writes the PNG straight into the QByteArray. Its bytes are then copied into the
    // shared, immutable vector that the layer holds.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Layer l;
    l.kind = LayerKind::image;
    l.name = "Window capture";
    l.size = {800, 500};
    l.transform.x = 960;
    l.transform.y = 540;
    l.imageData = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
    return l;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Exit code 2 means the file argument is missing, and 1 means the file could not be opened.
    if (argc < 2) {
        std::fprintf(stderr, "usage: knt_layer_sheets_demo <file.knt> [mix|font|crop]\n");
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
    MemoryPreferenceStore prefs;
    EditorState state(std::move(decoded.document), prefs);
    // Adds the picture only when the active scene has none, at any depth, so the crop shortcut
    // always finds a layer.
    if (!firstPicture(state.activeScene().layers))
        state.liveWrite(
            [](TweenDocument& doc) { doc.modifyScene([](TweenScene& s) { s.layers.push_back(windowPicture()); }); });

    // Takes at most the first three top-level layers, in scene order.
    OrderedSet<Uuid> selection;
    for (const Layer& l : state.activeScene().layers)
        if (selection.size() < 3)
            selection.insert(l.id);
    state.setSelectedLayerIDs(selection);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Layer sheets demo"));
    auto* column = new QVBoxLayout(&window);
    auto* info = new QLabel(&window);
    info->setTextFormat(Qt::PlainText);
    info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(info);
    // Rebuilds the whole label each time. It captures state and info by reference, which stay
    // alive until app.exec() returns.
    auto refresh = [&] {
        QString text = QStringLiteral("Ctrl+Alt+M Mix & Match   Ctrl+Alt+F Replace Font   Ctrl+Alt+C Crop\n\n");
        // index() is the number of steps currently applied, so the last one's text sits at
        // index()-1; at 0 a dash is shown instead.
        text += QStringLiteral("Undo steps: %1 — last: %2\n\n")
                    .arg(state.undoStack().index())
                    .arg(state.undoStack().index() ? state.undoStack().text(state.undoStack().index() - 1)
                                                   : QStringLiteral("—"));
        // A selected ID whose layer is no longer in the active scene, for example after an undo,
        // is skipped instead of being dereferenced.
        for (const Uuid& id : state.selectedLayerIDs())
            if (const Layer* l = findLayerPtr(state.activeScene().layers, id))
                text += QStringLiteral("%1: x %2  y %3  w %4  h %5  font \"%6\"\n")
                            .arg(QString::fromStdString(l->name))
                            .arg(l->transform.x)
                            .arg(l->transform.y)
                            .arg(l->size.width)
                            .arg(l->size.height)
                            .arg(QString::fromStdString(l->fontName));
        if (const Layer* pic = firstPicture(state.activeScene().layers))
            text += QStringLiteral("\n%1 crop: %2 %3 %4 %5\n")
                        .arg(QString::fromStdString(pic->name))
                        .arg(pic->cropRect.x)
                        .arg(pic->cropRect.y)
                        .arg(pic->cropRect.width)
                        .arg(pic->cropRect.height);
        info->setText(text);
    };
    // Both signals are needed because undo and redo move the stack index as well as changing the
    // document.
    QObject::connect(&state, &EditorState::documentChanged, &window, refresh);
    QObject::connect(&state.undoStack(), &QUndoStack::indexChanged, &window, refresh);
    refresh();

    auto mix = [&] { presentMixMatchSheet(state, &window); };
    auto font = [&] { presentReplaceFontSheet(state, &window); };
    // Does nothing when the scene has no image or video layer. The last argument is true for any
    // crop mode other than manual.
    auto crop = [&] {
        if (const Layer* pic = firstPicture(state.activeScene().layers))
            presentCropEditor(state, pic->id, &window, pic->cropMode != CropMode::manual);
    };
    // Each shortcut is parented to the window, so it is deleted with it and only fires while that
    // window is active.
    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+M")), &window), &QShortcut::activated, mix);
    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+F")), &window), &QShortcut::activated, font);
    QObject::connect(new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+C")), &window), &QShortcut::activated, crop);
    window.resize(1200, 760);
    window.show();
    window.activateWindow();

    const QString which = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    QTimer::singleShot(300, &window, [&] {
        if (which == QStringLiteral("mix"))
            mix();
        else if (which == QStringLiteral("font"))
            font();
        else if (which == QStringLiteral("crop"))
            crop();
    });
    return app.exec();
}
