/*
 * Builds image and video layers from files without touching any document. `classify` chooses the
 * kind from the file extension. `imageLayer` refuses a file in stages, from cheapest to dearest:
 * file identity and size, then the image header, then the full read and decode. It embeds the
 * file's raw bytes. `videoLayer` probes the movie through a decoder and falls back to fixed
 * defaults when that fails. Both layer builders scale the layer against the scene width and centre
 * it with `roundHalfAway`, the rounding shared with the placement code.
 */
#include "media/MediaImport.h"

#include "model/LayerNaming.h"
#include "render/media/BlackKey.h"
#include "render/media/FileBookmark.h"
#include "render/media/VideoDecoder.h"
#include "render/media/VideoFrameView.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

std::string fileBaseName(const std::string& path)
{
    // Without the last extension only: "Demo.final.png" → "Demo.final".
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

void centreInScene(Layer& layer, double sceneWidth, double sceneHeight)
{
    // Centring rounds to whole points, e.g. scene width 1919 and layer width 1000 give (919 / 2) =
    // 459.5, which rounds to 460.
    layer.transform.x = MediaImport::roundHalfAway((sceneWidth - layer.size.width) / 2);
    layer.transform.y = MediaImport::roundHalfAway((sceneHeight - layer.size.height) / 2);
}

} // namespace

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
    // A name with no extension, such as "README", is never treated as media.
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
    // A path that is not a regular file, or cannot be read, yields no identity and is refused
    // before any reading.
    const auto id = media::regularFileIdentity(path);
    if (!id)
        return {std::nullopt, QString("“%1” is not a readable file.").arg(name).toStdString()};
    // The size is checked from file metadata first, so an oversized file is refused without being
    // opened.
    if (id->size > kMaxImageFileBytes)
        return {std::nullopt, QString("“%1” is too large to import (over 256 MB).").arg(name).toStdString()};
    {
        // The header first: a file that is no image, or whose picture would be too large, is refused
        // before it is read whole.
        QImageReader header(QString::fromStdString(path));
        // Limits what the header reader may allocate, so merely probing the header cannot take
        // large amounts of memory.
        header.setAllocationLimit(media::kImageAllocationLimitMB);
        const QSize declared = header.size();
        if (!header.canRead() || !declared.isValid())
            return {std::nullopt, QString("“%1” is not an image Kinetrope can read.").arg(name).toStdString()};
        // Estimates 4 bytes per pixel and compares in double to avoid integer overflow, e.g. 20000
        // × 20000 × 4 = 1.6e9 bytes, against the same limit in bytes.
        if (static_cast<double>(declared.width()) * declared.height() * 4 >
            static_cast<double>(media::kImageAllocationLimitMB) * 1024 * 1024)
            return {std::nullopt, QString("“%1” is too large to import.").arg(name).toStdString()};
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QString("“%1” could not be read.").arg(name).toStdString()};
    // Reads one byte past the maximum, so a file that has grown since the size check is still
    // caught by the length test below.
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
    // The undecoded file bytes are stored; the decoded image is used only for its pixel size.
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
    // A duration that is infinite, NaN, zero or negative becomes 0. The NaN default survives only
    // through the early returns taken when the file is missing or cannot be opened.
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
    layer.videoBookmark = media::makeBookmark(path);
    // A NaN duration becomes 0.001, and so does 0 through the max, e.g. a 12.5 s movie keeps 12.5
    // while an unreadable one gets 0.001.
    layer.videoDuration = std::isfinite(probe.duration) ? std::max(probe.duration, 0.001) : 0.001;
    // Without a usable frame size, the layer falls back to 1280 × 720.
    const Size natural = (probe.width > 0 && probe.height > 0) ? Size{probe.width, probe.height} : Size{1280, 720};
    layer.fill = ColorRGBA::clear();
    layer.stroke = ColorRGBA::clear();
    layer.cornerRadius = 0;
    layer.size = scaledSize(natural, sceneWidth);
    centreInScene(layer, sceneWidth, sceneHeight);
    layer.spans.clear();
    // The clip ends at the shorter of scene and movie, e.g. a 10 s scene and a 4 s movie give a
    // clip ending at 4.
    layer.videoClip = VideoClip(0, std::min(sceneDuration, layer.videoDuration), 0, VideoEndBehavior::end);
    return layer;
}

Size sizePreservingWidth(double currentWidth, Size natural)
{
    // The height follows the new aspect ratio, e.g. width 400 with natural 1920 × 1080 gives
    // round(400 × 1080 / 1920) = 225. Both sides are at least 1.
    if (natural.width > 0 && natural.height > 0)
        return Size{std::max(currentWidth, 1.0),
                    std::max(roundHalfAway(currentWidth * natural.height / natural.width), 1.0)};
    // A natural size without positive width and height gives a square of the current width.
    return Size{currentWidth, currentWidth};
}

} // namespace MediaImport
} // namespace knt
