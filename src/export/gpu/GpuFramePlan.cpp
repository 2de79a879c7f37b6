#include "export/gpu/GpuFramePlan.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace knt::gpu {

namespace {

// A frame count of round(seconds × fps), at least 1; not-a-number counts as 0 seconds. Counts
// beyond `limit` throw, before anything is allocated for them.
std::int64_t frameCount(double seconds, int fps, std::int64_t limit)
{
    const double frames = std::isnan(seconds) ? 0.0 : std::round(seconds * fps);
    if (!(frames <= double(limit)))
        throw std::length_error("the movie would have more than " + std::to_string(limit) + " frames");
    return std::max<std::int64_t>(std::int64_t(frames), 1);
}

} // namespace

std::vector<FramePlanItem> makeFramePlan(std::span<const PlanScene> scenes, std::span<const double> startTimes, int fps,
                                         std::int64_t maxFrames)
{
    std::vector<FramePlanItem> plan;
    if (scenes.empty())
        return plan;
    fps = std::max(fps, 1);

    if (scenes.size() == 1) {
        const double duration = std::isfinite(scenes[0].duration) ? std::max(scenes[0].duration, 0.0) : 0.0;
        double start = startTimes.empty() ? 0.0 : startTimes[0];
        start = std::isfinite(start) ? std::clamp(start, 0.0, duration) : 0.0;
        const std::int64_t n = frameCount(duration - start, fps, maxFrames);
        plan.reserve(std::size_t(n));
        for (std::int64_t i = 0; i < n; ++i) {
            FramePlanItem item;
            item.outTime = start + double(i) / fps;
            plan.push_back(item);
        }
        return plan;
    }

    std::int64_t total = 0;
    auto count = [&](double seconds) {
        const std::int64_t c = frameCount(seconds, fps, maxFrames - total);
        total += c;
        return c;
    };
    for (std::size_t s = 0; s < scenes.size(); ++s) {
        const PlanScene& scene = scenes[s];
        const double duration = std::isfinite(scene.duration) ? std::max(scene.duration, 0.0) : 0.0;
        const double pause = scene.endPause >= 0 ? scene.endPause : 0.0; // negative or NaN: none
        const std::int64_t c = count(duration + pause);
        for (std::int64_t j = 0; j < c; ++j) {
            FramePlanItem item;
            item.outScene = int(s);
            item.outTime = std::min(double(j) / fps, duration);
            plan.push_back(item);
        }
        if (s + 1 == scenes.size() || !scene.transition || !(scene.transition->duration > 0.0001))
            continue;
        const std::int64_t m = count(scene.transition->duration);
        for (std::int64_t k = 1; k <= m; ++k) {
            FramePlanItem item;
            item.outScene = int(s);
            item.outTime = duration;
            item.inScene = int(s + 1);
            item.inTime = 0.0;
            item.transition = scene.transition;
            item.transitionProgress = double(k) / double(m);
            plan.push_back(item);
        }
    }
    return plan;
}

int subFrameCount(int motionBlurSamples)
{
    return motionBlurSamples >= 2 ? motionBlurSamples : 1;
}

double subFrameOffset(int j, int n, int fps)
{
    const double interval = 1.0 / std::max(fps, 1);
    return ((j + 0.5) / std::max(n, 1)) * interval - interval * 0.5;
}

SubFrameTimes subFrameTimes(const FramePlanItem& item, int j, int n, int fps)
{
    const double offset = subFrameOffset(j, n, fps);
    SubFrameTimes t;
    t.outTime = std::max(item.outTime + offset, 0.0);
    if (item.inScene && item.inTime)
        t.inTime = std::max(*item.inTime + offset, 0.0);
    return t;
}

TransitionPlacement transitionPlacement(PlanTransitionKind kind, double p, double w)
{
    TransitionPlacement t;
    switch (kind) {
    case PlanTransitionKind::fade:
        t.outgoing.opacity = 1.0 - p;
        t.incoming.opacity = p;
        break;
    case PlanTransitionKind::slideL:
    case PlanTransitionKind::push:
        t.outgoing.shiftX = -p * w;
        t.incoming.shiftX = (1.0 - p) * w;
        break;
    case PlanTransitionKind::slideR:
        t.outgoing.shiftX = p * w;
        t.incoming.shiftX = -(1.0 - p) * w;
        break;
    case PlanTransitionKind::zoom:
        t.outgoing.scale = p * 0.3 + 1.0;
        t.outgoing.opacity = 1.0 - p;
        t.incoming.scale = p * 0.3 + 0.7;
        t.incoming.opacity = p;
        break;
    }
    return t;
}

} // namespace knt::gpu
