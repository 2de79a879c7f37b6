#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace knt::gpu {

// What the GPU frame plan needs of a scene transition and of a scene.
enum class PlanTransitionKind { fade, slideL, slideR, push, zoom };

struct PlanTransition {
    PlanTransitionKind kind = PlanTransitionKind::fade;
    double duration = 0.0;
};

struct PlanScene {
    double duration = 0.0;
    double endPause = 0.0;
    std::optional<PlanTransition> transition;
};

// One output frame of the GPU path: which scene shows at which scene time and, on a transition
// frame, which scene comes in and how far the transition has got. Entry i is presented at i / fps.
struct FramePlanItem {
    int outScene = 0;
    double outTime = 0.0;
    std::optional<int> inScene;
    std::optional<double> inTime;
    std::optional<PlanTransition> transition;
    double transitionProgress = 0.0; // k / m on the k-th of m transition frames, else 0
};

// The plan for a list of scenes at fps (the first scene's rate; values below 1 count as 1).
// One scene: round(duration × fps) entries (at least 1) from its start time, end pause and
// transition unused. A start time inside the scene renders what remains after it.
// Several scenes: each scene's duration plus end pause (the pause holds the last time), then,
// between scenes, round(fps × transition duration) transition entries (at least 1) when the
// transition lasts more than 0.0001 s. An empty list gives an empty plan.
// A plan longer than maxFrames entries (a corrupt duration or rate) throws std::length_error.
inline constexpr std::int64_t kMaxPlanFrames = 10'000'000;
std::vector<FramePlanItem> makeFramePlan(std::span<const PlanScene> scenes, std::span<const double> startTimes, int fps,
                                         std::int64_t maxFrames = kMaxPlanFrames);

// Sub-frames per output frame for a motion-blur sample count: the count when it is at least 2, else 1.
int subFrameCount(int motionBlurSamples);

// Offset of sub-frame j of n from the entry's time, in seconds: the centres of n equal slices of one
// frame interval centred on the entry's time. The sub-frames of a frame have equal weights, 1 / n.
double subFrameOffset(int j, int n, int fps);

// Scene times of sub-frame j of n of an entry, never below 0.
struct SubFrameTimes {
    double outTime = 0.0;
    std::optional<double> inTime;
};
SubFrameTimes subFrameTimes(const FramePlanItem& item, int j, int n, int fps);

// How a transition at progress p places the two scene pictures of a frame of the given width:
// opacity, horizontal shift in pixels and scale about the frame's centre.
struct ScenePlacement {
    double opacity = 1.0;
    double shiftX = 0.0;
    double scale = 1.0;
};
struct TransitionPlacement {
    ScenePlacement outgoing;
    ScenePlacement incoming;
};
TransitionPlacement transitionPlacement(PlanTransitionKind kind, double progress, double frameWidth);

} // namespace knt::gpu
