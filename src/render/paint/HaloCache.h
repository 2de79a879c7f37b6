#pragma once

// The halo cache: blurred halo masks and halos scaled up to device pixels, shared by every painting
// thread (the bands of one picture, pictures painted ahead, export frames). Images are keyed by
// what they show, never by where they are drawn, so a halo moved by whole pixels is found again.

#include <QImage>
#include <QRectF>

#include <cstdint>
#include <functional>

namespace knt::painting {

// A hash of a halo mask's pixels.
std::uint64_t hashOfMask(const QImage& mask);

// A halo mask blurred (its alpha, before it is tinted).
struct BlurKey {
    std::uint64_t maskHash = 0;
    int width = 0, height = 0;
    double sigma = 0;
    bool operator==(const BlurKey& o) const
    {
        return maskHash == o.maskHash && width == o.width && height == o.height && sigma == o.sigma;
    }
};

// A halo of a reduced mask scaled up to device pixels, drawn into an image at a place within its
// first pixel (`at`, `hidden`: relative to the image's top left).
struct ScaledHaloKey {
    BlurKey blur;
    int k = 1;
    QRgb color = 0;
    QRectF at, hidden;
    QSize size; // of the image, whose top left `at` and `hidden` are relative to
    bool operator==(const ScaledHaloKey& o) const
    {
        return blur == o.blur && k == o.k && color == o.color && at == o.at && hidden == o.hidden && size == o.size;
    }
};

// The blurred mask for `key`: kept, or made by `make` and kept. A thread asking for a mask another
// thread is making waits for it instead of making it twice.
QImage cachedBlurredMask(const BlurKey& key, const std::function<QImage()>& make);

// The scaled halo for `key`: kept, or made by `make(true)` and kept. A key asked for the first time
// is only noted: what make(false) returns is returned and not kept (a halo that moves is never seen
// again); asked a second time, it is made and kept.
QImage cachedScaledHalo(const ScaledHaloKey& key, const std::function<QImage(bool keep)>& make);

} // namespace knt::painting
