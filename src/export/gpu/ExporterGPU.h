#pragma once

#include "export/core/ExportScenes.h"
#include "export/core/ExportTypes.h"
#include "export/core/Exporter.h"
#include "export/core/FrameRenderer.h"
#include "export/gpu/GPUExportError.h"
#include "export/gpu/GpuFramePlan.h"
#include "export/gpu/GpuSceneBuilder.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace knt {
struct TweenScene;
} // namespace knt

namespace knt::gpu {

// The GPU export path: every frame is a node tree per scene (transitions and motion blur composed
// from them) composited by OpenGL on EGL's surfaceless platform, written by the export's movie
// writer (H.264 MP4, mixed audio, moved into place at the end).
//
// Each export owns its GL context, its compositor, its layer-tree caches and its video readers, so
// exports never share state. The work overlaps on several threads: tree threads build the frames'
// trees a few frames ahead (the layer bodies drawn by the scene painter, each thread with a tree
// builder of its own), the GL thread, the only one to touch the export's context, composites the
// frames in order and converts them, and the calling thread encodes. Progress (after
// every frame) and previews (every sixth frame, full output size) are called on the calling thread.
//
// Throws GPUExportError: "No OpenGL device available." (before the destination is touched) when no
// GL context can be made; "Video writer setup: …" for an empty scene list ("No scenes to render")
// or a writer that cannot be made or finished; "Append failed at frame …" when encoding fails;
// "GPU export cancelled." after a cancellation, the frames written so far being finished into a
// playable movie at the destination (when there is at least one). A failed export leaves an
// existing destination untouched.
class ExporterGPU {
public:
    // One scene from options.startTime (clamped to the scene) to its end, end pause and transition
    // unused; the size and rate are the scene's.
    static void exportMP4(const TweenScene& scene, const std::string& destination,
                          const exporter::ExportOptions& options, const exporter::ExportCallbacks& callbacks = {},
                          const exporter::CancelToken* cancel = nullptr);

    // Several scenes with their end pauses and transitions, at the first scene's size and rate.
    static void exportMP4(const std::vector<TweenScene>& scenes, const std::string& destination,
                          const exporter::ExportOptions& options, const exporter::ExportCallbacks& callbacks = {},
                          const exporter::CancelToken* cancel = nullptr);

    // How the entries will draw frames: the renderer's name (GL_RENDERER, or the CPU path's) and
    // whether the CPU path's frame renderer stands in for OpenGL. Throws "No OpenGL device
    // available." when there is no device at all, whatever the choice.
    struct FrameSourceChoice {
        bool cpuRenderer = false;
        std::string glRenderer;
        std::string description() const;
    };
    static FrameSourceChoice chooseFrameSource(exporter::GpuFrameSource source);
    // llvmpipe, softpipe, swrast and the like.
    static bool isSoftwareRasterizer(const std::string& glRenderer);

    // Makes a builder of an export's scene trees (called once on each tree thread).
    using BuilderFactory = std::function<std::unique_ptr<GpuSceneBuilder>()>;

    // The frame loop behind both entries; a list of exactly one scene is planned as one scene from
    // startTimes[0] (when given). Returns the wall-clock seconds it took.
    static double renderVideo(const std::vector<TweenScene>& scenes, const std::string& destination,
                              std::span<const double> startTimes, const exporter::ExportOptions& options,
                              const exporter::ExportCallbacks& callbacks, const exporter::CancelToken* cancel,
                              const BuilderFactory& makeBuilder = {});
};

// The plan's view of a scene list.
std::vector<PlanScene> planScenes(const std::vector<TweenScene>& scenes);

// The node tree of plan entry `item`, sub-frame j of n: one scene, or during a transition the two
// scenes composed over black by the transition's kind. Scene pictures are isolated, so a fade
// fades each picture as a whole. `held`, when set, holds `scenes` (its scenes()), whose layers the
// trees then share.
GpuNode frameLayer(const FramePlanItem& item, int j, int n, int fps, QSize size, const std::vector<TweenScene>& scenes,
                   GpuSceneBuilder& builder, const exporter::ExportScenes* held = nullptr);

// The same frame drawn without OpenGL, as the CPU frame renderer standing in for it draws it: the
// scene pictures of `renderer` (fitted into `size`), during a transition placed by the same rule
// over black, each picture as a whole.
QImage cpuFrameImage(const FramePlanItem& item, int j, int n, int fps, QSize size,
                     const std::vector<TweenScene>& scenes, exporter::FrameRenderer& renderer,
                     const exporter::ExportScenes* held = nullptr);

} // namespace knt::gpu
