#include "export/core/MotionBlur.h"

#include "model/Scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>

namespace knt::exporter {

MotionBlurMode MotionBlurMode::fromSampleCount(int motionBlurSamples)
{
    MotionBlurMode mode;
    mode.samples = motionBlurSamples == INT_MIN ? INT_MAX : std::abs(motionBlurSamples);
    mode.samples = std::min(mode.samples, 64); // sub-frames beyond this add nothing visible
    mode.halfRes = motionBlurSamples < 0;
    return mode;
}

std::vector<double> motionBlurSubframeTimes(double centerTime, int fps, int samples)
{
    std::vector<double> times;
    if (samples < 1)
        return times;
    const double d = fps > 0 ? 1.0 / fps : 1.0;
    const double first = centerTime + d * -0.5;
    times.reserve(std::size_t(samples));
    for (int i = 0; i < samples; ++i) {
        double t = first + d * ((i + 0.5) / samples);
        times.push_back(t < 0 ? 0.0 : t);
    }
    return times;
}

bool layerHasMotion(const Layer& layer, double lo, double hi)
{
    // Keyframes, per property in time order.
    std::map<AnimatableProperty, std::vector<const Keyframe*>> byProperty;
    for (const Keyframe& k : layer.keyframes)
        byProperty[k.property].push_back(&k);
    for (auto& [property, group] : byProperty) {
        std::stable_sort(group.begin(), group.end(),
                         [](const Keyframe* a, const Keyframe* b) { return a->time < b->time; });
        for (const Keyframe* k : group)
            if (lo <= k->time && k->time <= hi)
                return true;
        for (std::size_t i = 0; i + 1 < group.size(); ++i) {
            double held = group[i]->time + group[i]->wait;
            double next = group[i + 1]->time;
            if (held < next && held < hi && lo < next)
                return true;
        }
    }
    // Visibility spans: their edges and their effect windows at both ends.
    const double wlo = lo - 0.001;
    const double whi = hi + 0.001;
    for (const TimeSpan& span : layer.spans) {
        if (wlo <= span.start && span.start <= whi)
            return true;
        if (wlo <= span.end && span.end <= whi)
            return true;
        for (const SpanEffect& effect : span.effects) {
            double e = effect.duration;
            if (span.start < hi && lo < span.start + e)
                return true;
            if (span.end - e < hi && lo < span.end)
                return true;
        }
    }
    for (const Pulse& pulse : layer.pulses)
        if (pulse.time < hi && lo < pulse.time + 0.6)
            return true;
    for (const Layer& child : layer.children)
        if (layerHasMotion(child, lo, hi))
            return true;
    return false;
}

bool sceneHasMotion(const TweenScene& scene, double t, int fps)
{
    const double half = 0.5 / std::max(fps, 1);
    for (const Layer& layer : scene.layers)
        if (layerHasMotion(layer, t - half, t + half))
            return true;
    return false;
}

namespace {

void addRow(std::uint32_t* acc, const std::uint8_t* row, int count)
{
    for (int x = 0; x < count; ++x)
        acc[x] += row[x];
}

void averageRow(std::uint8_t* row, const std::uint32_t* acc, int count, std::uint32_t drawn)
{
    const std::uint32_t half = drawn / 2;
    for (int x = 0; x < count; ++x)
        row[x] = std::uint8_t((acc[x] + half) / drawn);
}

} // namespace

QImage averageImages(QSize size, int count, const std::function<QImage(int index)>& render)
{
    const std::size_t pixels = std::size_t(std::max(size.width(), 0)) * std::size_t(std::max(size.height(), 0));
    std::vector<std::uint32_t> sum(pixels * 4, 0);
    std::uint32_t drawn = 0;
    for (int i = 0; i < count; ++i) {
        QImage sub = render(i);
        if (sub.isNull())
            continue;
        if (sub.size() != size)
            sub = sub.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (sub.format() != QImage::Format_ARGB32_Premultiplied)
            sub = sub.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (count == 1)
            return sub;
        std::uint32_t* acc = sum.data();
        for (int y = 0; y < size.height(); ++y) {
            addRow(acc, sub.constScanLine(y), size.width() * 4);
            acc += std::size_t(size.width()) * 4;
        }
        ++drawn;
    }

    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (drawn > 0) {
        const std::uint32_t* acc = sum.data();
        for (int y = 0; y < size.height(); ++y) {
            averageRow(out.scanLine(y), acc, size.width() * 4, drawn);
            acc += std::size_t(size.width()) * 4;
        }
    }
    return out;
}

QImage accumulateMotionBlur(QSize size, int fps, int samples, bool halfRes, double centerTime,
                            const std::function<QImage(double, QSize)>& render)
{
    samples = std::max(samples, 1);
    QSize subSize = size;
    if (halfRes)
        subSize = QSize(std::max(size.width() / 2, 1), std::max(size.height() / 2, 1));
    const std::vector<double> times = motionBlurSubframeTimes(centerTime, fps, samples);
    QImage out =
        averageImages(subSize, int(times.size()), [&](int i) { return render(times[std::size_t(i)], subSize); });
    if (subSize != size)
        out = out.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return out;
}

} // namespace knt::exporter
