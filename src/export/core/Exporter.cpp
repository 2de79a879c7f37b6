#include "export/core/Exporter.h"

#include "export/core/ExportPlan.h"
#include "export/core/ExportScenes.h"
#include "export/core/FramePipeline.h"
#include "export/core/MotionBlur.h"
#include "model/Scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace knt::exporter {

namespace {

int sceneFps(const TweenScene& scene)
{
    return static_cast<int>(std::clamp<std::int64_t>(scene.fps, 1, INT_MAX));
}

FrameSpec specFor(const TweenScene& reference, QSize size, const SharedLayers* layers)
{
    FrameSpec spec;
    spec.size = size;
    spec.outputScale = reference.width > 0 ? size.width() / reference.width : 1.0;
    spec.layers = layers;
    return spec;
}

QImage renderPlain(FrameRenderer& renderer, const TweenScene& scene, double t, QSize size, const TweenScene& reference,
                   const SharedLayers* layers)
{
    return renderer.renderFrame(scene, t, specFor(reference, size, layers));
}

struct PipelineFrame {
    QImage preview;
    PreparedFrame prepared;
};

} // namespace

void exportFrames(const std::string& destination, QSize size, int fps, std::int64_t frameCount,
                  const ExportOptions& options, int maxConcurrency,
                  const std::function<QImage(std::int64_t)>& frameImage, const ExportCallbacks& callbacks,
                  const CancelToken* cancel)
{
    // Refuse absurd sizes before anything is allocated.
    if (size.width() > kMaxOutputSide || size.height() > kMaxOutputSide)
        throw ExportError::writeFailed("Output size " + std::to_string(size.width()) + " × " +
                                       std::to_string(size.height()) + " is larger than " +
                                       std::to_string(kMaxOutputSide) + " pixels on a side");

    MovieSettings settings;
    settings.size = size;
    settings.fps = fps;
    settings.frameCount = frameCount;
    settings.audio = options.audio;
    settings.videoAudioClips = options.videoAudioClips;

    MovieWriter writer; // an unfinished movie is discarded when the writer goes
    writer.open(destination, settings);

    int workers = pipelineWorkerCount(maxConcurrency);
    if (options.maxWorkers > 0)
        workers = std::min(workers, options.maxWorkers);
    std::vector<std::unique_ptr<FrameConverter>> converters;
    for (int i = 0; i < workers; ++i)
        converters.push_back(std::make_unique<FrameConverter>(size));

    const bool wantsPreview = bool(callbacks.preview);
    FramePipelineFunctions<PipelineFrame> functions;
    functions.produce = [&](std::int64_t index, int worker) {
        QImage image = frameImage(index);
        PipelineFrame frame;
        frame.prepared = converters[std::size_t(worker)]->convert(image);
        if (wantsPreview && index % 6 == 0)
            frame.preview = std::move(image);
        return frame;
    };
    functions.consume = [&](std::int64_t index, PipelineFrame& frame) {
        if (wantsPreview && index % 6 == 0 && !frame.preview.isNull())
            callbacks.preview(frame.preview);
        writer.append(std::move(frame.prepared));
        if (callbacks.progress)
            callbacks.progress(double(index + 1) / double(frameCount));
    };

    FramePipelineOptions pipelineOptions;
    pipelineOptions.workers = workers;
    pipelineOptions.maxInFlight = workers * 2;
    pipelineOptions.idleWorkers = options.yieldToEncoder;

    std::int64_t written = 0;
    try {
        if (!(cancel && cancel->isCancelled()))
            written = runFramePipeline(frameCount, pipelineOptions, functions, cancel);
    } catch (const ExportError&) {
        throw;
    } catch (const std::exception& e) {
        throw ExportError::writeFailed(e.what());
    } catch (...) {
        throw ExportError::writeFailed("unknown error");
    }

    if ((cancel && cancel->isCancelled()) || written < frameCount) {
        writer.finishPartial();
        throw ExportError::cancelled();
    }
    writer.finish();
}

