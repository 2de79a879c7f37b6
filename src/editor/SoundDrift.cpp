/*
 * Decides when the video sound moves and where a jump lands: the target time plus the held
 * seconds, with a negative hold counted as zero.
 */
#include "editor/SoundDrift.h"

#include <algorithm>
#include <cmath>

namespace knt {

bool SoundDrift::videoMoves(double heard, double sceneTime, double sinceMove)
{
    return std::abs(heard - sceneTime) > kTolerance && sinceMove >= kMinimumInterval;
}

double SoundDrift::landing(double time, double held)
{
    return time + std::max(held, 0.0);
}

} // namespace knt
