#include "media/MediaImport.h"

#include "model/LayerNaming.h"
#include "render/media/BlackKey.h"
#include "render/media/VideoDecoder.h"
#include "render/media/VideoFrameView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0;
};

// Identity of a local regular file; null for anything else (missing, folder, FIFO, device).
std::optional<FileIdentity> regularFileIdentity(const std::string& path)
{
    struct stat st { };
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                        static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)};
}

std::string fileBaseName(const std::string& path)
{
    // Without the last extension only: "Demo.final.png" → "Demo.final".
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

void centreInScene(Layer& layer, double sceneWidth, double sceneHeight)
{
    layer.transform.x = MediaImport::roundHalfAway((sceneWidth - layer.size.width) / 2);
    layer.transform.y = MediaImport::roundHalfAway((sceneHeight - layer.size.height) / 2);
}

// Files looked at in one folder while searching for a moved file.
constexpr int kMaxFolderEntries = 20000;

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
        if (mark.inode != 0 && id->inode == mark.inode && id->device == mark.device)
            return candidate;
        if (!byName && id->size == mark.size && it.fileName().toStdString() == wantedName)
            byName = candidate;
    }
    return byName;
}

} // namespace

SharedBytes FileBookmark::encode() const
{
    nlohmann::json j = {{"kntBookmark", 1}, {"path", path}, {"device", device},
                        {"inode", inode},   {"size", size}, {"mtime", mtime}};
    const std::string text = j.dump();
    return makeSharedBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::optional<FileBookmark> FileBookmark::decode(const SharedBytes& bytes)
{
    if (!bytes || bytes->empty() || bytes->size() > 64 * 1024)
        return std::nullopt;
    const auto j = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!j.is_object() || j.value("kntBookmark", 0) != 1)
        return std::nullopt;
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

namespace MediaImport {

double roundHalfAway(double value)
{
    return std::round(value); // std::round rounds halves away from zero
}

MediaKind classify(const std::string& path)
{
    const QString ext = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    static const QStringList images{"png", "jpg", "jpeg", "gif", "tiff", "tif", "bmp", "heic", "heif", "webp", "avif"};
    static const QStringList videos{"mov", "mp4", "m4v", "avi", "mkv"};
    if (ext.isEmpty())
        return MediaKind::none;
    if (images.contains(ext))
        return MediaKind::image;
    if (videos.contains(ext))
        return MediaKind::video;
    return MediaKind::none;
}

ImageResult imageLayer(const std::string& path, double sceneWidth, double sceneHeight, double /*sceneDuration*/)
{
    const QString name = QFileInfo(QString::fromStdString(path)).fileName();
    const auto id = regularFileIdentity(path);
    if (!id)
        return {std::nullopt, QString("“%1” is not a readable file.").arg(name).toStdString()};
    if (id->size > kMaxImageFileBytes)
        return {std::nullopt, QString("“%1” is too large to import (over 256 MB).").arg(name).toStdString()};
    {
        // The header first: a file that is no image, or whose picture would be too large, is refused
        // before it is read whole.
        QImageReader header(QString::fromStdString(path));
        header.setAllocationLimit(media::kImageAllocationLimitMB);
        const QSize declared = header.size();
        if (!header.canRead() || !declared.isValid())
            return {std::nullopt, QString("“%1” is not an image Kinetrope can read.").arg(name).toStdString()};
        if (static_cast<double>(declared.width()) * declared.height() * 4 >
            static_cast<double>(media::kImageAllocationLimitMB) * 1024 * 1024)
            return {std::nullopt, QString("“%1” is too large to import.").arg(name).toStdString()};
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QString("“%1” could not be read.").arg(name).toStdString()};
    const QByteArray data = file.read(kMaxImageFileBytes + 1);
    if (data.size() > kMaxImageFileBytes)
        return {std::nullopt, QString("“%1” is too large to import (over 256 MB).").arg(name).toStdString()};
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    const QImage decoded = media::decodeImageBytes(bytes);
    if (decoded.isNull())
        return {std::nullopt, QString("“%1” is not an image Kinetrope can read.").arg(name).toStdString()};

    Layer layer;
    layer.kind = LayerKind::image;
    layer.name = fileBaseName(path);
    layer.imageData = makeSharedBytes(std::move(bytes));
    layer.fill = ColorRGBA::clear();
    layer.cornerRadius = 0;
    layer.size = scaledSize(Size{double(decoded.width()), double(decoded.height())}, sceneWidth);
    centreInScene(layer, sceneWidth, sceneHeight);
    return {std::move(layer), {}};
}

VideoProbe probeVideo(const std::string& path)
{
    VideoProbe probe;
    if (!media::videoFileExists(path))
        return probe;
    media::VideoDecoder decoder(path);
    if (!decoder.open())
        return probe;
    const double d = decoder.duration();
    probe.duration = std::isfinite(d) && d > 0 ? d : 0;
    const QSize s = decoder.frameSize();
    if (s.isValid()) {
        probe.width = s.width();
        probe.height = s.height();
    }
    return probe;
}

Layer videoLayer(const std::string& path, double sceneWidth, double sceneHeight, double sceneDuration)
{
    const VideoProbe probe = probeVideo(path);
    Layer layer;
    layer.kind = LayerKind::video;
    layer.name = fileBaseName(path);
    layer.videoURL = path;
    layer.videoBookmark = makeBookmark(path);
    layer.videoDuration = std::isfinite(probe.duration) ? std::max(probe.duration, 0.001) : 0.001;
    const Size natural = (probe.width > 0 && probe.height > 0) ? Size{probe.width, probe.height} : Size{1280, 720};
    layer.fill = ColorRGBA::clear();
    layer.stroke = ColorRGBA::clear();
    layer.cornerRadius = 0;
    layer.size = scaledSize(natural, sceneWidth);
    centreInScene(layer, sceneWidth, sceneHeight);
    layer.spans.clear();
    layer.videoClip = VideoClip(0, std::min(sceneDuration, layer.videoDuration), 0, VideoEndBehavior::end);
    return layer;
}

Size sizePreservingWidth(double currentWidth, Size natural)
{
    if (natural.width > 0 && natural.height > 0)
        return Size{std::max(currentWidth, 1.0),
                    std::max(roundHalfAway(currentWidth * natural.height / natural.width), 1.0)};
    return Size{currentWidth, currentWidth};
}

SharedBytes makeBookmark(const std::string& path)
{
    const auto id = regularFileIdentity(path);
    if (!id)
        return nullptr;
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
    wasStale = moved || *found != storedPath;
    return found;
}

} // namespace MediaImport
} // namespace knt
