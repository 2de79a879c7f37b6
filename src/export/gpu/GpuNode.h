#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QTransform>

#include <vector>

namespace knt::gpu {

// A shadow cast by a node's whole picture (its own content and all its children together), as a
// drop shadow or a glow: the picture's alpha, blurred, tinted and offset, drawn behind it.
struct GpuShadow {
    QColor color = QColor(0, 0, 0, 0); // straight sRGB; its alpha is the shadow's opacity
    QPointF offset;                    // output pixels, y downwards
    double blurRadius = 0.0;           // output pixels; the Gaussian's sigma is half of it

    bool isVisible() const { return color.alpha() > 0; }
};

// One node of the compositing tree of a frame. Geometry is y downwards; a node's transform maps its
// own space into its parent's, and the root's parent space is the output frame in pixels.
struct GpuNode {
    QTransform transform;
    double opacity = 1.0;

    // A solid rectangle, drawn first (scene backgrounds, letterbox bands).
    QColor fill = QColor(0, 0, 0, 0);
    QRectF fillRect;

    // A picture stretched over imageRect (any QImage; premultiplied ARGB32 avoids a conversion).
    QImage image;
    QRectF imageRect;

    GpuShadow shadow;

    // Drawn in order over the node's own content, back to front.
    std::vector<GpuNode> children;

    // Composite the node with its children as one picture before applying its opacity (group
    // opacity). Nodes with a shadow are always composited this way.
    bool isolate = false;

    // Draw only the node's shadow: its picture serves as the shape of a halo (a glow beneath a body
    // that is drawn by another node).
    bool shadowOnly = false;
};

} // namespace knt::gpu
