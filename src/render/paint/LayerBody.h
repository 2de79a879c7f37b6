#pragma once

// The one dispatcher from a layer's kind to its body painter. Every output (canvas, CPU export,
// GPU export rasterising single bodies) draws bodies through here.

#include "model/Layer.h"
#include "render/BodyContext.h"

#include <QRectF>

class QPainter;

namespace knt {

namespace media {
class VideoFrameSource;
} // namespace media

// Draws the body of an evaluated layer in its box (0, 0)-(w, h), scene units. The caller has set
// the transform and opacity (and draws shadows, glow and badges). Groups draw nothing of their own;
// hotspot and zoom layers are editor guides, drawn only when not exporting.
// Video layers take their frames from `videoFrames` (none: no picture, only the placeholder of a
// missing file and the stroke).
// `hidden` (device pixels): covered with opaque pixels right after by the caller; a body may leave
// the whole pixels under it untouched (an opaque gradient field does).
void paintLayerBody(QPainter& painter, const Layer& layer, const BodyContext& context,
                    media::VideoFrameSource* videoFrames = nullptr, const QRectF& hidden = {});

// What the body may cover, in box units: the box grown by outside strokes, a path's or line's
// extent, overflowing text. Used to size offscreen layers for shadows, glow and group opacity.
// `viewScale` as in BodyContext (a line's smallest width and arrowheads depend on it).
QRectF layerBodyBounds(const Layer& layer, double viewScale = 1.0);

// True when the body draws parts over one another, so that an opacity below 1 must be applied to
// the finished body at once rather than to each part.
bool bodyOverlapsItself(const Layer& layer);

} // namespace knt
