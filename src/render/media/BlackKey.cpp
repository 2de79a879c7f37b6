/*
 * Cuts the lit window out of screenshots and screen-recording frames. It samples the picture
 * coarsely, decides whether the surround is dark or light from the corners, and finds the bounding
 * box of window samples. The picture is then repainted inside that box, or inside a manual crop,
 * with rounded corners and a transparent surround. Embedded images go through bakeKeyedImage:
 * contentHash memoises hashes per buffer, a string key is built from the hash and settings, and
 * the result lands in the shared byte-bounded BlackKeyedImageCache. Video boxes are detected once
 * per file version through detectVideoBBox and VideoBBoxCache.
 */
#include "render/media/BlackKey.h"

#include "render/LruCache.h"
#include "render/media/VideoDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace knt::media {

namespace {

// Content hash of embedded image bytes, remembered per buffer so that a canvas repaint does not hash
// megabytes again. Buffers are immutable (shared_ptr to const), so the address identifies them while
// the weak pointer is alive.
std::size_t contentHash(const ImageBytes& bytes)
{
    // The weak pointer confirms the memo entry is still for the same live buffer, because a freed
    // buffer's address can be reused by a new one.
    struct Entry {
        std::weak_ptr<const std::vector<std::uint8_t>> owner;
        std::size_t hash;
    };
    static std::mutex mutex;
    static std::unordered_map<const void*, Entry> memo;
    {
        std::lock_guard lock(mutex);
        auto it = memo.find(bytes.get());
        if (it != memo.end() && it->second.owner.lock() == bytes)
            return it->second.hash;
    }
    // Hashing runs outside the lock, so other threads are not held up while a large buffer is
    // hashed.
    const std::size_t hash = qHashBits(bytes->data(), bytes->size(), 0);
    std::lock_guard lock(mutex);
    // Above 512 entries, expired buffers are swept out first. Only when that does not free enough
    // is the whole memo dropped.
    if (memo.size() > 512) {
        for (auto it = memo.begin(); it != memo.end();)
            it = it->second.owner.expired() ? memo.erase(it) : std::next(it);
        if (memo.size() > 512)
            memo.clear();
    }
    memo[bytes.get()] = Entry{bytes, hash};
    return hash;
}

// Names one version of a file by path, size and modification time down to nanoseconds. Missing
// paths, stat failures and non-regular files give an empty key, which callers treat as not
// cacheable.
std::string fileVersionKey(const std::string& path)
{
    struct stat info { };
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return path + "|" + std::to_string(info.st_size) + "|" + std::to_string(info.st_mtim.tv_sec) + "." +
        std::to_string(info.st_mtim.tv_nsec);
}

} // namespace

// Picks a step giving about 256 samples on the shorter side. A shorter side of 1000 gives step 3
// and 333 samples. Anything up to 511 gives step 1.
int windowDetectionStep(int width, int height)
{
    const int m = std::min(width, height);
    return m > 255 ? m / 256 : 1;
}

std::optional<QRectF> detectWindowBBox(const QImage& image, int threshold)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const int w = image.width();
    const int h = image.height();
    const int step = windowDetectionStep(w, h);
    const int sw = std::max(w / step, 1);
    const int sh = std::max(h / step, 1);
    // In premultiplied format transparent pixels have zero colour channels, so they read as black
    // below.
    QImage sample = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sw != w || sh != h)
        sample = sample.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (sample.isNull())
        return std::nullopt;

    auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb*>(sample.constScanLine(y))[x]; };
    auto level = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}); };
    // Each corner's level is its brightest channel, from 0 to 255. A sum below 512 means the
    // corners average under 128.
    const int cornerSum =
        level(pixel(0, 0)) + level(pixel(sw - 1, 0)) + level(pixel(0, sh - 1)) + level(pixel(sw - 1, sh - 1));
    const bool darkSurround = cornerSum < 512;

    int minX = sw, minY = sh, maxX = -1, maxY = -1;
    for (int y = 0; y < sh; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(sample.constScanLine(y));
        for (int x = 0; x < sw; ++x) {
            const QRgb p = row[x];
            const bool window =
                darkSurround ? level(p) > threshold : std::min({qRed(p), qGreen(p), qBlue(p)}) < 255 - threshold;
            if (window) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < minX || maxY < minY)
        return std::nullopt;
    // Sample coordinates are scaled back by the step. With step 3, samples 10 through 19 become x
    // 30 and width 30.
    return QRectF(double(minX) * step, double(minY) * step, double(maxX - minX + 1) * step,
                  double(maxY - minY + 1) * step);
}

