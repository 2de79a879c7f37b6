#include "render/paint/Blur.h"

#include "render/paint/ScratchImage.h"

#include <QColor>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace knt {

namespace {

// Half-widths of three box blurs whose sequence approximates a Gaussian of `sigma`
// (the ideal box width sqrt(12σ²/n + 1), split between the two nearest odd widths).
std::array<int, 3> boxRadii(double sigma)
{
    constexpr int n = 3;
    // A box wider than any picture blurs as much as one just as wide: the width is kept within int.
    sigma = std::min(sigma, 1e7);
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> r{};
    for (int i = 0; i < n; ++i)
        r[i] = ((i < m ? wl : wu) - 1) / 2;
    return r;
}

// One box blur of half-width r over `len` values from `src` into `dst` (zero outside).
void boxLine(const std::uint16_t* src, std::uint16_t* dst, int len, int r)
{
    if (r <= 0) {
        std::copy(src, src + len, dst);
        return;
    }
    const int width = 2 * r + 1;
    // Fixed-point reciprocal of the box width (rounded down, so the mean never overflows).
    const std::uint64_t inv = (std::uint64_t(1) << 32) / std::uint64_t(width);
    std::uint32_t sum = 0;
    for (int i = 0; i < std::min(r, len); ++i)
        sum += src[i];
    for (int x = 0; x < len; ++x) {
        const int add = x + r;
        if (add < len)
            sum += src[add];
        const int sub = x - r - 1;
        if (sub >= 0)
            sum -= src[sub];
        dst[x] = std::uint16_t((std::uint64_t(sum) * inv) >> 32);
    }
}

// Blurs every row of a w × h plane (values scaled by 256 for precision) with the three boxes and
// writes the result transposed into `out` (h × w).
void blurRowsTransposed(const std::uint16_t* in, std::uint16_t* out, int w, int h, const std::array<int, 3>& radii)
{
    thread_local std::vector<std::uint16_t> a, b;
    if (a.size() < std::size_t(w)) {
        a.resize(std::size_t(w));
        b.resize(std::size_t(w));
    }
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* row = in + std::size_t(y) * w;
        boxLine(row, a.data(), w, radii[0]);
        boxLine(a.data(), b.data(), w, radii[1]);
        boxLine(b.data(), a.data(), w, radii[2]);
        for (int x = 0; x < w; ++x)
            out[std::size_t(x) * h + y] = a[std::size_t(x)];
    }
}

} // namespace

void blurChannel(std::uint8_t* data, int width, int height, int stride, double sigma)
{
    if (!data || width <= 0 || height <= 0 || !(sigma > 0.2) || !std::isfinite(sigma))
        return;
    const auto radii = boxRadii(sigma);
    // Scratch planes kept per thread: a frame blurs many shadows, each would fault fresh pages in.
    thread_local std::vector<std::uint16_t> plane, transposed;
    const std::size_t count = std::size_t(width) * height;
    if (plane.size() < count) {
        plane.resize(count);
        transposed.resize(count);
    }
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = data + std::size_t(y) * stride;
        std::uint16_t* dst = plane.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            dst[x] = std::uint16_t(row[x] << 8);
    }
    blurRowsTransposed(plane.data(), transposed.data(), width, height, radii);
    blurRowsTransposed(transposed.data(), plane.data(), height, width, radii);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = data + std::size_t(y) * stride;
        const std::uint16_t* src = plane.data() + std::size_t(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = std::uint8_t((src[x] + 128) >> 8);
    }
}

void blurImage(QImage& image, double sigma)
{
    if (image.isNull() || !(sigma > 0.2))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<std::uint8_t> channel(std::size_t(w) * h);
    for (int c = 0; c < 4; ++c) {
        for (int y = 0; y < h; ++y) {
            const auto* px = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                channel[std::size_t(y) * w + x] = std::uint8_t(px[x] >> (8 * c));
        }
        blurChannel(channel.data(), w, h, w, sigma);
        for (int y = 0; y < h; ++y) {
            auto* px = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                px[x] = (px[x] & ~(0xFFu << (8 * c))) | (std::uint32_t(channel[std::size_t(y) * w + x]) << (8 * c));
        }
    }
}

QImage blurredAlpha(const QImage& alphaMask, double sigma)
{
    if (alphaMask.isNull())
        return {};
    const QImage src = alphaMask.format() == QImage::Format_ARGB32_Premultiplied
        ? alphaMask
        : alphaMask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width(), h = src.height();
    QImage alpha(w, h, QImage::Format_Alpha8);
    if (alpha.isNull())
        return {};
    for (int y = 0; y < h; ++y) {
        const auto* px = reinterpret_cast<const std::uint32_t*>(src.constScanLine(y));
        std::uint8_t* a = alpha.scanLine(y);
        for (int x = 0; x < w; ++x)
            a[x] = std::uint8_t(px[x] >> 24);
    }
    blurChannel(alpha.scanLine(0), w, h, int(alpha.bytesPerLine()), sigma);
    alpha.setDevicePixelRatio(src.devicePixelRatio());
    return alpha;
}

QImage tintAlpha(const QImage& alpha, const QColor& color)
{
    if (alpha.isNull() || alpha.format() != QImage::Format_Alpha8)
        return {};
    // The premultiplied pixel for every alpha value.
    std::array<std::uint32_t, 256> lut{};
    const std::uint32_t ca = std::uint32_t(std::lround(std::clamp(color.alphaF(), 0.0f, 1.0f) * 255));
    const std::uint32_t cr = std::uint32_t(color.red()), cg = std::uint32_t(color.green()),
                        cb = std::uint32_t(color.blue());
    for (std::uint32_t v = 0; v < 256; ++v) {
        const std::uint32_t av = (v * ca + 127) / 255;
        lut[v] =
            (av << 24) | (((cr * av + 127) / 255) << 16) | (((cg * av + 127) / 255) << 8) | ((cb * av + 127) / 255);
    }
    const int w = alpha.width(), h = alpha.height();
    QImage out = scratchImage(w, h, false);
    out.setDevicePixelRatio(alpha.devicePixelRatio());
    for (int y = 0; y < h; ++y) {
        auto* px = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        const std::uint8_t* a = alpha.constScanLine(y);
        for (int x = 0; x < w; ++x)
            px[x] = lut[a[x]];
    }
    return out;
}

QImage blurredTint(const QImage& alphaMask, double sigma, const QColor& color)
{
    return tintAlpha(blurredAlpha(alphaMask, sigma), color);
}

} // namespace knt
