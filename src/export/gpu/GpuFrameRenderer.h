#pragma once

#include "export/core/FrameRenderer.h"

#include <memory>
#include <mutex>

namespace knt::gpu {

class GlContext;
class Compositor;
class GpuLayerTree;

// The GPU path as a frame renderer of the export engine: one scene at one time, drawn as a layer
// tree and composited with OpenGL. It owns its GL context (made on first use), compositor and
// layer-tree caches; calls are serialised, each taking the context for its duration, so any one
// thread may call at a time. Throws GPUExportError ("No OpenGL device available.") when no
// context can be made, and "Couldn't make a texture for the frame." when compositing fails.
class GpuFrameRenderer : public exporter::FrameRenderer {
public:
    GpuFrameRenderer();
    ~GpuFrameRenderer() override;

    QImage renderFrame(const TweenScene& scene, double sceneTime, const exporter::FrameSpec& spec) override;
    int maxConcurrency() const override { return 1; }

private:
    std::mutex m_mutex;
    std::unique_ptr<GlContext> m_context;
    std::unique_ptr<Compositor> m_compositor;
    std::unique_ptr<GpuLayerTree> m_tree;
};

} // namespace knt::gpu
