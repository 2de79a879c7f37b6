#pragma once

// What a line layer draws, worked out without a painter: the visible part of its outline, its
// arrowheads and the widths to stroke them with, all in the layer's own box (scene units).
// paintLineBody strokes this plan with QPainter; a painter of another kind (the GPU export's
// tessellation, tests) can use it as it is. No Qt here.

#include "model/Color.h"
#include "model/Layer.h"
#include "render/lines/PlainPath.h"

#include <optional>

namespace knt::lines {

struct LineBodyPlan {
    // The drawn part of the outline (trimmed by the draw-on progress and the arrowheads' room).
    PlainPath stroke;
    // Width of the outline, scene units (never thinner than half a view unit).
    double lineWidth = 0;
    // Arrowheads, each filled and then stroked at arrowOutlineWidth.
    std::optional<PlainPath> startHead;
    std::optional<PlainPath> endHead;
    double arrowOutlineWidth = 0;
    // Length of one arrowhead, scene units.
    double arrowSize = 0;
    ColorRGBA color;

    // The drawn window as fractions of the outline's length (before the progress dot clamp), and
    // the fraction of the outline one arrowhead takes (presets only; 0 for a free polyline).
    double from = 0;
    double to = 0;
    double arrowFraction = 0;

    bool empty() const { return stroke.empty() && !startHead && !endHead; }
};

// Sizes that are fixed in the view rather than in the scene (the thinnest line, the smallest
// arrowhead of a free polyline, the heads' outline) are taken in view units through `viewScale`
// (view units per scene unit before the layer's own scale: the canvas's fit scale, 1 in a movie,
// whose minima are scene units; anything not positive and finite counts as 1). The layer's own
// scale applies to the whole plan afterwards, minima included.
//
// A free polyline (lineShape freeform) is stroked from 0 to p of its length, p = progress clamped
// to 0.0001…1 (so a line about to draw on shows as a dot), or from 1 − p when drawn reversed; its
// ends are shortened under the arrowheads; the start head shows once p > 0.001, the end head only
// once p > 0.999. A preset is drawn in the box (0, 0, w, h) with progress clamped to 0…1 (nothing at
// 0); arcs and waves keep room for their arrowheads at the arrow-carrying ends, their start head sits
// at the start and the end head rides just ahead of the drawn end; squares, circles and triangles
// have no arrowheads.
LineBodyPlan planLineBody(const Layer& layer, double viewScale = 1.0);

// A rectangle, in the layer's box units, that holds everything the plan draws: the outline's and
// the heads' control points grown by half their stroke widths. (Waves swinging beyond the box,
// curves overshooting their points and arrowheads are inside it.) An empty plan gives an empty rect.
Rect lineBodyBounds(const LineBodyPlan& plan);

} // namespace knt::lines
