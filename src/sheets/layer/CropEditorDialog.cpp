/*
 * Runs the crop editor dialog for one layer. presentCropEditor checks the window, opens a session
 * through openCropEditor and records it in the editor state before building the dialog. The
 * constructor lays out a three-page area and starts loadPreview. loadPreview settles at once for
 * image or missing layers, or waits on a background decode for video. The crop itself lives in the
 * CropOverlay. finish is reached from done or the destructor and runs only once; it clears the
 * state's crop editor, then commits or cancels the session.
 */
#include "sheets/layer/CropEditorDialog.h"

#include "editor/EditorState.h"
#include "model/LayerLookup.h"
#include "render/media/BlackKey.h"
#include "render/media/FfmpegOpen.h"
#include "render/media/VideoDecoder.h"
#include "sheets/layer/CropOverlay.h"
#include "sheets/layer/SheetStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <memory>

namespace knt {

using namespace layersheets;

QImage videoPosterImage(const std::string& path, double seconds)
{
    // No decoder is made for an empty path; a decoder that fails to open, or a time with no frame,
    // also gives a null image.
    if (path.empty())
        return {};
    media::VideoDecoder decoder(media::localPathFromReference(path));
    if (!decoder.open())
        return {};
    const auto frame = decoder.frameAt(seconds, 0.5, 0.5);
    return frame ? frame->image : QImage();
}

CropEditorDialog::CropEditorDialog(EditorState& state, CropEditorSession session, QWidget* parent)
    : QDialog(parent), m_state(&state), m_session(std::move(session))
{
    setWindowTitle(tr("Crop"));
    setMinimumSize(680, 520);
    resize(820, 620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    QLabel* title = headline(tr("Crop"), this);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);

    // loadPreview and settle switch pages by index, so the order of addWidget below matters: 0
    // loading, 1 unavailable, 2 the overlay.
    m_area = new QStackedWidget(this);
    m_area->setMinimumSize(600, 380);
    auto* loadingPage = new QWidget(m_area);
    loadingPage->setAutoFillBackground(true);
    loadingPage->setBackgroundRole(QPalette::Base);
    auto* loadingLayout = new QVBoxLayout(loadingPage);
    m_spinner = new QProgressBar(loadingPage);
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(120);
    loadingLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    auto* unavailablePage = new QWidget(m_area);
    unavailablePage->setAutoFillBackground(true);
    unavailablePage->setBackgroundRole(QPalette::Base);
    auto* unavailableLayout = new QVBoxLayout(unavailablePage);
    m_unavailable = explanation(tr("Preview unavailable"), unavailablePage);
    m_unavailable->setAlignment(Qt::AlignCenter);
    unavailableLayout->addWidget(m_unavailable);
    m_overlay = new CropOverlay(m_area);
    m_area->addWidget(loadingPage);
    m_area->addWidget(unavailablePage);
    m_area->addWidget(m_overlay);
    column->addWidget(m_area, 1);

    auto* buttons = new QHBoxLayout;
    m_auto = new QPushButton(QIcon::fromTheme(QStringLiteral("tools-wizard")), tr("Auto"), this);
    setHelp(m_auto,
            tr("Detect the source's non-black bounding box (e.g. a screen-recorded window on a black "
               "background) and set the crop to it."));
    m_reset = new QPushButton(tr("Reset"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_done = new QPushButton(tr("Done"), this);
    // Only Done may be the default button, so Return accepts rather than pressing a focused Auto,
    // Reset or Cancel.
    for (QPushButton* b : {m_auto, m_reset, m_cancel})
        b->setAutoDefault(false);
    m_done->setDefault(true);
    buttons->addWidget(m_auto);
    buttons->addWidget(m_reset);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_done);
    column->addLayout(buttons);

    connect(m_auto, &QPushButton::clicked, this, &CropEditorDialog::autoDetect);
    connect(m_reset, &QPushButton::clicked, this, &CropEditorDialog::resetCrop);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    // Only the children that exist at this point get the filter.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    // Called last because settle may run before the constructor returns and uses m_overlay and
    // m_auto.
    loadPreview();
}

bool CropEditorDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // The arrow is consumed so the focused child never sees it.
            keyPressEvent(key);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

CropEditorDialog::~CropEditorDialog()
{
    // Closed without Done or Cancel (the window went away): put back what opening changed. A frame
    // still being decoded is dropped with the watcher.
    if (m_watcher)
        m_watcher->disconnect(this);
    // Does nothing when done has already finished; a dialog destroyed before that cancels the
    // session.
    finish(false);
}

const Rect& CropEditorDialog::crop() const
{
    return m_overlay->crop();
}

void CropEditorDialog::loadPreview()
{
    m_area->setCurrentIndex(0);
    // m_state is a QPointer, so a state that is already destroyed is treated like a missing layer.
    const Layer* layer = m_state ? findLayerPtr(m_state->activeScene().layers, m_session.layerID) : nullptr;
    if (!layer) {
        settle({});
        return;
    }
    // The overlay gets the layer's crop, passed through sanitizedCrop, before any picture is
    // known, so Done commits it even when no preview can be shown.
    m_overlay->setCrop(sanitizedCrop(layer->cropRect));
    if (layer->kind == LayerKind::video) {
        // The promise is shared by the worker task and this function; the watcher, a child of the
        // dialog, follows its future and calls settle on the dialog's thread when it finishes.
        auto promise = std::make_shared<QPromise<QImage>>();
        m_watcher = new QFutureWatcher<QImage>(this);
        connect(m_watcher, &QFutureWatcher<QImage>::finished, this, [this] {
            const QFuture<QImage> future = m_watcher->future();
            // A future that finished with no result settles as unavailable.
            settle(future.resultCount() > 0 ? future.result() : QImage());
        });
        m_watcher->setFuture(promise->future());
        // The path and start time are copied so the worker never reads the layer, which may change
        // while it decodes.
        const std::string path = layer->videoURL;
        const double at = layer->videoClip.sourceStart;
        promise->start();
        QThreadPool::globalInstance()->start([promise, path, at] {
            promise->addResult(videoPosterImage(path, at));
            promise->finish();
        });
        return;
    }
    // Image bytes are decoded here on the calling thread; a layer of any other kind, or an image
    // layer without data, shows the unavailable page.
    if (layer->kind == LayerKind::image && layer->imageData)
        settle(media::decodeImageBytes(*layer->imageData));
    else
        settle({});
}

void CropEditorDialog::settle(QImage preview)
{
    m_loading = false;
    if (!preview.isNull()) {
        m_overlay->setPreview(std::move(preview));
        m_area->setCurrentIndex(2);
    } else {
        m_area->setCurrentIndex(1);
    }
    // Auto is enabled only when the overlay reports a preview, so it is off on the unavailable
    // page.
    m_auto->setEnabled(m_overlay->hasPreview());
    Q_EMIT previewSettled();
}

void CropEditorDialog::autoDetect()
{
    // With no preview, or when autoCropRect finds no box, the crop is left as it is and the state
    // beeps.
    const std::optional<Rect> box = m_overlay->hasPreview() ? autoCropRect(m_overlay->preview()) : std::nullopt;
    if (!box) {
        if (m_state)
            m_state->beep();
        return;
    }
    m_overlay->setCrop(*box);
}

void CropEditorDialog::resetCrop()
{
    // {0, 0, 1, 1} is the whole source, since selectionFrame reads the crop as fractions of the
    // image rectangle.
    m_overlay->setCrop({0, 0, 1, 1});
    m_overlay->setSelectedHandle(std::nullopt);
}

void CropEditorDialog::keyPressEvent(QKeyEvent* event)
{
    int dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return QDialog::keyPressEvent(event);
    }
    // An arrow is always taken, whether or not anything moves.
    event->accept();
    const auto handle = m_overlay->selectedHandle();
    // Nudging needs a selected handle and a preview, whose pixel width and height are passed to
    // nudgeCrop with the step.
    if (!handle || !m_overlay->hasPreview())
        return;
    // Shift counts if the event carries it or the keyboard reports it held right now; the step is
    // then 10 instead of 1.
    const bool shift = ((event->modifiers() | QGuiApplication::queryKeyboardModifiers()) & Qt::ShiftModifier) != 0;
    const QImage& preview = m_overlay->preview();
    m_overlay->setCrop(
        nudgeCrop(m_overlay->crop(), *handle, dx, dy, shift ? 10 : 1, preview.width(), preview.height()));
}

void CropEditorDialog::done(int result)
{
    // finish runs before QDialog::done, so the state is committed or restored before the dialog
    // closes and reports its result.
    finish(result == QDialog::Accepted);
    QDialog::done(result);
}

void CropEditorDialog::finish(bool commit)
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_state)
        return;
    EditorState& state = *m_state;
    // The state's crop editor is cleared first, then the session is committed with the overlay's
    // crop or cancelled.
    state.setCropEditor(std::nullopt);
    if (commit)
        commitCropEditor(state, m_session, m_overlay->crop());
    else
        cancelCropEditor(state, m_session);
}

CropEditorDialog* presentCropEditor(EditorState& state, const QVariantMap& userInfo, QWidget* window)
{
    // A request for a window that is not the active one opens nothing; with no window this check
    // is skipped.
    if (window && QApplication::activeWindow() != window->window())
        return nullptr;
    // One crop editor at a time: a layer ID already recorded in the state blocks another.
    if (state.cropEditorLayerID())
        return nullptr;
    std::optional<CropEditorSession> session = openCropEditor(state, userInfo);
    if (!session)
        return nullptr;
    // The session is recorded in the state before the dialog exists, so finish has it to clear.
    state.setCropEditor(session->layerID, session->openSnapshot, session->openedFromFreshToggle);
    auto* dialog = new CropEditorDialog(state, std::move(*session), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    return dialog;
}

CropEditorDialog* presentCropEditor(EditorState& state, const Uuid& layerID, QWidget* window, bool freshToggle)
{
    QVariantMap info;
    info.insert(QStringLiteral("layerID"), QVariant::fromValue(layerID));
    if (freshToggle)
        info.insert(QStringLiteral("freshToggle"), true);
    return presentCropEditor(state, info, window);
}

} // namespace knt
