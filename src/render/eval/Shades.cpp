#include "render/eval/Shades.h"

#include "render/eval/RectMath.h"

#include <algorithm>
#include <cmath>

namespace knt {

namespace {

bool finite(const ColorRGBA& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

} // namespace

ColorRGBA blend(const ColorRGBA& from, const ColorRGBA& to, double fraction)
{
    const ColorRGBA a = finite(from) ? from : ColorRGBA::black();
    const ColorRGBA b = finite(to) ? to : ColorRGBA::black();
    return {a.r + fraction * (b.r - a.r), a.g + fraction * (b.g - a.g), a.b + fraction * (b.b - a.b),
            a.a + fraction * (b.a - a.a)};
}

ColorRGBA harmoniousDarkerShade(const ColorRGBA& color)
{
    const double r = color.r, g = color.g, b = color.b;
    const double v = std::max({r, g, b});
    const double m = std::min({r, g, b});
    const double c = v - m;
    double s = v != 0 ? c / v : 0;
    double h = 0;
    if (!(c > 0)) {
        h = 0;
        s = 0;
    } else if (v == r) {
        h = 60 * std::fmod((g - b) / c, 6.0);
    } else if (v == g) {
        h = 60 * ((b - r) / c + 2);
    } else {
        h = 60 * ((r - g) / c + 4);
    }
    if (h < 0)
        h += 360;

    double v2 = 0.35 * v;
    if (!(v2 >= 0.15))
        v2 = 0.15;
    const double s2 = std::min(s + (1 - s) * 0.2, 1.0);

    const double k = v2 * s2;
    const double hh = h / 60;
    const double hmod2 = hh - 2 * std::trunc(hh / 2);
    const double x = k * (1 - std::abs(hmod2 - 1));
    const double mm = v2 - k;
    double r1 = 0, g1 = 0, b1 = 0;
    if (hh >= 0 && hh < 1) {
        r1 = k, g1 = x;
    } else if (hh >= 1 && hh < 2) {
        r1 = x, g1 = k;
    } else if (hh >= 2 && hh < 3) {
        g1 = k, b1 = x;
    } else if (hh >= 3 && hh < 4) {
        g1 = x, b1 = k;
    } else if (hh >= 4 && hh < 5) {
        r1 = x, b1 = k;
    } else if (hh >= 5 && hh < 6) {
        r1 = k, b1 = x;
    }
    return {r1 + mm, g1 + mm, b1 + mm, 1};
}

Rect mediaVisibleViewRect(const Layer& layer, double scale)
{
    const double w = scale * layer.size.width;
    const double h = scale * layer.size.height;
    if (layer.cropMode != CropMode::manual)
        return {0, 0, w, h};
    const Rect crop = standardized(layer.cropRect);
    // An undefined edge leaves that side of the media uncropped.
    const auto edge = [](double v, double lo, double fallback) {
        return std::isnan(v) ? fallback : std::clamp(v, lo, 1.0);
    };
    const double x0 = edge(crop.x, 0.0, 0.0);
    const double y0 = edge(crop.y, 0.0, 0.0);
    const double x1 = edge(crop.x + crop.width, x0, 1.0);
    const double y1 = edge(crop.y + crop.height, y0, 1.0);
    return {w * x0, h * y0, std::max(w * (x1 - x0), 1.0), std::max(h * (y1 - y0), 1.0)};
}

} // namespace knt
