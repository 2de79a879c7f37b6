#pragma once

// One scene at one time drawn into a movie frame with the shared scene painter: black letterbox
// bars around the scene fitted into the frame, the scene background, the full-screen zoom framing
// (zoom and fade ramps), every visible layer, then the picture-in-picture cards above them.

#include "export/cpu/ZoomFraming.h"
#include "model/Scene.h"
#include "render/eval/DrawList.h"
#include "render/eval/SceneEvaluator.h"
#include "render/paint/SceneFit.h"

#include <QImage>
#include <QSize>
#include <QSizeF>

class QPainter;

namespace knt::media {
class VideoFrameSource;
} // namespace knt::media

namespace knt::cpu {

// The scene fitted into the view: scale min(W / width, H / height), centred. A scene without a
// finite positive width and height has no fit (scale 0).
SceneFit letterboxFit(double sceneWidth, double sceneHeight, const QSizeF& viewSize);

// The movie frame's layers, split for drawing: the layers in order, then the cards (renditions)
// of the picture-in-picture zoom layers at the top level, in layer order, which a movie draws above
// every layer. Renditions of a picture-in-picture zoom layer inside a group stay where the canvas
// draws them.
struct FramePasses {
    std::vector<DrawNode> layers;
    std::vector<DrawNode> cards;
};
FramePasses splitFramePasses(std::vector<DrawNode> nodes);

// Draws `scene` at scene time `t` over the whole of `viewSize` (painter units, normally the frame's
// pixels; the painter's transform should be the identity). Video layers take their frames from
// `videoFrames` (may be null: no pictures). Nothing clips to the scene rectangle: layers reaching
// beyond it are drawn into the bars. A scene of zero or undefined size draws only the black frame.
// `layers`: the scene's top-level layers shared (see SharedLayers), which the frame's draw list
// shares instead of copying them; null: none.
void drawSceneFrame(QPainter& painter, const TweenScene& scene, double t, const QSizeF& viewSize,
                    media::VideoFrameSource* videoFrames, const SharedLayers* layers = nullptr);

// A new opaque frame of `size` (Format_ARGB32_Premultiplied) drawn by drawSceneFrame.
QImage renderSceneFrame(const TweenScene& scene, double t, const QSize& size, media::VideoFrameSource* videoFrames,
                        const SharedLayers* layers = nullptr);

} // namespace knt::cpu
