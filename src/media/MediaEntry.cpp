/*
 * Connects one document window's media features to the editor. The real prompts are wrapped in a
 * forwarding object, and the export controller and the editor's media services hold only that
 * wrapper, so `setPrompts` can swap the real prompts later without rebuilding anything. The
 * constructor builds the export and quick-render controllers, installs a music resolver rooted at
 * the document folder, and registers the file-import services. Every callback guards itself with a
 * `QPointer`, so once the entry is destroyed those callbacks do nothing. Drops are split into one
 * queued import per file.
 */
#include "media/MediaEntry.h"

#include "editor/EditorState.h"
#include "media/ExportSheets.h"
#include "media/MediaImportOps.h"
#include "media/MusicSync.h"
#include "media/QuickRenderSheet.h"

#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

namespace knt {

namespace {

// Prompts that forward to whichever prompts the entry holds now (tests swap them).
class ForwardingPrompts : public MediaPrompts {
public:
    // `m_target` is called on every forwarded call, so each call reaches whatever prompts the
    // entry holds at that moment.
    explicit ForwardingPrompts(std::function<MediaPrompts&()> target) : m_target(std::move(target)) { }
    QStringList chooseFiles(const QString& m, const QString& f, bool multi) override
    {
        return m_target().chooseFiles(m, f, multi);
    }
    std::optional<QString> chooseSaveFile(const QString& m, const QString& n, const QString& f) override
    {
        return m_target().chooseSaveFile(m, n, f);
    }
    int alert(const QString& t, const QString& x, const QStringList& b) override { return m_target().alert(t, x, b); }
    void inform(const QString& t, const QString& x) override { m_target().inform(t, x); }
    void reveal(const QString& p) override { m_target().reveal(p); }
    void showVideoLinkedNoticeIfNeeded() override { m_target().showVideoLinkedNoticeIfNeeded(); }

private:
    std::function<MediaPrompts&()> m_target;
};

} // namespace

MediaEntry::MediaEntry(QWidget* window, EditorState& state, std::function<std::string()> documentPath,
                       std::function<std::string()> windowTitle, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_state(state)
    , m_documentPath(std::move(documentPath))
    , m_prompts(std::make_unique<WidgetMediaPrompts>(window, state.preferences()))
{
    // The lambda dereferences `m_prompts` at call time rather than capturing the object, so
    // prompts replaced later through `setPrompts` are what the controllers reach.
    m_forwarding = std::make_unique<ForwardingPrompts>([this]() -> MediaPrompts& { return *m_prompts; });
    m_export = std::make_unique<ExportController>(
        window, state.preferences(), *m_forwarding,
        ExportController::Hooks{[this]() -> const TweenDocument& { return m_state.document(); },
                                [this] { return m_documentPath ? m_documentPath() : std::string(); },
                                std::move(windowTitle)});
    m_quick = std::make_unique<QuickRenderController>(window);
    m_state.setMusicResolver(makeMusicResolver(m_state, this, [this] { return documentFolder(); }));
    // The edit operations' file questions (Insert Layer ▸ Image…/Video… from the menu bar, the
    // canvas's Insert menu, the command hub) are put through this window's prompts.
    EditorState::MediaServices services;
    // The services live in `EditorState` and may be called after this entry is gone; the guard
    // makes them return an empty list or do nothing then.
    QPointer<MediaEntry> self(this);
    services.chooseImageFiles = [self](const QString& message) {
        return self ? self->m_forwarding->chooseFiles(message, imageFileFilter(), true) : QStringList{};
    };
    services.importMediaFiles = [self](const QStringList& paths, Point at, int cascadeOffset) {
        if (self)
            knt::importMediaFiles(self->m_state, *self->m_forwarding, paths, at, cascadeOffset);
    };
    services.insertVideoLayer = [self](Point at) {
        if (self)
            knt::insertVideoLayer(self->m_state, *self->m_forwarding, at);
    };
    m_state.setMediaServices(std::move(services));
}

MediaEntry::~MediaEntry()
{
    // Replaces the services with an empty set, so the editor stops calling closures that refer to
    // this entry.
    m_state.setMediaServices({});
}

void MediaEntry::setPrompts(std::unique_ptr<MediaPrompts> prompts)
{
    // The previous prompts are destroyed here. Every forwarded call dereferences `m_prompts`, so
    // the replacement must not be null.
    m_prompts = std::move(prompts);
}

std::string MediaEntry::documentFolder() const
{
    // When there is no path callback or the document is untitled, the result is empty. Otherwise
    // it is the absolute parent folder, e.g. "/a/b/Doc.ext" gives "/a/b".
    const std::string path = m_documentPath ? m_documentPath() : std::string();
    return path.empty() ? std::string() : QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
}

bool MediaEntry::acceptsDrop(const QMimeData* data)
{
    // The drop is refused for null data, data without URLs, or URLs that are all non-local or
    // empty.
    return data && data->hasUrls() && !localFilesFromDrop(data->urls()).isEmpty();
}

bool MediaEntry::handleDrop(const QMimeData* data)
{
    if (!acceptsDrop(data))
        return false;
    const QStringList files = localFilesFromDrop(data->urls());
    // Each dropped file comes in by itself, after the drop has returned, as its own step, shifted
    // by its place in the drop.
    QPointer<MediaEntry> self(this);
    // Each file is queued separately, so imports run after the drop handler returns. Its index k
    // becomes the cascade offset; because each call passes a one-file list, the third file (k = 2)
    // lands 40 points right of and below the first. Closing the undo group after each import makes
    // every file its own undoable step. The method returns true before any import has run or
    // failed.
    for (int k = 0; k < files.size(); ++k) {
        QMetaObject::invokeMethod(
            this,
            [self, file = files[k], k] {
                if (!self)
                    return;
                knt::importMediaFiles(self->m_state, *self->m_forwarding, {file}, std::nullopt, k);
                self->m_state.undoCoordinator().closeGroup();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void MediaEntry::windowShown()
{
    QPointer<MediaEntry> self(this);
    // The relink check runs as part of the open sequence; the guard skips it if the entry was
    // destroyed meanwhile.
    m_state.runOpenSequence([self] {
        if (self)
            reconnectMissingVideos(self->m_state, *self->m_forwarding, self->documentFolder());
    });
}

void MediaEntry::applicationActivated()
{
    // No prompts are passed, so nothing is asked here; only files the bookmarks can find again are
    // relinked.
    refreshMovedVideos(m_state, documentFolder());
}

void MediaEntry::startQuickRender(bool fromPlayhead)
{
    // The render starts from the active scene and the current playhead.
    m_quick->start(m_state.activeScene(), m_state.playhead(), fromPlayhead);
}

} // namespace knt
