#pragma once

// How canvas drags write keyframes: at the playhead (replacing the key there, keeping its wait and
// easing), seeding the other axis at time 0, or shifting a whole path.

#include "model/Keyframe.h"
#include "model/Layer.h"
#include "model/Uuid.h"
#include "render/eval/Resolver.h"

#include <map>
#include <vector>

namespace knt::canvas {

// Keys closer than this (seconds) to the playhead count as at it.
inline constexpr double kKeyTimeTolerance = 0.001;

bool hasKeyframes(const Layer& layer, AnimatableProperty property);

// Exactly one key of `property` at `time` afterwards, appended with a fresh id, taking the wait and
// easing of the first key it replaces.
void upsertKeyframePreservingWait(std::vector<Keyframe>& keyframes, AnimatableProperty property, double time,
                                  double value);

// The keys a resize writes at the playhead (keyframe-at-playhead mode): all four for a zoom layer,
// else the animated ones of x, y, width, height; nothing when none of them is animated.
void upsertResizeKeyframes(Layer& layer, double playhead, double newX, double newY, double newW, double newH);

// The key step of a body move for one layer already moved to (nx, ny) from `start` by
// (deltaX, deltaY). `startKeyValues` are the layer's x and y key values at the press.
void writeMoveKeyframes(Layer& layer, bool keyframeAtPlayhead, double playhead, const Transform& start, double nx,
                        double ny, double deltaX, double deltaY, const std::map<Uuid, double>* startKeyValues,
                        const LayerResolver& resolve);

} // namespace knt::canvas
