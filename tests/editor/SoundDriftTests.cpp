#include "editor/SoundDrift.h"

#include <gtest/gtest.h>

#include <cmath>

namespace knt {
namespace {

TEST(SoundDrift, TheVideoSoundMovesOnlyBeyondTheToleranceAndAtMostOnceASecond)
{
    struct Case {
        const char* what;
        double heard;
        double sceneTime;
        double sinceMove;
        bool moves;
    };
    const Case cases[] = {
        {"in step", 3.0, 3.0, 5, false},
        {"behind within the tolerance", 2.85, 3.0, 5, false},
        {"ahead within the tolerance", 3.15, 3.0, 5, false},
        {"behind beyond it", 2.7, 3.0, 1.0, true},
        {"ahead beyond it", 3.3, 3.0, 1.0, true},
        // A device that started late, or a move not heard yet, reads far behind: no move within a
        // second of the last, however far.
        {"far behind just after the start", 0.1, 0.5, 0.5, false},
        {"far behind a moment before the second", 0.2, 1.5, 0.99, false},
        {"unknown", std::nan(""), 3.0, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SoundDrift::videoMoves(c.heard, c.sceneTime, c.sinceMove), c.moves) << c.what;
}

} // namespace
} // namespace knt
