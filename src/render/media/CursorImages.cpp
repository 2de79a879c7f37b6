/*
 * Loads cursor pictures from bundled SVG resources, one per CursorVariant, and renders each once
 * into a bitmap whose longer side is kLongSide. The aspect ratio comes from the width and height
 * attributes that readSvgIntrinsicSize finds in the first 512 bytes, defaulting to square.
 * CursorImageCache holds the results per variant behind a mutex and counts file loads. The shared
 * instance first registers the resource bundle, so lookups under ":/Cursors/" can find the files.
 */
#include "render/media/CursorImages.h"

#include <QByteArray>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QSvgRenderer>

#include <cmath>

// The cursor resource lives in a static library: register it explicitly (outside any namespace).
static void registerCursorResources()
{
    // A function-local static, so the resource bundle is registered exactly once even with
    // concurrent first calls.
    static const bool done = [] {
        Q_INIT_RESOURCE(cursors);
        return true;
    }();
    (void)done;
}

namespace knt::media {

namespace {

std::optional<double> svgAttribute(const QString& text, const QString& name)
{
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral("=\"[0-9.]+\""));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString found = match.captured(0);
    const qsizetype first = found.indexOf('"');
    const qsizetype last = found.lastIndexOf('"');
    bool ok = false;
    const double value = found.mid(first + 1, last - first - 1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QSizeF> readSvgIntrinsicSize(const QByteArray& data)
{
    // Only the first 512 bytes are searched, so attributes further into the file are not found.
    const QByteArray head = data.left(512);
    QString text;
    {
        // Strict UTF-8: a multi-byte character cut at the limit fails the whole read.
        auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = decoder.decode(head);
        if (decoder.hasError())
            return std::nullopt;
    }
    const auto width = svgAttribute(text, QStringLiteral("width"));
    const auto height = svgAttribute(text, QStringLiteral("height"));
    if (!width || !height)
        return std::nullopt;
    return QSizeF(*width, *height);
}

CursorImageCache::CursorImageCache(QString resourceRoot) : m_root(std::move(resourceRoot))
{ }

CursorImageCache& CursorImageCache::shared()
{
    registerCursorResources();
    static CursorImageCache* instance = new CursorImageCache(QStringLiteral(":"));
    return *instance;
}

int CursorImageCache::loadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_loads;
}

std::optional<CursorPicture> CursorImageCache::image(CursorVariant variant)
{
    // The lock is held for the whole load, so concurrent first requests wait and a variant is
    // rendered once. Failures are not cached and are retried on the next call.
    std::lock_guard lock(m_mutex);
    if (auto it = m_cache.find(variant); it != m_cache.end())
        return it->second;

    const QString raw = QString::fromUtf8(toRaw(variant).data(), static_cast<qsizetype>(toRaw(variant).size()));
    QFile file(m_root + QStringLiteral("/Cursors/") + raw + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Counted once the file opens, even if its content then fails to render.
    ++m_loads;
    const QByteArray data = file.readAll();
    QSvgRenderer renderer(data);
    if (!renderer.isValid())
        return std::nullopt;

    const QSizeF intrinsic = readSvgIntrinsicSize(data).value_or(QSizeF(64, 64));
    // Example: 24×32 gives aspect 0.75 and a drawing of 0.75·kLongSide by kLongSide. A zero height
    // makes the height 0, which is rejected below. Zero for both sides gives NaN, which the
    // isfinite check rejects.
    const double aspect = intrinsic.width() / intrinsic.height();
    const QSizeF drawing = aspect < 1 ? QSizeF(kLongSide * aspect, kLongSide) : QSizeF(kLongSide, kLongSide / aspect);
    if (!std::isfinite(drawing.width()) || !std::isfinite(drawing.height()))
        return std::nullopt;
    const double pixelWidth = std::round(drawing.width());
    const double pixelHeight = std::round(drawing.height());
    if (pixelWidth < 1 || pixelHeight < 1)
        return std::nullopt;

    // The bitmap uses the rounded size, while the stored drawing size stays unrounded.
    QImage bitmap(static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), drawing));
    }
    bitmap.setText(QStringLiteral("name"), QStringLiteral("KinetropeCursor.") + raw);
    CursorPicture picture{bitmap, drawing};
    m_cache.emplace(variant, picture);
    return picture;
}

std::optional<CursorPicture> cursorImage(CursorVariant variant)
{
    return CursorImageCache::shared().image(variant);
}

} // namespace knt::media
