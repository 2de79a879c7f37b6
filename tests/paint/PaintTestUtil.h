#pragma once

#include "model/Layer.h"
#include "render/eval/DrawList.h"
#include "render/paint/ScenePainter.h"
#include "support/Layers.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace knt::test {

// A canvas of `w` × `h` pixels filled with `ground`.
inline QImage canvasImage(int w, int h, QColor ground = Qt::white)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(ground);
    return img;
}

// The layer of a group's draw node, at `opacity`.
inline Layer groupLayer(double opacity)
{
    Layer layer;
    layer.kind = LayerKind::group;
    layer.opacity = opacity;
    return layer;
}

inline DrawNode plainNode(const Layer& layer)
{
    DrawNode n;
    n.layer = layer;
    return n;
}

inline DrawList sceneOf(double w, double h, std::vector<DrawNode> nodes, ColorRGBA background = ColorRGBA::white())
{
    DrawList list;
    list.width = w;
    list.height = h;
    list.background = background;
    list.nodes = std::move(nodes);
    return list;
}

// Canvas options at fit (0, 0, 1) over the whole image, without shade or border.
inline PaintOptions plainCanvas(const QImage& img, double scale = 1)
{
    PaintOptions o = PaintOptions::canvas(SceneFit{0, 0, scale}, QSizeF(img.width(), img.height()), 0, false);
    o.offCanvasShade = false;
    o.border = false;
    return o;
}

inline void paint(QImage& img, const DrawList& list, const PaintOptions& options)
{
    QPainter p(&img);
    paintScene(p, list, options);
}

inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

inline QColor px(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

// The largest difference of any channel of any pixel of two images of one size.
inline int maxDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

inline const ColorRGBA kRed{1, 0, 0, 1};
inline const ColorRGBA kBlue{0, 0, 1, 1};
inline const ColorRGBA kGreen{0, 1, 0, 1};

} // namespace knt::test