// Example: crop (0.1, 0.2, 0.5, 0.5) on 1000×800 gives (100, 160, 500, 400). Each side is at least
// one pixel.
QRectF manualCropBox(const QRectF& crop, QSizeF size)
{
    const QRectF c = crop.normalized();
    return QRectF(c.x() * size.width(), c.y() * size.height(), std::max(c.width() * size.width(), 1.0),
                  std::max(c.height() * size.height(), 1.0));
}

QImage blackKeyMasked(const QImage& image, std::optional<QRectF> bbox, double insetX, double insetY,
                      double cornerRadius)
{
    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!bbox || source.isNull())
        return source;
    const QRectF inner(bbox->x() + insetX, bbox->y() + insetY, bbox->width() - 2 * insetX, bbox->height() - 2 * insetY);
    // Written as negated comparisons so a NaN inset also returns the picture unmasked.
    if (!(inner.width() > 0) || !(inner.height() > 0))
        return source;

    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return source;
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The source is painted as a brush into a transparent image of the same size. Only the shape
    // is filled, so everything outside it stays transparent, and with no painter transform the
    // brush lines up pixel for pixel.
    painter.setBrush(QBrush(source));
    // Example: a 100×40 inner box with cornerRadius 30 uses radius 20.
    const double radius = std::min(std::min(inner.width(), inner.height()) * 0.5, cornerRadius);
    if (radius > 0)
        painter.drawRoundedRect(inner, radius, radius);
    else
        painter.drawRect(inner);
    painter.end();
    return out;
}

std::string keyNumber(double value)
{
    char buffer[64];
    // std::to_chars gives the shortest text that reads back exactly. "12" becomes "12.0". Texts
    // with a point or exponent, and inf or nan, stay as they are.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

std::string cropKeyText(const std::optional<QRectF>& crop)
{
    if (!crop)
        return "auto";
    return "m:" + keyNumber(crop->x()) + ":" + keyNumber(crop->y()) + ":" + keyNumber(crop->width()) + ":" +
        keyNumber(crop->height());
}

QImage keyPicture(const QImage& image, const KeySettings& settings, std::optional<std::optional<QRectF>> detectedBox)
{
    if (image.isNull())
        return image;
    // A manual crop takes precedence over `enabled` and ignores the insets.
    if (settings.manualCrop)
        return blackKeyMasked(image, manualCropBox(*settings.manualCrop, image.size()), 0, 0, settings.cornerRadius);
    if (!settings.enabled)
        return image;
    // A given detectedBox is used even when it holds no box, so a video measured as windowless is
    // never detected again per frame.
    const std::optional<QRectF> box = detectedBox ? *detectedBox : detectWindowBBox(image, 80);
    return blackKeyMasked(image, box, settings.insetX, settings.insetY, settings.cornerRadius);
}

QImage decodeImageBytes(const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return {};
    // fromRawData wraps the vector without copying, so `bytes` must outlive the reader, as it does
    // within this call.
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kImageAllocationLimitMB);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    return image;
}

std::string keyedImageCacheKey(const std::vector<std::uint8_t>& bytes, const KeySettings& settings)
{
    // Matches the "bk:" key bakeKeyedImage builds, but hashes the bytes directly instead of going
    // through the memo.
    return "bk:" + std::to_string(bytes.size()) + ":" + std::to_string(qHashBits(bytes.data(), bytes.size(), 0)) + ":" +
        keyNumber(settings.insetX) + ":" + keyNumber(settings.insetY) + ":" + keyNumber(settings.cornerRadius) + ":" +
        cropKeyText(settings.manualCrop);
}

// ---- BlackKeyedImageCache ---------------------------------------------------------------------

struct BlackKeyedImageCache::Impl {
    LruCache<std::string, QImage> table{kDefaultCapacityBytes};
};

BlackKeyedImageCache::BlackKeyedImageCache() : m_impl(std::make_unique<Impl>())
{ }

BlackKeyedImageCache& BlackKeyedImageCache::shared()
{
    static BlackKeyedImageCache* instance = new BlackKeyedImageCache; // lives until exit
    return *instance;
}

