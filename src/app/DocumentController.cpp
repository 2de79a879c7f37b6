#include "app/DocumentController.h"

#include "app/DocumentPrompts.h"
#include "app/WindowPlacement.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "model/DocumentFile.h"
#include "model/MappedFile.h"
#include "window/EditorWindow.h"
#include "window/MenuStateHub.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace knt {

namespace {

DocumentPrompts::ReadReport readReportKind(const DecodeReport& report)
{
    return report.onlyRenewedIds() ? DocumentPrompts::ReadReport::idsRenewed
                                   : DocumentPrompts::ReadReport::partsLeftOut;
}

// The size and modification time of a regular file; nullopt when there is none at `path`.
std::optional<FileStamp> statFile(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileStamp stamp;
    stamp.size = qint64(st.st_size);
    stamp.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return stamp;
}

QByteArray hashBytes(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256);
}

// A hash of the file's bytes; empty when it cannot be read.
QByteArray hashFile(const QString& path)
{
    const MappedFile mapped(QFile::encodeName(path).toStdString());
    if (mapped.mapped()) {
        QByteArray hash = hashBytes(mapped.text());
        return mapped.changed() ? QByteArray() : hash;
    }
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

// The file as it is now, hash included.
std::optional<FileStamp> stampFile(const QString& path)
{
    std::optional<FileStamp> stamp = statFile(path);
    if (stamp)
        stamp->hash = hashFile(path);
    return stamp;
}

struct ReadResult {
    std::optional<DecodedDocument> decoded;
    QString error;
    std::optional<FileStamp> stamp; // the file that was read
};

ReadResult readDocumentFile(const QString& path, const DocumentReadLimits& limits)
{
    ReadResult result;
    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = QStringLiteral("The file does not exist.");
        return result;
    }
    if (!info.isFile()) {
        result.error = QStringLiteral("It is not a regular file.");
        return result;
    }
    if (info.size() < 0 || std::uint64_t(info.size()) > limits.fileBytes) {
        result.error = QStringLiteral("The file is too large to be a document.");
        return result;
    }
    // The file is read mapped: its pages are the system's file cache (which it can drop and read
    // again), not a copy of gigabytes in the editor's own memory. Where it cannot be mapped, it is
    // read into memory and that copy counts against the limit.
    DocumentReadLimits read = limits;
    result.stamp = statFile(path);
    std::string_view text;
    QByteArray bytes;
    const MappedFile mapped(QFile::encodeName(path).toStdString());
    if (mapped.mapped()) {
        text = mapped.text();
        read.textMapped = true;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            result.error = file.errorString();
            return result;
        }
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            result.error = file.errorString();
            return result;
        }
        text = std::string_view(bytes.constData(), std::size_t(bytes.size()));
    }
    // Sized up before it is read: a document the editor cannot hold is refused with a message naming
    // the limit (decodeDocumentFile) instead of exhausting the machine.
    try {
        result.decoded = decodeDocumentFile(text, read);
    } catch (const std::exception& e) {
        result.error = QString::fromUtf8(e.what());
    }
    if (result.decoded && result.stamp)
        result.stamp->hash = hashBytes(text);
    if (mapped.changed()) {
        // Another program shrank the file while it was read: what was read is not the file.
        result.decoded.reset();
        result.error = QStringLiteral("The file changed while it was being read. Try opening it again.");
    }
    return result;
}

} // namespace

// The content last saved or opened, its layers shared with the undo history: comparing it with the
// document costs one pass over the layers and keeps no second copy of the file's text or tree.
struct SavedContent {
    EditorState::ContentMark mark;
};

QString canonicalDocumentPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// ---- DocumentHandle ----------------------------------------------------------------------------

DocumentHandle::DocumentHandle(std::unique_ptr<EditorState> state, QString path, DecodeReport report,
                               int untitledNumber)
    : m_state(std::move(state)), m_path(std::move(path)), m_report(std::move(report)), m_untitledNumber(untitledNumber)
{
    markSaved();
    connect(m_state.get(), &EditorState::documentChanged, this, &DocumentHandle::refreshModified);
}

