#include "export/core/FrameRenderer.h"

namespace knt::exporter {

FrameRenderer::~FrameRenderer() = default;

} // namespace knt::exporter
