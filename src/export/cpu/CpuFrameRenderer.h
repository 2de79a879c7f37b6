#pragma once

// The CPU export path's frame renderer: each movie frame is evaluated and drawn with the shared
// scene painter in its movie options (no editor aids, drop shadows in device pixels, one-halo
// glow), letterboxed into the frame, with full-screen zoom framing and video frames read by the
// export's own decoders.

#include "export/core/FrameRenderer.h"
#include "export/cpu/ExportFrameReader.h"

namespace knt::cpu {

class CpuFrameRenderer : public exporter::FrameRenderer {
public:
    CpuFrameRenderer();
    ~CpuFrameRenderer() override;

    // Thread-safe: frames may be rendered on any number of threads at once; they share one
    // sequential reader per video stream.
    QImage renderFrame(const TweenScene& scene, double sceneTime, const exporter::FrameSpec& spec) override;

    const ExportFrameReader& frameReader() const { return m_frames; }

private:
    ExportFrameReader m_frames;
};

} // namespace knt::cpu
