#pragma once

// Writing one number keyframe of a property at the playhead, as align and nudge do for an
// animated x or y: every keyframe of that property within 0.001 s of the playhead is removed and
// one new keyframe is appended there, keeping the easing and wait of the first one removed
// (easeInOut and no wait when there was none). Keyframe lists are never re-sorted.

#include "model/Keyframe.h"
#include "model/Layer.h"

namespace knt {

// A keyframe is at time t when |time − t| < 0.001 s.
inline constexpr double kKeyframeTimeTolerance = 0.001;

bool hasKeyframes(const Layer& layer, AnimatableProperty property);
void writeKeyframeAt(Layer& layer, AnimatableProperty property, double time, double value);

} // namespace knt
