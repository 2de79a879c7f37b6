#pragma once

#include "model/Enums.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QByteArray;

namespace knt::media {

// A cursor picture: the bitmap and the size it stands for. The longer side of `size` is 512; the
// bitmap's pixel size is `size` rounded to whole pixels.
struct CursorPicture {
    QImage image; // Format_ARGB32_Premultiplied; text "name" is "KinetropeCursor.<raw value>"
    QSizeF size;
};

// The width and height attributes of an SVG file as written near its start (first 512 bytes):
// the first `width="<digits and points>"` and `height="…"` found, without units. Nothing when either
// is missing or not a number.
std::optional<QSizeF> readSvgIntrinsicSize(const QByteArray& data);

// Renders and keeps the picture of each cursor variant, made from "Cursors/<raw value>.svg" among
// the application's resources. Thread-safe: the whole look-up, loading included, runs under one lock.
// A failed load is not remembered; the next call tries again.
class CursorImageCache {
public:
    static CursorImageCache& shared();

    // A cache reading "<root>/Cursors/<raw value>.svg" (shared() reads the built-in resources ":").
    explicit CursorImageCache(QString resourceRoot);

    std::optional<CursorPicture> image(CursorVariant variant);
    // How many SVG files this cache has read (a hit reads none).
    int loadCount() const;

    static constexpr double kLongSide = 512.0;

private:
    QString m_root;
    mutable std::mutex m_mutex;
    std::map<CursorVariant, CursorPicture> m_cache;
    int m_loads = 0;
};

// The picture a cursor layer shows for a variant: the cache's picture. We ship a picture for every
// variant, so there is no system-cursor fallback; the wait variant is drawn as a spinner by the
// cursor body and never asks.
std::optional<CursorPicture> cursorImage(CursorVariant variant);

} // namespace knt::media
