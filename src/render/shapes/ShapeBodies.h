#pragma once

// Bodies of the shape kinds and the stroke overlays. Each draws one evaluated layer in its own box
// (0, 0)-(width, height), scene units; the caller has set the transform and opacity.

#include "model/Layer.h"

#include <QRectF>

#include <optional>

class QPainter;

namespace knt {

// Rectangle: fill, then the uniform stroke inside or outside the edge, or the four-width stroke.
// Corners are continuous-curvature rounded, radius cornerRadius.
void paintRectangleBody(QPainter& painter, const Layer& layer);

// The part of a layer's box (box units) that its body covers with fully opaque pixels whatever
// lies under it: for a rectangle with an opaque fill, the box inside its corners and any
// translucent inside stroke. None for other kinds, translucent fills or a box too small.
std::optional<QRectF> opaqueInterior(const Layer& layer);

// Ellipse filling the box: fill, then the uniform stroke inside or outside the edge.
void paintEllipseBody(QPainter& painter, const Layer& layer);

// Path layer: its commands filled with `fill`; with strokeWidth > 0 a line of strokeWidth lies
// inside the outline (or outside with strokeOutside). Drawn alike on the canvas and in the movie.
void paintPathBody(QPainter& painter, const Layer& layer);

// Editor guides: a hotspot's translucent yellow box with a dashed outline, and a zoom layer's
// translucent accent box with a dashed outline. Line widths and dashes are scene units.
void paintHotspotBody(QPainter& painter, const Layer& layer);
void paintZoomBody(QPainter& painter, const Layer& layer);

// The four-width stroke of `layer` around `box` (its side widths, strokeOutside, cornerRadius),
// drawn as a filled band minus a hole. Negative widths count as 0.
void paintPerSideStroke(QPainter& painter, const Layer& layer, const QRectF& box);

// The stroke of an image or video layer around the rectangle where its picture shows (`inRect`,
// box units): the four-width stroke when perSideStroke is on, else a ring of strokeWidth just
// inside (or, with strokeOutside, just outside) `inRect`; nothing when strokeWidth ≤ 0.
void paintMediaStroke(QPainter& painter, const Layer& layer, const QRectF& inRect);

} // namespace knt