DocumentHandle::~DocumentHandle() = default;

QString DocumentHandle::displayName() const
{
    if (!m_path.isEmpty())
        return QFileInfo(m_path).completeBaseName();
    return m_untitledNumber <= 1 ? QStringLiteral("Untitled") : QStringLiteral("Untitled %1").arg(m_untitledNumber);
}

const TweenDocument& DocumentHandle::document() const
{
    return m_state->document();
}

bool DocumentHandle::isModified() const
{
    const std::uint64_t count = m_state->changeCount();
    if (count == m_savedChangeCount)
        return false;
    if (count != m_checkedChangeCount) {
        m_checkedModified = !m_savedContent || !m_state->hasContent(m_savedContent->mark);
        m_checkedChangeCount = count;
    }
    return m_checkedModified;
}

void DocumentHandle::markSaved()
{
    m_savedChangeCount = m_state->changeCount();
    m_savedContent = std::make_unique<SavedContent>(SavedContent{m_state->markContent()});
    m_checkedChangeCount = m_savedChangeCount;
    m_checkedModified = false;
    refreshModified();
}

void DocumentHandle::refreshModified()
{
    const bool modified = isModified();
    if (modified != m_lastModified) {
        m_lastModified = modified;
        emit modifiedChanged(modified);
    }
}

// ---- DocumentController ------------------------------------------------------------------------

namespace {

// Watches the keys of the whole application for Save and Save As typed while a popover, a menu or
// a sheet of a document window has the keyboard: the window's own shortcuts do not reach past
// them. A popover or menu closes first; a sheet stays open while the document saves.
class SaveKeyFilter final : public QObject {
public:
    SaveKeyFilter(DocumentController& controller, QObject* parent) : QObject(parent), m_controller(controller) { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeyCombination combo = key->keyCombination();
        const bool save = combo == QKeyCombination(Qt::ControlModifier, Qt::Key_S);
        const bool saveAs = combo == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S);
        if (!save && !saveAs)
            return false;
        QWidget* popup = QApplication::activePopupWidget();
        QWidget* modal = popup ? nullptr : QApplication::activeModalWidget();
        QWidget* over = popup ? popup : modal;
        if (!over || !qobject_cast<QWidget*>(watched))
            return false;
        // The controller's own questions and file dialogs answer for themselves.
        if (modal &&
            (qobject_cast<QFileDialog*>(modal) || qobject_cast<QMessageBox*>(modal) ||
             modal->inherits("QProgressDialog")))
            return false;
        DocumentHandle* document = documentOf(over);
        if (!document)
            return false;
        if (popup) {
            for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i)
                QApplication::activePopupWidget()->close();
        }
        QPointer<DocumentHandle> target(document);
        DocumentController* controller = &m_controller;
        QTimer::singleShot(0, this, [controller, target, saveAs] {
            if (!target)
                return;
            if (saveAs)
                controller->saveAs(*target);
            else
                controller->save(*target);
        });
        return true;
    }

private:
    DocumentHandle* documentOf(QWidget* widget) const
    {
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            for (DocumentHandle* document : m_controller.documents()) {
                if (document->window() == w)
                    return document;
            }
        }
        return nullptr;
    }

    DocumentController& m_controller;
};

} // namespace

