#pragma once

// The gradient field: a linear gradient between fill and stroke whose direction turns with the
// warp phase, with three additive colour blobs drifting over it. A pure function of the time.

#include "model/Color.h"
#include "model/Layer.h"

#include <QRectF>

#include <array>

class QPainter;

namespace knt {

struct GradientBlob {
    double x = 0; // centre, box units from the top-left corner
    double y = 0;
    double r = 0; // radius, box units
    ColorRGBA color;
    double peakAlpha = 0;
};

struct GradientFieldGeometry {
    double width = 1;
    double height = 1;
    double theta = 0; // direction of the base gradient, radians (0 = left to right)
    std::array<GradientBlob, 3> blobs;
};

// `minExtent`: the smallest width and height of the field in box units (one view point).
GradientFieldGeometry gradientFieldGeometry(const Layer& layer, double time, double minExtent = 1);

// Fill and stroke both opaque: the field covers its whole box with opaque pixels.
bool gradientFieldIsOpaque(const Layer& layer);

// Draws the field in the box (0, 0)-(w, h). The blobs add their light to the gradient only, not to
// what lies behind the layer.
// `hidden` (device pixels): what the painter's caller covers with opaque pixels right after; an
// opaque field may leave the whole pixels under it as they are.
void paintGradientField(QPainter& painter, const Layer& layer, double time, double minExtent = 1,
                        const QRectF& hidden = {});

} // namespace knt