SceneFrameTiming sceneFrameTiming(const TweenScene& scene, double startTime)
{
    SceneFrameTiming timing;
    timing.fps = sceneFps(scene);
    double t0 = startTime < scene.duration ? startTime : scene.duration;
    if (std::isnan(startTime))
        t0 = scene.duration;
    if (t0 < 0 || std::isnan(t0))
        t0 = 0;
    double length = scene.duration - t0;
    if (length < 0)
        length = 0;
    timing.startTime = t0;
    timing.frameCount = frameCountFor(length, timing.fps);
    return timing;
}

QImage renderSceneFrame(const TweenScene& scene, double t, int fps, QSize size, int motionBlurSamples,
                        FrameRenderer& renderer, const SharedLayers* layers)
{
    const MotionBlurMode blur = MotionBlurMode::fromSampleCount(motionBlurSamples);
    if (!blur.enabled() || !sceneHasMotion(scene, t, fps))
        return renderPlain(renderer, scene, t, size, scene, layers);
    return accumulateMotionBlur(size, fps, blur.samples, blur.halfRes, t, [&](double time, QSize subSize) {
        return renderPlain(renderer, scene, time, subSize, scene, layers);
    });
}

void exportMP4(const TweenScene& scene, const std::string& destination, const ExportOptions& options,
               FrameRenderer& renderer, const ExportCallbacks& callbacks, const CancelToken* cancel)
{
    const SceneFrameTiming timing = sceneFrameTiming(scene, options.startTime);
    const QSize size = outputPixelSize(scene.width, scene.height, options.outputScale);
    const ExportScenes held({scene}); // the export works on its own copy
    const TweenScene& copy = held[0];
    const SharedLayers* layers = held.layersOf(copy);
    exportFrames(
        destination, size, timing.fps, timing.frameCount, options, renderer.maxConcurrency(),
        [&](std::int64_t i) {
            double t = timing.startTime + double(i) / timing.fps;
            return renderSceneFrame(copy, t, timing.fps, size, options.motionBlurSamples, renderer, layers);
        },
        callbacks, cancel);
}

void exportMP4(const std::vector<TweenScene>& scenes, const std::string& destination, const ExportOptions& options,
               FrameRenderer& renderer, const ExportCallbacks& callbacks, const CancelToken* cancel)
{
    if (scenes.empty())
        throw ExportError::writeFailed("No scenes to export");
    const ExportScenes held(scenes); // the export works on its own copy
    const std::vector<TweenScene>& copy = held.scenes();
    const TweenScene& first = copy.front();
    const int fps = sceneFps(first);
    const QSize size = outputPixelSize(first.width, first.height, options.outputScale);
    const ExportPlan plan = planExport(copy);
    const std::int64_t frameCount = frameCountFor(plan.totalDuration, fps);
    const MotionBlurMode blur = MotionBlurMode::fromSampleCount(options.motionBlurSamples);

    const SceneImageRenderer renderScene = [&](const TweenScene& scene, double t, QSize frameSize) {
        return renderPlain(renderer, scene, t, frameSize, first, held.layersOf(scene));
    };
    auto drawAt = [&](double t, QSize frameSize) { return drawAtExportTime(t, copy, plan, frameSize, renderScene); };

    exportFrames(
        destination, size, fps, frameCount, options, renderer.maxConcurrency(),
        [&](std::int64_t i) {
            const double t = double(i) / fps;
            if (!blur.enabled())
                return drawAt(t, size);
            // Transitions are always blurred; a scene only where it moves.
            const int at = segmentIndexAt(plan, t);
            bool blurred = true;
            if (at >= 0) {
                const ExportSegment& segment = plan.segments[std::size_t(at)];
                if (segment.kind == ExportSegment::Kind::scene && segment.index >= 0 &&
                    std::size_t(segment.index) < copy.size()) {
                    const TweenScene& scene = copy[std::size_t(segment.index)];
                    double local = std::min(t - segment.start, scene.duration);
                    if (local < 0)
                        local = 0;
                    blurred = sceneHasMotion(scene, local, fps);
                }
            }
            if (!blurred)
                return drawAt(t, size);
            return accumulateMotionBlur(size, fps, blur.samples, blur.halfRes, t, drawAt);
        },
        callbacks, cancel);
}

} // namespace knt::exporter