DocumentController::DocumentController(Preferences& prefs, DocumentPrompts& prompts, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_prompts(prompts)
{
    m_factory = [](DocumentHandle& document) { return makeEditorWindow(document.state()); };
    if (qApp)
        qApp->installEventFilter(new SaveKeyFilter(*this, this));
}

DocumentController::~DocumentController()
{
    for (DocumentHandle* document : m_documents) {
        delete document->m_window.data();
        delete document;
    }
}

void DocumentController::setWindowFactory(WindowFactory factory)
{
    m_factory = std::move(factory);
}

int DocumentController::nextUntitledNumber() const
{
    int number = 1;
    for (;;) {
        const bool taken = std::any_of(m_documents.begin(), m_documents.end(), [&](DocumentHandle* d) {
            return d->m_path.isEmpty() && d->m_untitledNumber == number;
        });
        if (!taken)
            return number;
        ++number;
    }
}

namespace {
void keepOnScreen(QWidget* window);
} // namespace

DocumentHandle* DocumentController::adopt(TweenDocument document, QString path, DecodeReport report)
{
    auto state = std::make_unique<EditorState>(std::move(document), m_prefs.store());
    // An edit refused (grouping past what a file holds, a command with nothing to act on) sounds
    // the system alert.
    state->setBeepHandler([] { QApplication::beep(); });
    auto* handle = new DocumentHandle(std::move(state), std::move(path), std::move(report), nextUntitledNumber());
    QPointer<QWidget> previous = m_lastActive ? m_lastActive->m_window : nullptr;
    m_documents.push_back(handle);
    m_lastActive = handle;

    QWidget* window = m_factory(*handle);
    handle->m_window = window;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    placeWindow(*handle, previous);
    window->installEventFilter(this);
    // The title and the menus (Revert needs a file and changes) follow the file and its changes.
    const auto follow = [this, handle] {
        updateTitle(*handle);
        MenuStateHub::shared().invalidate();
    };
    connect(handle, &DocumentHandle::modifiedChanged, this, follow);
    connect(handle, &DocumentHandle::pathChanged, this, follow);
    updateTitle(*handle);
    window->show();
    // The frame the window system drew may differ from the one expected: keep the window within
    // the screen once it is known (at once here, or when the window manager has framed it).
    keepOnScreen(window);
    QTimer::singleShot(300, window, [window] { keepOnScreen(window); });
    window->raise();
    window->activateWindow();
    emit documentOpened(handle);
    return handle;
}

namespace {

QScreen* screenForNewWindow(const QWidget* previous)
{
    if (previous && previous->isVisible() && previous->screen())
        return previous->screen();
    if (const QWidget* active = QApplication::activeWindow(); active && active->screen())
        return active->screen();
    if (QScreen* underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return QGuiApplication::primaryScreen();
}

// The frame the window system draws, measured on a window that shows; a title bar's worth where
// none shows yet and a window manager may draw one.
QMargins expectedFrame(const QWidget* previous)
{
    if (const QMargins m = frameMarginsOf(previous); !m.isNull())
        return m;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (const QMargins m = frameMarginsOf(w); !m.isNull())
            return m;
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return {1, 30, 1, 1};
    return {};
}

// "path" NUL "geometry in base 64": the state a document's window had when it closed.
constexpr QChar kFrameSeparator = QChar(0x0);

void keepOnScreen(QWidget* window)
{
    if (!window->isVisible() || window->isMaximized() || window->isFullScreen() || !window->screen())
        return;
    const QRect available = window->screen()->availableGeometry();
    if (available.contains(window->frameGeometry()))
        return;
    const QMargins frame = frameMarginsOf(window);
    const QSize room =
        (available.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom())).expandedTo(QSize(1, 1));
    window->setMinimumSize(window->minimumSize().boundedTo(room));
    const QSize size = window->size().boundedTo(room);
    const QSize outer = size + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    QPoint at = window->frameGeometry().topLeft();
    at.setX(std::clamp(at.x(), available.left(), std::max(available.left(), available.right() + 1 - outer.width())));
    at.setY(std::clamp(at.y(), available.top(), std::max(available.top(), available.bottom() + 1 - outer.height())));
    window->setGeometry(QRect(at + QPoint(frame.left(), frame.top()), size));
}

} // namespace

void DocumentController::placeWindow(DocumentHandle& document, const QWidget* previous)
{
    QWidget* window = document.m_window;
    QScreen* screen = screenForNewWindow(previous);
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), kDefaultWindowSize);
    const QMargins frame = expectedFrame(previous);
    // The minimum never holds a window past the screen it opens on.
    const QSize room =
        (available.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom())).expandedTo(QSize(1, 1));
    window->setMinimumSize(window->minimumSize().expandedTo(kMinimumWindowSize).boundedTo(room));
    // A document reopened takes the place and state (maximised, full screen) its window last had.
    if (!document.m_path.isEmpty()) {
        const QString prefix = document.m_path + kFrameSeparator;
        for (const QString& entry : m_prefs.stringList(prefkeys::documentWindowFrames)) {
            if (entry.startsWith(prefix) &&
                window->restoreGeometry(QByteArray::fromBase64(entry.mid(prefix.size()).toLatin1())))
                return;
        }
    }
    const std::optional<QRect> previousFrame = previous && previous->isVisible() && previous->screen() == screen &&
            !previous->isMaximized() && !previous->isFullScreen()
        ? std::optional<QRect>(previous->frameGeometry())
        : std::nullopt;
    window->setGeometry(placeDocumentWindow(available, kDefaultWindowSize, frame, previousFrame));
}

