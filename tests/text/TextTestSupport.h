#pragma once

// Rendering and ink-measuring helpers of the text tests.

#include "model/Layer.h"
#include "render/BodyContext.h"
#include "render/text/TextBody.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace knt::test {

// A text layer without a background box, black text.
inline Layer textLayer(const std::string& text, double w = 400, double h = 100)
{
    Layer l;
    l.kind = LayerKind::text;
    l.text = text;
    l.size = {w, h};
    l.fill = ColorRGBA::clear();
    l.stroke = ColorRGBA::clear();
    l.textColor = ColorRGBA::black();
    l.fontName = "Inter-Regular";
    l.fontSize = 32;
    return l;
}

constexpr int kMargin = 40;

// The layer's body drawn at `scale` device pixels per scene unit, its box starting at
// (kMargin, kMargin) pixels.
inline QImage renderBody(const Layer& layer, double scale = 1.0)
{
    QImage img(static_cast<int>(std::ceil(layer.size.width * scale)) + 2 * kMargin,
               static_cast<int>(std::ceil(layer.size.height * scale)) + 2 * kMargin,
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(kMargin, kMargin);
    p.scale(scale, scale);
    BodyContext ctx;
    ctx.deviceScale = scale;
    paintTextBody(p, layer, ctx);
    p.end();
    return img;
}

struct Ink {
    bool any = false;
    int left = 0, right = 0, top = 0, bottom = 0; // pixels, relative to the box, inclusive
    double centreX() const { return (left + right + 1) / 2.0; }
    double centreY() const { return (top + bottom + 1) / 2.0; }
};

inline Ink inkBounds(const QImage& img, int minAlpha = 64)
{
    Ink ink;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(img.pixel(x, y)) < minAlpha)
                continue;
            int bx = x - kMargin, by = y - kMargin;
            if (!ink.any) {
                ink = {true, bx, bx, by, by};
            } else {
                ink.left = std::min(ink.left, bx);
                ink.right = std::max(ink.right, bx);
                ink.top = std::min(ink.top, by);
                ink.bottom = std::max(ink.bottom, by);
            }
        }
    }
    return ink;
}

// Rows (relative to the box) that hold ink, grouped into bands: one band per line of text.
struct Band {
    int top, bottom, right;
};
inline std::vector<Band> inkBands(const QImage& img, int minAlpha = 64)
{
    std::vector<Band> bands;
    bool in = false;
    for (int y = 0; y < img.height(); ++y) {
        int right = -1;
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) >= minAlpha)
                right = x - kMargin;
        if (right >= 0) {
            if (!in)
                bands.push_back({y - kMargin, y - kMargin, right});
            bands.back().bottom = y - kMargin;
            bands.back().right = std::max(bands.back().right, right);
            in = true;
        } else {
            in = false;
        }
    }
    return bands;
}

} // namespace knt::test
