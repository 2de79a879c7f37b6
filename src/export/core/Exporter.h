#pragma once

#include "export/core/ExportError.h"
#include "export/core/ExportTypes.h"
#include "export/core/FrameRenderer.h"
#include "export/core/MovieWriter.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace knt {
struct TweenScene;
} // namespace knt

namespace knt::exporter {

// Where the GPU export takes its frames from: the OpenGL compositor, or the CPU path's frame
// renderer on the worker pool (the same pixels). Automatic: the CPU renderer when the only OpenGL
// device is a software rasteriser, which composites on one thread and is slower than the pool.
enum class GpuFrameSource { automatic, openGL, cpuRenderer };

struct ExportOptions {
    double startTime = 0;             // one-scene export: scene time of the first frame
    std::optional<ExportAudio> audio; // music bed
    std::vector<VideoAudioClip> videoAudioClips;
    int motionBlurSamples = 1; // |m| sub-frames (< 2: off); negative: half resolution
    double outputScale = 1;    // at most 1 (raised to 0.1 when smaller)
    int maxWorkers = 0;        // rendering threads; 0: one per core (limited by the renderer)
    GpuFrameSource gpuFrames = GpuFrameSource::automatic; // GPU entries only
    // The drawing workers yield the processor to the encoder (see FramePipelineOptions::idleWorkers):
    // faster on a machine without a GPU, for a process that only exports (the headless run).
    bool yieldToEncoder = false;
};

// Exports one scene from a start time (clamped to [0, duration]) to its end, without its end
// pause: N = round((duration − start) × fps) frames (at least 1), frame i showing start + i / fps.
// Exports a list of scenes, one after the other with their end pauses and transitions, at the size
// and frame rate of the first scene.
//
// The movie is H.264 in MP4 at the scene's frame rate (at least 1) and the output size of
// outputPixelSize(); with audio the mix is AAC. Frames render on worker threads through
// `renderer` and reach the encoder in order. Progress and previews are called on the calling
// thread. The movie is written beside the destination and moved into place at the end.
//
// Throws ExportError. A failed export leaves an existing destination untouched. Cancelling through
// `cancel` stops rendering; the frames written so far are finished into a playable movie at the
// destination (when there is at least one) and ExportError userCancelled ("Export cancelled.") is
// thrown.
void exportMP4(const TweenScene& scene, const std::string& destination, const ExportOptions& options,
               FrameRenderer& renderer, const ExportCallbacks& callbacks = {}, const CancelToken* cancel = nullptr);
void exportMP4(const std::vector<TweenScene>& scenes, const std::string& destination, const ExportOptions& options,
               FrameRenderer& renderer, const ExportCallbacks& callbacks = {}, const CancelToken* cancel = nullptr);

// The engine behind both entries: frameCount frames, frame i drawn by frameImage(i) (at `size`) on
// the worker pool (at most maxConcurrency calls at a time), encoded in order into a movie at fps,
// with the options' audio. Progress, previews, cancellation and failures as above.
void exportFrames(const std::string& destination, QSize size, int fps, std::int64_t frameCount,
                  const ExportOptions& options, int maxConcurrency,
                  const std::function<QImage(std::int64_t)>& frameImage, const ExportCallbacks& callbacks = {},
                  const CancelToken* cancel = nullptr);

// The frame timing of a one-scene export.
struct SceneFrameTiming {
    double startTime = 0; // clamped start
    std::int64_t frameCount = 1;
    int fps = 1;
};
SceneFrameTiming sceneFrameTiming(const TweenScene& scene, double startTime);

// One frame of an export, as the export draws it (motion blur applied): scene time t of one scene.
// `layers`: the scene's top-level layers shared (FrameSpec::layers), or null.
QImage renderSceneFrame(const TweenScene& scene, double t, int fps, QSize size, int motionBlurSamples,
                        FrameRenderer& renderer, const std::vector<std::shared_ptr<const Layer>>* layers = nullptr);

} // namespace knt::exporter