std::optional<QImage> BlackKeyedImageCache::find(const std::string& key)
{
    return m_impl->table.find(key);
}

void BlackKeyedImageCache::insert(const std::string& key, const QImage& image)
{
    // The cost is the picture's byte size, at least 1, so even an empty image counts against the
    // capacity.
    m_impl->table.insert(key, image, std::max<std::int64_t>(image.sizeInBytes(), 1));
}

void BlackKeyedImageCache::clear()
{
    m_impl->table.clear();
}

void BlackKeyedImageCache::setCapacityBytes(std::int64_t bytes)
{
    m_impl->table.setCapacity(bytes);
}

std::int64_t BlackKeyedImageCache::capacityBytes() const
{
    return m_impl->table.capacity();
}

std::size_t BlackKeyedImageCache::count() const
{
    return m_impl->table.count();
}

QImage bakeKeyedImage(const ImageBytes& bytes, const KeySettings& settings)
{
    if (!bytes || bytes->empty())
        return {};
    const std::size_t hash = contentHash(bytes);
    // Plain (unkeyed) pictures are cached too, so neither the canvas nor the export decodes the same
    // bytes on every frame.
    std::string key;
    // "plain:" and "bk:" prefixes keep unkeyed and keyed results of the same bytes apart.
    if (settings.active())
        key = "bk:" + std::to_string(bytes->size()) + ":" + std::to_string(hash) + ":" + keyNumber(settings.insetX) +
            ":" + keyNumber(settings.insetY) + ":" + keyNumber(settings.cornerRadius) + ":" +
            cropKeyText(settings.manualCrop);
    else
        key = "plain:" + std::to_string(bytes->size()) + ":" + std::to_string(hash);
    auto& cache = BlackKeyedImageCache::shared();
    if (auto hit = cache.find(key))
        return *hit;
    QImage decoded = decodeImageBytes(*bytes);
    if (decoded.isNull())
        return {};
    QImage result = settings.active() ? keyPicture(decoded, settings)
                                      : decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // When keying yields nothing, the undecorated decode is returned and nothing is cached.
    if (result.isNull())
        return decoded;
    cache.insert(key, result);
    return result;
}

// ---- VideoBBoxCache ---------------------------------------------------------------------------

struct VideoBBoxCache::Impl {
    LruCache<std::string, std::optional<QRectF>> table{static_cast<std::int64_t>(kCapacity)};
};

VideoBBoxCache::VideoBBoxCache() : m_impl(std::make_unique<Impl>())
{ }

VideoBBoxCache& VideoBBoxCache::shared()
{
    static VideoBBoxCache* instance = new VideoBBoxCache;
    return *instance;
}

std::optional<std::optional<QRectF>> VideoBBoxCache::find(const std::string& fileKey)
{
    return m_impl->table.find(fileKey);
}

void VideoBBoxCache::insert(const std::string& fileKey, std::optional<QRectF> box)
{
    m_impl->table.insert(fileKey, box);
}

void VideoBBoxCache::clear()
{
    m_impl->table.clear();
}

std::optional<QRectF> detectVideoBBox(const std::string& path)
{
    // With no version key (unreadable path), nothing is looked up or stored.
    const std::string fileKey = fileVersionKey(path);
    if (fileKey.empty())
        return std::nullopt;
    auto& cache = VideoBBoxCache::shared();
    if (auto known = cache.find(fileKey))
        return *known;
    VideoDecoder decoder(path);
    if (!decoder.open(nullptr))
        return std::nullopt; // unreadable: not remembered, tried again next time
    auto frame = decoder.frameAt(0.5, 1.0 / 30.0, 1.0 / 30.0);
    if (!frame)
        frame = decoder.frameAt(0.0, 0.0, 1.0 / 30.0); // a movie shorter than half a second
    if (!frame)
        return std::nullopt;
    // A result without a box is stored too, so a windowless video is not decoded again for this
    // file version.
    std::optional<QRectF> box = detectWindowBBox(frame->image, 80);
    cache.insert(fileKey, box);
    return box;
}

QImage keyVideoFrame(const QImage& frame, const std::string& path, const KeySettings& settings)
{
    if (frame.isNull() || !settings.active())
        return frame;
    // A manual crop needs no detection, so the file is never opened for its box.
    if (settings.manualCrop)
        return keyPicture(frame, settings);
    return keyPicture(frame, settings, detectVideoBBox(path));
}

} // namespace knt::media
