#include "export/gpu/GpuFrameRenderer.h"

#include "export/gpu/Compositor.h"
#include "export/gpu/GPUExportError.h"
#include "export/gpu/GlContext.h"
#include "export/gpu/GpuLayerTree.h"

namespace knt::gpu {

GpuFrameRenderer::GpuFrameRenderer() = default;

GpuFrameRenderer::~GpuFrameRenderer()
{
    if (m_context && m_context->makeCurrent()) {
        m_compositor.reset();
        m_context->doneCurrent();
    }
}

QImage GpuFrameRenderer::renderFrame(const TweenScene& scene, double sceneTime, const exporter::FrameSpec& spec)
{
    std::lock_guard lock(m_mutex);
    if (!m_context) {
        m_context = GlContext::create();
        if (!m_context)
            throw GPUExportError::noOpenGLDevice();
        m_compositor = Compositor::create();
        if (!m_compositor) {
            m_context.reset();
            throw GPUExportError::noOpenGLDevice();
        }
        m_tree = std::make_unique<GpuLayerTree>();
    } else if (!m_context->makeCurrent()) {
        throw GPUExportError::noOpenGLDevice();
    }
    struct Release {
        GlContext& context;
        ~Release() { context.doneCurrent(); }
    } release{*m_context};
    const QSize size = spec.size;
    QImage image = m_compositor->render(
        m_tree->buildSharedSceneLayer(scene, spec.layers, sceneTime, size.width(), size.height()), size);
    if (image.isNull())
        throw GPUExportError::textureAllocFailed();
    return image;
}

} // namespace knt::gpu
