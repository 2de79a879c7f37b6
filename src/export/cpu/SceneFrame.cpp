#include "export/cpu/SceneFrame.h"

#include "render/eval/SceneEvaluator.h"
#include "render/paint/ScenePainter.h"
#include "render/paint/ScratchImage.h"
#include "render/shapes/DevicePixels.h"
#include "render/shapes/PaintUtil.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace knt::cpu {

namespace {

bool positiveFinite(double v)
{
    return v > 0 && std::isfinite(v);
}

} // namespace

SceneFit letterboxFit(double sceneWidth, double sceneHeight, const QSizeF& viewSize)
{
    SceneFit fit;
    fit.scale = 0;
    if (!positiveFinite(sceneWidth) || !positiveFinite(sceneHeight) || !positiveFinite(viewSize.width()) ||
        !positiveFinite(viewSize.height()))
        return fit;
    const double s = std::min(viewSize.width() / sceneWidth, viewSize.height() / sceneHeight);
    fit.scale = s;
    fit.originX = (viewSize.width() - sceneWidth * s) / 2;
    fit.originY = (viewSize.height() - sceneHeight * s) / 2;
    return fit;
}

FramePasses splitFramePasses(std::vector<DrawNode> nodes)
{
    FramePasses passes;
    passes.layers = std::move(nodes);
    for (DrawNode& node : passes.layers) {
        if (node.composition != Composition::PipZoom)
            continue;
        auto& children = node.children;
        auto firstCard = std::stable_partition(children.begin(), children.end(), [](const DrawNode& c) {
            return c.composition != Composition::PipRendition;
        });
        std::move(firstCard, children.end(), std::back_inserter(passes.cards));
        children.erase(firstCard, children.end());
    }
    return passes;
}

void drawSceneFrame(QPainter& painter, const TweenScene& scene, double t, const QSizeF& viewSize,
                    media::VideoFrameSource* videoFrames, const SharedLayers* layers)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF view(QPointF(0, 0), viewSize);
    const SceneFit fit = letterboxFit(scene.width, scene.height, viewSize);
    const QRectF sceneArea(fit.originX, fit.originY, scene.width * fit.scale, scene.height * fit.scale);
    // The black under the scene only shows in the letterbox (or through a translucent background):
    // skip that full-frame fill when an opaque background covers exactly the same whole pixels.
    const QTransform device = painter.deviceTransform();
    const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
        device.dy() == std::floor(device.dy()) && view.toRect() == view;
    const bool backgroundHidesBlack = fit.scale > 0 && sceneArea == view && wholePixels && scene.background.a >= 1 &&
        painter.opacity() >= 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!(fit.scale > 0)) {
        painter.fillRect(view, Qt::black);
        painter.restore();
        return;
    }

    EvaluateOptions evaluate;
    evaluate.playing = true;
    DrawList list =
        layers ? evaluateScene(scene, t, evaluate, pureResolver(), *layers) : evaluateScene(scene, t, evaluate);
    const FramePasses passes = splitFramePasses(std::move(list.nodes));

    PaintOptions options = PaintOptions::movie(fit, viewSize, t);
    options.videoFrames = videoFrames;

    const ZoomFraming framing = fullScreenZoomFraming(scene, t);
    const QTransform sceneToView = framing.transform * fit.transform();
    // Nor is the background worth filling when the first layer replaces every pixel of the frame
    // (a full-frame gradient field, say).
    const bool firstLayerCovers = backgroundHidesBlack && framing.fade >= 1 && !passes.layers.empty() &&
        nodeCoversOpaquely(passes.layers.front(), sceneToView, device, device.mapRect(view));
    if (!backgroundHidesBlack)
        painter.fillRect(view, Qt::black);
    if (!firstLayerCovers)
        painter.fillRect(sceneArea, qColor(scene.background));
    auto paintPasses = [&](QPainter& target) {
        paintNodes(target, passes.layers, sceneToView, options);
        paintNodes(target, passes.cards, sceneToView, options);
    };

    if (framing.fade >= 1) {
        paintPasses(painter);
    } else if (framing.fade > 0) {
        // Everything the layers draw fades as one group over the background and letterbox.
        const QRect pixels = alignedPixels(painter.deviceTransform().mapRect(view));
        if (!pixels.isEmpty()) {
            QImage group(pixels.size(), QImage::Format_ARGB32_Premultiplied);
            group.fill(Qt::transparent);
            {
                QPainter q(&group);
                q.setRenderHints(painter.renderHints());
                q.setTransform(painter.deviceTransform() * QTransform::fromTranslate(-pixels.left(), -pixels.top()));
                paintPasses(q);
            }
            painter.save();
            painter.resetTransform();
            painter.setOpacity(painter.opacity() * framing.fade);
            painter.drawImage(pixels.topLeft(), group);
            painter.restore();
        }
    }
    painter.restore();
}

QImage renderSceneFrame(const TweenScene& scene, double t, const QSize& size, media::VideoFrameSource* videoFrames,
                        const SharedLayers* layers)
{
    // A reused buffer, not cleared: drawSceneFrame first covers every pixel opaquely (black, or the
    // scene's opaque background where it fills the whole frame).
    const QSize pixels = size.expandedTo(QSize(1, 1));
    QImage frame = scratchImage(pixels.width(), pixels.height(), false);
    QPainter painter(&frame);
    drawSceneFrame(painter, scene, t, QSizeF(frame.size()), videoFrames, layers);
    painter.end();
    return frame;
}

} // namespace knt::cpu
