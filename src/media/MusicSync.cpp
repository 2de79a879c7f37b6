/*
 * Resolves the music bed to a playable file and wraps that lookup in a resolver for the editor.
 * `lookUpMusic` tries the bookmark, then the stored path, and only a file found through the
 * bookmark can produce a repair. `makeMusicResolver` calls it and posts any repair as a queued
 * write to the document, guarded by `context`.
 */
#include "media/MusicSync.h"

#include "commands/EditContext.h"
#include "render/media/FileBookmark.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace knt {

namespace {

bool isFile(const std::string& path)
{
    // An empty path returns false before the file system is touched. Directories do not count as
    // files.
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

} // namespace

MusicLookup lookUpMusic(const DocumentAudio& audio, const std::string& documentFolder)
{
    MusicLookup out;
    // With neither a path nor a bookmark there is no file and no repair.
    if (audio.urlString.empty() && !audio.bookmark)
        return out;
    if (audio.bookmark) {
        bool stale = false;
        if (auto found = media::resolveBookmark(audio.bookmark, audio.urlString, stale, documentFolder);
            found && isFile(*found)) {
            out.file = *found;
            // Example: stored "/a/song.wav" with a bookmark that now finds "/b/song.wav" gives a
            // repair with the new path and a fresh bookmark for it.
            if (stale || *found != audio.urlString) {
                DocumentAudio repaired = audio;
                repaired.urlString = *found;
                repaired.bookmark = media::makeBookmark(*found);
                out.repaired = repaired;
            }
            return out;
        }
    }
    // This is reached without a bookmark or when the bookmark found no file. The stored path is
    // then used as it stands, and no repair is offered.
    if (isFile(audio.urlString))
        out.file = audio.urlString;
    return out;
}

std::function<std::optional<std::string>(const DocumentAudio&)>
makeMusicResolver(EditContext& ctx, QObject* context, std::function<std::string()> documentFolder)
{
    QPointer<QObject> guard(context);
    return [&ctx, guard, documentFolder](const DocumentAudio& audio) -> std::optional<std::string> {
        MusicLookup lookup = lookUpMusic(audio, documentFolder ? documentFolder() : std::string());
        if (lookup.repaired && guard) {
            const DocumentAudio repaired = *lookup.repaired;
            // The queued connection defers the write to a later event of the guard's event loop,
            // out of the caller's current work.
            QMetaObject::invokeMethod(
                guard.data(),
                [&ctx, repaired, guard] {
                    if (!guard)
                        return;
                    // Only the same music bed is repaired: the user may have replaced it meanwhile.
                    const auto& current = ctx.document().audio;
                    // The display name is the only identity check between the repaired bed and the
                    // current one.
                    if (!current || current->displayName != repaired.displayName)
                        return;
                    // The write makes no undo step, and `doc.audio` is checked again inside the
                    // write.
                    ctx.writeWithoutUndo([&](TweenDocument& doc) {
                        if (doc.audio) {
                            doc.audio->urlString = repaired.urlString;
                            doc.audio->bookmark = repaired.bookmark;
                        }
                    });
                },
                Qt::QueuedConnection);
        }
        return lookup.file;
    };
}

} // namespace knt
