#pragma once

// Pure rules of the playhead: the panel's readout, the scrub rule shared by the scrubber and the
// ruler, the knob and readout placement of the scrubber, and the timecode bubble's text.

#include <QString>

#include <cstdint>
#include <vector>

namespace knt {

// Rounds halves away from zero after clamping to the 64-bit range; NaN gives 0.
std::int64_t roundedFrame(double value);

// "1.50s·45/300": playhead seconds, current frame (0…total), total frames of the scene.
QString playheadReadout(double playhead, double duration, std::int64_t fps);

// "1.25s · f38": the readout capsule shown while a playhead or an item is dragged.
QString timecodeText(double time, std::int64_t fps);

// Play pressed while paused: true when the playhead stands at the end (within 0.5 ms) and
// playback must start again from 0.
bool playRestartsFromZero(double playhead, double duration);

struct ScrubSettings {
    double windowStart = 0;
    double visibleDuration = 0;
    double axisWidth = 0;
    double duration = 0;
    double snapInterval = 0; // seconds of the playhead grid (PlayheadSnapMode interval)
    bool snapToKeyframes = true;
    const std::vector<double>* keyframeTimes = nullptr;
    bool commandHeld = false; // Ctrl on this platform: no snapping, no clamping
};

// The scrubber's axis fraction: 0 when the axis has no width, else clamped to 0…1.
double scrubberAxisFraction(double pointerX, double axisLeft, double axisWidth);
// The ruler's: an axis narrower than 1 point divides by 1.
double rulerAxisFraction(double pointerX, double axisLeft, double axisWidth);

// The scrub rule: raw time at `axisFraction`, then the grid counted from 0, then a keyframe
// strictly within 5 points of the raw time (first of equals wins), then clamping to the scene.
double scrubTime(double axisFraction, const ScrubSettings& s);

// Centre x of the scrubber's knob: the playhead's place on the axis, pinned to its ends.
double scrubberKnobX(double playhead, double axisLeft, double axisWidth, double windowStart, double visibleDuration);
// Left x of the readout capsule beside the knob (assumed 90 points wide).
double scrubberReadoutX(double knobX, double scrubberWidth);

} // namespace knt