void DocumentController::rememberWindow(const DocumentHandle& document)
{
    if (document.m_path.isEmpty() || !document.m_window)
        return;
    const QString prefix = document.m_path + kFrameSeparator;
    QStringList list = m_prefs.stringList(prefkeys::documentWindowFrames);
    list.erase(std::remove_if(list.begin(), list.end(), [&](const QString& e) { return e.startsWith(prefix); }),
               list.end());
    list.prepend(prefix + QString::fromLatin1(document.m_window->saveGeometry().toBase64()));
    while (list.size() > kMaxRecentDocuments)
        list.removeLast();
    m_prefs.setStringList(prefkeys::documentWindowFrames, list);
}

void DocumentController::updateTitle(DocumentHandle& document)
{
    if (!document.m_window)
        return;
    document.m_window->setWindowTitle(document.displayName() + QStringLiteral("[*] \u2014 Kinetrope"));
    document.m_window->setWindowModified(document.isModified());
    if (!document.m_path.isEmpty())
        document.m_window->setWindowFilePath(document.m_path);
}

DocumentHandle* DocumentController::newDocument()
{
    return adopt(TweenDocument(m_prefs.store()), QString(), DecodeReport());
}

DocumentHandle* DocumentController::findByPath(const QString& path) const
{
    const QString wanted = canonicalDocumentPath(path);
    for (DocumentHandle* document : m_documents) {
        if (!document->m_path.isEmpty() && canonicalDocumentPath(document->m_path) == wanted)
            return document;
    }
    return nullptr;
}

DocumentHandle* DocumentController::openDocument(const QString& rawPath)
{
    const QString path = QFileInfo(rawPath).absoluteFilePath();
    if (DocumentHandle* open = findByPath(path)) {
        if (open->m_window) {
            open->m_window->show();
            open->m_window->raise();
            open->m_window->activateWindow();
        }
        m_lastActive = open;
        return open;
    }
    ReadResult read = readDocumentFile(path, m_limits);
    const QString name = QFileInfo(path).fileName();
    if (!read.decoded) {
        removeRecent(path);
        m_prompts.showError(QApplication::activeWindow(), documenttext::couldNotOpen(name), read.error);
        return nullptr;
    }
    // Any document made takes a pending canvas size away, so it cannot surprise a later one.
    (void)TweenDocument::defaultStartingScenes(m_prefs.store());

    DecodeReport report = std::move(read.decoded->report);
    const bool dropped = !report.empty();
    const auto kind = readReportKind(report);
    const QString details = QString::fromStdString(report.toString());
    DocumentHandle* handle = adopt(std::move(read.decoded->document), canonicalDocumentPath(path), std::move(report));
    handle->m_diskStamp = std::move(read.stamp);
    addRecent(handle->m_path);
    if (dropped)
        m_prompts.warnDroppedParts(handle->m_window, handle->displayName(), details, kind);
    return handle;
}

