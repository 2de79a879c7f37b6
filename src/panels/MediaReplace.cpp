/*
 * Decides whether swapping a layer's media needs the aspect question, asks it, and writes the new
 * image or video into the layer; readImageFile loads and checks a replacement image first.
 * askAspectChoice turns the layer's size and the media's natural size into a choice, which the
 * apply functions then take. Only useNewAspect changes the layer's size; any other choice, cancel
 * included, leaves it as it was.
 */
#include "panels/MediaReplace.h"

#include "media/MediaImport.h"
#include "media/MediaPrompts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace knt::mediareplace {

bool aspectsDiffer(Size current, Size natural)
{
    // A zero or negative side returns before either division, so there is never a division by zero
    // and the question is never asked.
    if (current.width <= 0 || current.height <= 0 || natural.width <= 0 || natural.height <= 0)
        return false;
    const double a = current.width / current.height;
    const double b = natural.width / natural.height;
    // The tolerance is relative to the larger ratio. For 400×300 against 1024×768 both ratios are
    // 1.333, so the result is false. For 400×300 against 1920×1080 the gap is 0.444, well above
    // 0.00178, so the result is true.
    return std::abs(a - b) >= 0.001 * std::max(a, b);
}

QString aspectQuestion(Size current, Size natural)
{
    // llround rounds halves away from zero, so a width of 199.5 shows as 200.
    auto whole = [](double v) { return QString::number(static_cast<long long>(std::llround(v))); };
    return QStringLiteral("The new media is %1\u00D7%2; the layer is %3\u00D7%4.\n"
                          "Keep the layer's current size, or resize it to match the new aspect ratio?")
        .arg(whole(natural.width), whole(natural.height), whole(current.width), whole(current.height));
}

AspectChoice askAspectChoice(MediaPrompts& prompts, Size current, Size natural)
{
    if (!aspectsDiffer(current, natural))
        return AspectChoice::keepCurrentSize;
    const int answer = prompts.alert(
        QStringLiteral("Different Aspect Ratio"), aspectQuestion(current, natural),
        {QStringLiteral("Keep Current Size"), QStringLiteral("Use New Aspect"), QStringLiteral("Cancel")});
    // The answer is the index of the pressed button in the list above. Any value other than 0 or 1
    // counts as cancel.
    switch (answer) {
    case 0:
        return AspectChoice::keepCurrentSize;
    case 1:
        return AspectChoice::useNewAspect;
    default:
        return AspectChoice::cancel;
    }
}

void applyImageReplacement(Layer& layer, const SharedBytes& bytes, Size natural, AspectChoice choice)
{
    layer.imageData = bytes;
    if (choice == AspectChoice::useNewAspect)
        layer.size = MediaImport::sizePreservingWidth(layer.size.width, natural);
}

void applyVideoReplacement(Layer& layer, const std::string& path, const SharedBytes& bookmark, double duration,
                           Size natural, AspectChoice choice)
{
    // A NaN, an infinite, zero or negative duration becomes 0.001; 12.5 stays 12.5.
    const double d = std::isfinite(duration) ? std::max(duration, 0.001) : 0.001;
    layer.videoURL = path;
    layer.videoBookmark = bookmark;
    layer.videoDuration = d;
    // The clip math uses a floor of 0.05 so that the 0.05 s minimum clip below always fits the
    // source.
    const double D = std::max(d, 0.05);
    VideoClip& clip = layer.videoClip;
    // An offset past the end of the new source restarts the clip from the source's beginning.
    if (clip.sourceStart > D)
        clip.sourceStart = 0;
    const double span = clip.sceneEnd - clip.sceneStart;
    const double available = D - clip.sourceStart;
    // Example: sceneStart 2, sceneEnd 10 (span 8), sourceStart 3, new duration 6. Available is 3,
    // so sceneEnd becomes 5. The step above keeps available at zero or more.
    clip.sceneEnd = clip.sceneStart + std::max(std::min(available, span), 0.05);
    if (choice == AspectChoice::useNewAspect)
        layer.size = MediaImport::sizePreservingWidth(layer.size.width, natural);
}

ImageFile readImageFile(const QString& path)
{
    ImageFile out;
    const QFileInfo info(path);
    if (!info.isFile()) {
        out.error = QStringLiteral("“%1” is not a file that can be read.").arg(info.fileName());
        return out;
    }
    // The size is checked before any read, so a file that is too large is never loaded into
    // memory.
    if (info.size() > MediaImport::kMaxImageFileBytes) {
        out.error = QStringLiteral("“%1” is too large to embed.").arg(info.fileName());
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("“%1” could not be read.").arg(info.fileName());
        return out;
    }
    QByteArray data = file.readAll();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Decoding the bytes already in memory means the stored bytes are exactly the ones that were
    // checked. The limit caps how much the decoder may allocate for one image.
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256); // megabytes
    const QImage image = reader.read();
    if (image.isNull()) {
        out.error = QStringLiteral("“%1” is not an image that can be opened.").arg(info.fileName());
        return out;
    }
    out.size = Size{static_cast<double>(image.width()), static_cast<double>(image.height())};
    // The file's own bytes are kept as they are, not a re-encoding of the decoded image.
    out.bytes = std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end());
    return out;
}

} // namespace knt::mediareplace
