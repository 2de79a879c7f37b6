/*
 * Turns a linked file into bookmark bytes and back, and finds the file again later. makeBookmark
 * records an absolute path plus the stat identity (device, inode, size, mtime) as JSON.
 * resolveBookmark decodes that, checks the recorded path, and otherwise searches the old folder
 * and then the document's folder for a matching identity, or a matching name and size.
 * relinkVideosViaBookmarks applies this to every missing video in a layer tree and replaces stale
 * bookmarks with fresh ones.
 */
#include "render/media/FileBookmark.h"

#include "render/media/VideoFrameView.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace knt {

SharedBytes FileBookmark::encode() const
{
    // The "kntBookmark": 1 tag is what decode checks to tell these bookmarks from other bytes.
    nlohmann::json j = {{"kntBookmark", 1}, {"path", path}, {"device", device},
                        {"inode", inode},   {"size", size}, {"mtime", mtime}};
    const std::string text = j.dump();
    return makeSharedBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::optional<FileBookmark> FileBookmark::decode(const SharedBytes& bytes)
{
    // Null, empty or over 64 KiB input is refused before any parsing.
    if (!bytes || bytes->empty() || bytes->size() > 64 * 1024)
        return std::nullopt;
    // Parsing without exceptions yields a discarded value on malformed JSON, which fails is_object
    // below.
    const auto j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!j.is_object() || j.value("kntBookmark", 0) != 1)
        return std::nullopt;
    // at() throws on a missing key and get() throws on a wrong type; either way the bytes are not
    // a bookmark.
    try {
        FileBookmark mark;
        mark.path = j.at("path").get<std::string>();
        mark.device = j.at("device").get<std::uint64_t>();
        mark.inode = j.at("inode").get<std::uint64_t>();
        mark.size = j.at("size").get<std::int64_t>();
        mark.mtime = j.at("mtime").get<std::int64_t>();
        if (mark.path.empty())
            return std::nullopt;
        return mark;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

namespace media {

namespace {

// Files looked at in one folder while searching for a moved file.
constexpr int kMaxFolderEntries = 20000;

// Scans at most kMaxFolderEntries files. A device and inode match returns at once; otherwise the
// first file with the wanted name and size is kept as the answer.
std::optional<std::string> searchFolderFor(const QString& folder, const FileBookmark& mark)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return std::nullopt;
    const std::string wantedName = QFileInfo(QString::fromStdString(mark.path)).fileName().toStdString();
    std::optional<std::string> byName;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (int seen = 0; it.hasNext() && seen < kMaxFolderEntries; ++seen) {
        const std::string candidate = it.next().toStdString();
        const auto id = regularFileIdentity(candidate);
        if (!id)
            continue;
        // An inode of 0 is never matched by identity, which leaves only the name and size rule.
        if (mark.inode != 0 && id->inode == mark.inode && id->device == mark.device)
            return candidate;
        if (!byName && id->size == mark.size && it.fileName().toStdString() == wantedName)
            byName = candidate;
    }
    return byName;
}

} // namespace

std::optional<FileIdentity> regularFileIdentity(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)};
}

SharedBytes makeBookmark(const std::string& path)
{
    const auto id = regularFileIdentity(path);
    if (!id)
        return nullptr;
    // Stored absolute so that a later resolve does not depend on the working directory.
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return FileBookmark{absolute.toStdString(), id->device, id->inode, id->size, id->mtime}.encode();
}

std::optional<std::string> resolveBookmark(const SharedBytes& bytes, const std::string& storedPath, bool& wasStale,
                                           const std::string& searchFolder)
{
    wasStale = false;
    const auto mark = FileBookmark::decode(bytes);
    if (!mark)
        return std::nullopt;
    std::optional<std::string> found;
    bool moved = false;
    if (const auto id = regularFileIdentity(mark->path); id && id->inode == mark->inode && id->device == mark->device) {
        found = mark->path;
    } else {
        const QString oldFolder = QFileInfo(QString::fromStdString(mark->path)).absolutePath();
        found = searchFolderFor(oldFolder, *mark);
        // Example: recorded /a/clip.mov, moved to /b, with document folder /b. Searching /a yields
        // nothing, and /b yields the file with the same inode, so found is /b/clip.mov and
        // wasStale is true.
        if (!found && !searchFolder.empty() && QDir(QString::fromStdString(searchFolder)) != QDir(oldFolder))
            found = searchFolderFor(QString::fromStdString(searchFolder), *mark);
        moved = found.has_value();
        if (!found && regularFileIdentity(mark->path))
            found = mark->path; // same place, another file of that name (replaced): still the link
        if (found && *found == mark->path)
            moved = true; // identity changed: refresh the bookmark
    }
    if (!found)
        return std::nullopt;
    // Stale also when the bookmark's path is right but differs from the path the document stored,
    // so the caller rewrites that path.
    wasStale = moved || *found != storedPath;
    return found;
}

bool isMissingVideo(const Layer& layer)
{
    return layer.kind == LayerKind::video && !layer.videoURL.empty() && !videoFileExists(layer.videoURL);
}

bool relinkVideosViaBookmarks(std::vector<Layer>& layers, const std::string& documentFolder)
{
    bool refreshed = false;
    for (Layer& layer : layers) {
        if (isMissingVideo(layer) && layer.videoBookmark) {
            bool stale = false;
            if (auto found = resolveBookmark(layer.videoBookmark, layer.videoURL, stale, documentFolder)) {
                layer.videoURL = *found;
                if (stale)
                    layer.videoBookmark = makeBookmark(*found);
                refreshed = true;
            }
        }
        // Children are relinked recursively whether or not their parent was.
        if (!layer.children.empty() && relinkVideosViaBookmarks(layer.children, documentFolder))
            refreshed = true;
    }
    return refreshed;
}

} // namespace media
} // namespace knt