DocumentHandle* DocumentController::openDocumentWithDialog(QWidget* parent)
{
    const std::optional<QString> path = m_prompts.askOpenPath(parent);
    if (!path)
        return nullptr;
    return openDocument(*path);
}

bool DocumentController::fileChangedOnDisk(const DocumentHandle& document) const
{
    if (!document.m_diskStamp)
        return false;
    const std::optional<FileStamp> now = statFile(document.m_path);
    if (!now)
        return false; // deleted (or replaced by something that is no file): written again
    if (now->size != document.m_diskStamp->size || now->modifiedNs != document.m_diskStamp->modifiedNs)
        return true;
    // The same size and time: the bytes tell (a program may keep the time, or write within its tick).
    return hashFile(document.m_path) != document.m_diskStamp->hash;
}

bool DocumentController::save(DocumentHandle& document)
{
    if (document.m_path.isEmpty())
        return saveAs(document);
    // Another program wrote the file since it was read or written here: saving would lose that.
    if (fileChangedOnDisk(document)) {
        switch (m_prompts.askSaveOverChangedFile(document.m_window, document.displayName())) {
        case DocumentPrompts::ChangedFileChoice::saveAs:
            return saveAs(document);
        case DocumentPrompts::ChangedFileChoice::overwrite:
            break;
        case DocumentPrompts::ChangedFileChoice::cancel:
            return false;
        }
    }
    if (!document.m_report.empty() && !document.m_droppedPartsConfirmed) {
        switch (m_prompts.askSaveOverDroppedParts(document.m_window, document.displayName(),
                                                  readReportKind(document.m_report))) {
        case DocumentPrompts::DroppedPartsChoice::saveAs:
            return saveAs(document);
        case DocumentPrompts::DroppedPartsChoice::replace:
            document.m_droppedPartsConfirmed = true;
            break;
        case DocumentPrompts::DroppedPartsChoice::cancel:
            return false;
        }
    }
    return saveTo(document, document.m_path);
}

bool DocumentController::saveAs(DocumentHandle& document)
{
    QString suggested = document.m_path;
    if (suggested.isEmpty())
        suggested = QDir::home().filePath(document.displayName() + QStringLiteral(".knt"));
    const std::optional<QString> path = m_prompts.askSavePath(document.m_window, suggested);
    if (!path)
        return false;
    QString target = *path;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".knt");
    if (DocumentHandle* other = findByPath(target); other && other != &document) {
        m_prompts.showError(document.m_window, documenttext::couldNotSave(document.displayName()),
                            QStringLiteral("Another open window shows that file. Close it first."));
        return false;
    }
    return saveTo(document, target);
}

