#include "export/cpu/CpuFrameRenderer.h"

#include "export/cpu/SceneFrame.h"
#include "model/Scene.h"

namespace knt::cpu {

CpuFrameRenderer::CpuFrameRenderer() = default;
CpuFrameRenderer::~CpuFrameRenderer() = default;

QImage CpuFrameRenderer::renderFrame(const TweenScene& scene, double sceneTime, const exporter::FrameSpec& spec)
{
    return renderSceneFrame(scene, sceneTime, spec.size, &m_frames, spec.layers);
}

} // namespace knt::cpu
