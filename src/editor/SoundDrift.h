#pragma once

// Keeping the sound in place while a scene plays. The sound runs on the device's clock and the
// picture on the playhead's; they part when the device starts late or falls behind on a busy
// machine. What is heard is read at the device's own played position: what the output took, less
// what it still holds (its latency included). A jump while the stream runs lands in the frames the
// output takes next, which are heard after those it holds, so it lands that far ahead.
//
// The video layers' sound moves when it lies further than the tolerance from the playhead, and
// never within a second of its last start or move: a move is heard only once the device has played
// what it holds, and moving again meanwhile would chase that lag. A move keeps the stream running
// and leaves the music bed alone: the music keeps its own clock.

namespace knt {

struct SoundDrift {
    static constexpr double kTolerance = 0.2;       // seconds the heard sound may lie off the playhead
    static constexpr double kMinimumInterval = 1.0; // seconds from one start or move to the next move

    // Whether the video sound moves now. `heard`: scene time of the sound the device plays now;
    // `sinceMove`: seconds since the sound last started or moved.
    static bool videoMoves(double heard, double sceneTime, double sinceMove);
    // Where a sound jumping to `time` must be in the next frame the output takes, when the device
    // still holds `held` seconds of it.
    static double landing(double time, double held);
};

} // namespace knt