bool DocumentController::saveTo(DocumentHandle& document, const QString& path)
{
    const QString name = document.displayName();
    const QString folder = QFileInfo(path).absolutePath();
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        const int number = errno;
        m_prompts.showError(document.m_window, documenttext::couldNotSave(name),
                            documenttext::writeFailureReason(number, file.errorString(), folder));
        return false;
    }
    // The file is coded in pieces on several threads, and each piece is written at its place in the
    // save file as soon as everything before it is coded: the writing overlaps the coding, and no
    // piece waits for the whole text. Nothing reaches the document's own file until the commit.
    const int handle = file.handle();
    std::mutex failure;
    std::atomic<bool> writeFailed{false};
    int writeError = 0;
    std::uint64_t written = 0;
    DocumentFileSize size;
    try {
        encodeDocumentFileTo(
            document.document(),
            [&](std::uint64_t offset, std::string_view piece) {
                const char* at = piece.data();
                std::size_t left = piece.size();
                while (left > 0 && !writeFailed.load()) {
                    const ssize_t n = ::pwrite(handle, at, left, off_t(offset));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0) {
                        // The first failure is the one reported; the coding goes on without writing,
                        // so a document too large to save is still named as such.
                        const int number = n < 0 ? errno : ENOSPC;
                        const std::lock_guard lock(failure);
                        if (!writeFailed.exchange(true))
                            writeError = number;
                        return;
                    }
                    at += n;
                    left -= std::size_t(n);
                    offset += std::uint64_t(n);
                }
#if defined(__linux__)
                // The disk starts on this piece now rather than at the commit, which then waits for
                // little more than the last pieces. Advice only: the commit's sync reports any error.
                if (left == 0)
                    ::sync_file_range(handle, off_t(offset - piece.size()), off_t(piece.size()), SYNC_FILE_RANGE_WRITE);
#endif
                const std::lock_guard lock(failure);
                written += piece.size() - left;
            },
            &size);
    } catch (const std::exception& e) {
        file.cancelWriting();
        m_prompts.showError(document.m_window, documenttext::couldNotSave(name), QString::fromUtf8(e.what()));
        return false;
    }
    // A file the editor would refuse to open is not committed: the old file stays as it was, and the
    // document stays open to be made smaller.
    const qint64 total = qint64(size.bytes);
    DocumentReadLimits asRead = m_limits;
    asRead.textMapped = true; // as the editor reads its files
    if (const std::string why = documentSaveRefusal(size, asRead); !why.empty()) {
        file.cancelWriting();
        m_prompts.showError(document.m_window, documenttext::couldNotSave(name), QString::fromStdString(why));
        return false;
    }
    // Each stage is checked on its own and its error taken at once: once the file closes, the
    // save file forgets why a write failed ("Unknown error" is all a full disk would leave).
    const auto fail = [&](int number, const QString& text) {
        QString reason = documenttext::writeFailureReason(number, text, folder);
        const QStorageInfo disk(folder);
        if (number == 0 && disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < total)
            reason = documenttext::writeFailureReason(ENOSPC, QString());
        file.cancelWriting();
        m_prompts.showError(document.m_window, documenttext::couldNotSave(name), reason);
        return false;
    };
    if (writeFailed || written != size.bytes)
        return fail(writeFailed ? writeError : 0, QString());
    int number = 0;
    errno = 0;
    const bool flushed = file.flush();
    number = errno;
    if (!flushed)
        return fail(number, file.errorString());
    errno = 0;
    const bool committed = file.commit();
    number = errno;
    if (!committed)
        return fail(number, file.errorString());
    const QString canonical = canonicalDocumentPath(path);
    const bool moved = canonical != document.m_path;
    // What was left out at open time is gone from this file now; later saves need not ask.
    document.m_report = DecodeReport();
    document.m_droppedPartsConfirmed = false;
    document.m_path = canonical;
    document.m_diskStamp = stampFile(canonical);
    document.markSaved();
    addRecent(canonical);
    if (moved)
        emit document.pathChanged(canonical);
    updateTitle(document);
    return true;
}

bool DocumentController::revert(DocumentHandle& document)
{
    if (document.m_path.isEmpty() || !document.isModified())
        return false;
    if (!m_prompts.askRevert(document.m_window, document.displayName()))
        return false;
    ReadResult read = readDocumentFile(document.m_path, m_limits);
    if (!read.decoded) {
        m_prompts.showError(document.m_window, documenttext::couldNotOpen(document.displayName()), read.error);
        return false;
    }
    const bool dropped = !read.decoded->report.empty();
    const QString details = QString::fromStdString(read.decoded->report.toString());
    document.m_report = std::move(read.decoded->report);
    document.m_droppedPartsConfirmed = false;
    document.m_diskStamp = std::move(read.stamp);
    document.m_state->replaceDocument(std::move(read.decoded->document));
    document.markSaved();
    updateTitle(document);
    if (dropped)
        m_prompts.warnDroppedParts(document.m_window, document.displayName(), details,
                                   readReportKind(document.m_report));
    return true;
}

