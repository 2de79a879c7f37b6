#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <vector>

namespace knt {
struct TweenScene;
struct Layer;
} // namespace knt

namespace knt::exporter {

// Motion blur: a frame drawn as the average of n sub-frames spread over one frame interval.
//
// The export's motion-blur sample count m carries two things: n = |m| sub-frames (n < 2: off) and,
// when m < 0, sub-frames drawn at half resolution and scaled up.
struct MotionBlurMode {
    int samples = 1;
    bool halfRes = false;

    static MotionBlurMode fromSampleCount(int motionBlurSamples);
    bool enabled() const { return samples >= 2; }
};

// Sub-frame times: the centres of n equal slices of the frame interval (1/fps, 1 s when fps ≤ 0)
// centred on `centerTime`, never below 0.
std::vector<double> motionBlurSubframeTimes(double centerTime, int fps, int samples);

// Whether the scene changes within one frame interval around scene time t: a keyframe inside it or
// an interpolating keyframe pair overlapping it, a span edge (±0.001 s) or span-effect window, a
// pulse within its 0.6 s, recursively through children.
bool sceneHasMotion(const TweenScene& scene, double t, int fps);
bool layerHasMotion(const Layer& layer, double lo, double hi);

// The average of the images render(0 … count − 1) draws (each scaled to `size` when it has another
// size; null images are left out): exact per-channel sums, premultiplied. Transparent when none.
QImage averageImages(QSize size, int count, const std::function<QImage(int index)>& render);

// A frame of `size` that is the average of the sub-frames render(tᵢ, subSize) draws at the
// sub-frame times; subSize is `size`, or half of it (at least 1 × 1) with halfRes, the average then
// scaled up once. Averaging is exact (summed per channel), premultiplied.
QImage accumulateMotionBlur(QSize size, int fps, int samples, bool halfRes, double centerTime,
                            const std::function<QImage(double time, QSize subSize)>& render);

} // namespace knt::exporter
