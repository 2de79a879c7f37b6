#include "export/core/ExportPlan.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace knt::exporter {

ExportPlan planExport(const std::vector<TweenScene>& scenes)
{
    ExportPlan plan;
    double t = 0;
    const std::size_t n = scenes.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TweenScene& scene = scenes[i];
        const double pause = scene.endPause >= 0 ? scene.endPause : 0.0;
        plan.segments.push_back(ExportSegment::scene(int(i), t, (t + scene.duration) + pause));
        t = t + (scene.duration + pause);
        if (i + 1 < n && scene.transition && scene.transition->duration > 0) {
            const double d = scene.transition->duration;
            plan.segments.push_back(ExportSegment::transitionFrom(int(i), t, t + d, scene.transition->kind));
            t = t + d;
        }
    }
    plan.totalDuration = t;
    return plan;
}

int segmentIndexAt(const ExportPlan& plan, double t)
{
    if (plan.segments.empty())
        return -1;
    for (int i = int(plan.segments.size()) - 1; i >= 0; --i)
        if (plan.segments[std::size_t(i)].start + -1e-9 <= t)
            return i;
    return 0;
}

namespace {

QImage blackFrame(QSize size)
{
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    return frame;
}

double sceneLocalTime(const TweenScene& scene, double t, double start)
{
    double local = std::min(t - start, scene.duration);
    return local < 0 ? 0.0 : local;
}

} // namespace

QImage drawAtExportTime(double t, const std::vector<TweenScene>& scenes, const ExportPlan& plan, QSize size,
                        const SceneImageRenderer& render)
{
    const int at = segmentIndexAt(plan, t);
    if (at < 0)
        return blackFrame(size);
    const ExportSegment& segment = plan.segments[std::size_t(at)];
    const bool validScene = segment.index >= 0 && std::size_t(segment.index) < scenes.size();
    if (!validScene)
        return blackFrame(size);
    const TweenScene& outgoing = scenes[std::size_t(segment.index)];

    if (segment.kind == ExportSegment::Kind::scene) {
        // Transparent parts of the scene show black, which is what the encoder makes of them anyway.
        return render(outgoing, sceneLocalTime(outgoing, t, segment.start), size);
    }

    double p = (t - segment.start) / std::max(segment.end - segment.start, 0.001);
    p = std::min(p, 1.0);
    if (p < 0 || std::isnan(p))
        p = 0;
    const std::size_t incomingIndex = std::size_t(segment.index) + 1;
    if (incomingIndex >= scenes.size())
        return render(outgoing, outgoing.duration, size);
    const TweenScene& incoming = scenes[incomingIndex];

    const double W = size.width();
    const double H = size.height();
    QImage frame = blackFrame(size);
    QImage oImg = render(outgoing, outgoing.duration, size);
    QImage iImg = render(incoming, 0.0, size);
    const QRectF full(0, 0, W, H);

    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    auto drawClipped = [&](const QImage& image, const QRectF& clip, double dx) {
        if (image.isNull())
            return;
        painter.save();
        painter.setClipRect(clip);
        painter.translate(dx, 0);
        painter.drawImage(full, image);
        painter.restore();
    };

    switch (segment.transition) {
    case SceneTransitionKind::fade:
        if (!oImg.isNull()) {
            painter.setOpacity(1 - p);
            painter.drawImage(full, oImg);
        }
        if (!iImg.isNull()) {
            painter.setOpacity(p);
            painter.drawImage(full, iImg);
        }
        break;
    case SceneTransitionKind::slideL:
    case SceneTransitionKind::push:
        if (W * (1 - p) + 1 > 0)
            drawClipped(oImg, QRectF(0, 0, W * (1 - p) + 1, H), -p * W);
        if (p * W + 1 > 0)
            drawClipped(iImg, QRectF(W * (1 - p) - 1, 0, p * W + 1, H), W * (1 - p));
        break;
    case SceneTransitionKind::slideR:
        if (W * (1 - p) + 1 > 0)
            drawClipped(oImg, QRectF(p * W - 1, 0, W * (1 - p) + 1, H), p * W);
        if (p * W + 1 > 0)
            drawClipped(iImg, QRectF(0, 0, p * W + 1, H), -(1 - p) * W);
        break;
    case SceneTransitionKind::zoom: {
        auto centred = [&](double s) { return QRectF((W - W * s) * 0.5, (H - H * s) * 0.5, W * s, H * s); };
        if (!oImg.isNull()) {
            painter.setOpacity(1 - p);
            painter.drawImage(centred(1 + 0.15 * p), oImg);
        }
        if (!iImg.isNull()) {
            painter.setOpacity(p);
            painter.drawImage(centred(0.85 + 0.15 * p), iImg);
        }
        break;
    }
    }
    painter.end();
    return frame;
}

} // namespace knt::exporter
