#pragma once

#include "export/core/ExportTypes.h"

#include <QImage>

#include <climits>

namespace knt {
struct TweenScene;
} // namespace knt

namespace knt::exporter {

// Draws one scene at one scene time into a movie frame. The CPU path (the shared scene painter)
// and the GPU path each implement it; the export engine calls it from its worker threads.
class FrameRenderer {
public:
    virtual ~FrameRenderer();

    // A new image of spec.size (preferably QImage::Format_ARGB32_Premultiplied, which is used as is)
    // showing `scene` at `sceneTime`, the scene mapped onto the whole frame. Must be safe to call
    // from several threads at once, up to maxConcurrency() calls at a time.
    virtual QImage renderFrame(const TweenScene& scene, double sceneTime, const FrameSpec& spec) = 0;

    // How many renderFrame calls may run at once. With 1, every frame of an export is rendered on
    // one and the same thread (for a renderer that owns a thread-bound context, such as OpenGL).
    virtual int maxConcurrency() const { return INT_MAX; }
};

} // namespace knt::exporter
