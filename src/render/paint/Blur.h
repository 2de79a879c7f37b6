#pragma once

// The one blur of the painter: a Gaussian approximated by three box blurs in each direction,
// used for drop shadows, pulse glow and anything else that needs a soft edge.

#include <QImage>

#include <cstdint>

namespace knt {

// The one rule from a blur radius (as shadow presets and glow strengths give it) to the standard
// deviation of the Gaussian: sigma = radius / 2.
inline double blurSigmaForRadius(double radius)
{
    return radius > 0 ? radius * 0.5 : 0.0;
}

// Blurs a single 8-bit channel in place (row stride in bytes). Outside the buffer counts as 0, so
// the blurred shape fades towards the edges like a shadow on a transparent ground. Sigma ≤ 0.2
// leaves the data unchanged.
void blurChannel(std::uint8_t* data, int width, int height, int stride, double sigma);

// Blurs every channel of an image (converted to ARGB32 premultiplied when it is of another format).
void blurImage(QImage& image, double sigma);

// A premultiplied image of `color` whose alpha is `alphaMask`'s alpha blurred by `sigma` pixels and
// multiplied by the colour's alpha. `alphaMask` is any image; only its alpha is read.
QImage blurredTint(const QImage& alphaMask, double sigma, const QColor& color);

// The two steps of blurredTint: `alphaMask`'s alpha blurred by `sigma` pixels (Format_Alpha8), and
// an alpha image tinted with `color` (premultiplied; `alpha` must be Format_Alpha8).
QImage blurredAlpha(const QImage& alphaMask, double sigma);
QImage tintAlpha(const QImage& alpha, const QColor& color);

} // namespace knt