bool DocumentController::confirmClose(DocumentHandle& document)
{
    if (!document.isModified())
        return true;
    if (document.m_window) {
        document.m_window->show();
        document.m_window->raise();
    }
    switch (m_prompts.askSaveChanges(document.m_window, document.displayName())) {
    case DocumentPrompts::SaveChoice::save:
        return save(document);
    case DocumentPrompts::SaveChoice::dontSave:
        return true;
    case DocumentPrompts::SaveChoice::cancel:
        return false;
    }
    return false;
}

bool DocumentController::close(DocumentHandle& document)
{
    if (!confirmClose(document))
        return false;
    finishClose(document, true);
    return true;
}

void DocumentController::finishClose(DocumentHandle& document, bool closeWindow)
{
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), &document), m_documents.end());
    document.m_closing = true;
    rememberWindow(document);
    if (QWidget* window = document.m_window) {
        window->removeEventFilter(this);
        if (closeWindow)
            window->close();   // a real close, so the last window closing ends the application
        window->deleteLater(); // before the state it shows, which goes with the handle below
    }
    document.deleteLater();
    emit documentClosed();
}

bool DocumentController::closeAll()
{
    // The active window first, then the others in the order they opened.
    std::vector<DocumentHandle*> order = m_documents;
    if (DocumentHandle* active = activeDocument()) {
        order.erase(std::remove(order.begin(), order.end(), active), order.end());
        order.insert(order.begin(), active);
    }
    // Every question first: a cancel at any of them leaves every window open, the unchanged ones
    // included. Only then do the windows close.
    for (DocumentHandle* document : order) {
        if (!confirmClose(*document))
            return false;
    }
    for (DocumentHandle* document : order)
        finishClose(*document, true);
    return true;
}

std::vector<DocumentHandle*> DocumentController::documents() const
{
    return m_documents;
}

DocumentHandle* DocumentController::activeDocument() const
{
    if (QWidget* active = QApplication::activeWindow()) {
        for (DocumentHandle* document : m_documents) {
            if (document->m_window && document->m_window->window() == active->window())
                return document;
        }
    }
    if (m_lastActive && std::find(m_documents.begin(), m_documents.end(), m_lastActive.data()) != m_documents.end())
        return m_lastActive;
    return nullptr;
}

bool DocumentController::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close && event->type() != QEvent::WindowActivate)
        return QObject::eventFilter(watched, event);
    for (DocumentHandle* document : m_documents) {
        if (document->m_window != watched)
            continue;
        if (event->type() == QEvent::WindowActivate) {
            m_lastActive = document;
            return false;
        }
        // The window's close button or Ctrl+W: ask first; the window goes only with its document.
        if (document->m_closing)
            return false;
        if (!confirmClose(*document)) {
            event->ignore();
            return true;
        }
        finishClose(*document, false);
        return false; // the window goes on closing
    }
    return QObject::eventFilter(watched, event);
}

QStringList DocumentController::recentDocuments() const
{
    return m_prefs.stringList(prefkeys::recentDocuments);
}

void DocumentController::clearRecentDocuments()
{
    m_prefs.remove(prefkeys::recentDocuments);
    emit recentDocumentsChanged();
}

void DocumentController::addRecent(const QString& path)
{
    QStringList list = recentDocuments();
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMaxRecentDocuments)
        list.removeLast();
    m_prefs.setStringList(prefkeys::recentDocuments, list);
    emit recentDocumentsChanged();
}

void DocumentController::removeRecent(const QString& path)
{
    QStringList list = recentDocuments();
    const qsizetype before = list.size();
    list.removeAll(path);
    list.removeAll(canonicalDocumentPath(path));
    if (list.size() == before)
        return;
    m_prefs.setStringList(prefkeys::recentDocuments, list);
    emit recentDocumentsChanged();
}

} // namespace knt
