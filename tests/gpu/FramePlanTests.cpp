/*
 * Tests of makeFramePlan and its helpers. A plan turns PlanScene values (duration, end pause,
 * transition), optional start times and a frame rate into one FramePlanItem per output frame. Each
 * item names the outgoing scene and its time; during a transition it also carries the incoming
 * scene, its time and the progress. Further tests cover sub-frame counts and offsets for motion
 * blur, the shift, scale and opacity of each transition kind, and the refusal of plans that are
 * too long.
 */
#include "export/gpu/GpuFramePlan.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace knt::gpu;

TEST(GpuFramePlan, OneSceneCountsItsDurationOnly)
{
    struct Case {
        double duration;
        double endPause;
        std::size_t entries;
    };
    // At 30 fps: 2 s gives 60 entries and 0.01 s still gives one. Zero or NaN durations also give
    // one entry. A lone scene's end pause and transition are ignored, so 2 s plus a 1 s pause
    // stays at 60.
    for (const Case c :
         {Case{2.0, 0.0, 60}, Case{0.01, 0.0, 1}, Case{2.0, 1.0, 60}, Case{0.0, 0.0, 1}, Case{std::nan(""), 0.0, 1}}) {
        PlanScene scene{c.duration, c.endPause, PlanTransition{PlanTransitionKind::fade, 1.0}};
        const auto plan = makeFramePlan(std::span(&scene, 1), {}, 30);
        ASSERT_EQ(plan.size(), c.entries) << c.duration;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].outScene, 0);
            // Entry i shows the scene at i / 30 s.
            EXPECT_DOUBLE_EQ(plan[i].outTime, double(i) / 30);
            EXPECT_FALSE(plan[i].inScene);
            EXPECT_FALSE(plan[i].transition);
        }
    }
}

TEST(GpuFramePlan, OneSceneFromAStartTimeRendersWhatRemains)
{
    PlanScene scene{2.0, 0.0, {}};
    // Starting at 1.5 s leaves 0.5 s, which is 15 frames, ending at 1.5 + 14/30 s, before 2 s.
    const double start[] = {1.5};
    const auto plan = makeFramePlan(std::span(&scene, 1), start, 30);
    ASSERT_EQ(plan.size(), 15u);
    EXPECT_DOUBLE_EQ(plan.front().outTime, 1.5);
    EXPECT_LT(plan.back().outTime, 2.0);
}

TEST(GpuFramePlan, ScenesWithPauseAndTransition)
{
    const PlanScene scenes[] = {
        {2.0, 0.5, PlanTransition{PlanTransitionKind::fade, 1.0}},
        {3.0, -1.0, PlanTransition{PlanTransitionKind::zoom, 1.0}}, // the last scene's transition is never used
    };
    const auto plan = makeFramePlan(scenes, {}, 30);
    // Total count: scene 0 gives 60 frames (0..59) and its 0.5 s pause gives 15 (60..74). The 1 s
    // fade gives 30 (75..104) and scene 1's 3 s gives 90 (105..194), for 195 in all. The last
    // scene's negative pause has no effect.
    ASSERT_EQ(plan.size(), 195u);
    EXPECT_DOUBLE_EQ(plan[59].outTime, 59.0 / 30);
    for (int i = 60; i < 75; ++i) {
        EXPECT_DOUBLE_EQ(plan[i].outTime, 2.0) << i; // the end pause holds the last time
        EXPECT_FALSE(plan[i].inScene);
    }
    for (int k = 1; k <= 30; ++k) {
        const FramePlanItem& e = plan[74 + k];
        EXPECT_EQ(e.outScene, 0);
        EXPECT_DOUBLE_EQ(e.outTime, 2.0);
        // This must hold before the optionals are dereferenced on the next lines.
        ASSERT_TRUE(e.inScene && e.inTime && e.transition);
        EXPECT_EQ(*e.inScene, 1);
        EXPECT_EQ(*e.inTime, 0.0);
        EXPECT_EQ(e.transition->kind, PlanTransitionKind::fade);
        EXPECT_DOUBLE_EQ(e.transitionProgress, k / 30.0);
    }
    EXPECT_EQ(plan[105].outScene, 1);
    EXPECT_DOUBLE_EQ(plan[105].outTime, 0.0);
    EXPECT_DOUBLE_EQ(plan[194].outTime, 89.0 / 30);
}

TEST(GpuFramePlan, VeryShortTransitions)
{
    for (const auto& [duration, entries] :
         {std::pair{0.0001, 2u}, std::pair{0.0002, 3u}, std::pair{std::nan(""), 2u}}) {
        // Each scene lasts 1/30 s, which is one frame. A 0.0001 s or NaN transition adds no frame,
        // giving 2 entries, while 0.0002 s adds one frame whose progress is 1.0, giving 3.
        const PlanScene scenes[] = {{1.0 / 30, 0.0, PlanTransition{PlanTransitionKind::push, duration}},
                                    {1.0 / 30, 0.0, {}}};
        const auto plan = makeFramePlan(scenes, {}, 30);
        ASSERT_EQ(plan.size(), entries) << duration;
        if (entries == 3u) {
            EXPECT_DOUBLE_EQ(plan[1].transitionProgress, 1.0);
        }
    }
}

TEST(GpuFramePlan, SubFramesSitAtSliceCentres)
{
    // Sample counts of 1 or below all fall back to a single sub-frame, which has offset 0.
    for (int samples : {-2, 0, 1})
        EXPECT_EQ(subFrameCount(samples), 1);
    ASSERT_EQ(subFrameCount(4), 4);
    const double frame = 1.0 / 30;
    // Four samples split the frame into quarters, and each offset is a quarter's centre relative
    // to the entry time, in fractions of a frame.
    const double expected[] = {-3.0 / 8, -1.0 / 8, 1.0 / 8, 3.0 / 8};
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(subFrameOffset(j, 4, 30), expected[j] * frame, 1e-12);
    EXPECT_EQ(subFrameOffset(0, 1, 30), 0.0);

    FramePlanItem start; // entry time 0: the early sub-frames are held at 0
    // Sub-frames 0 and 1 would fall before time 0 and are held there. Sub-frame 3 lands at 3/8 ×
    // 1/30 = 0.0125 s. With no incoming scene there is no incoming time.
    EXPECT_EQ(subFrameTimes(start, 0, 4, 30).outTime, 0.0);
    EXPECT_EQ(subFrameTimes(start, 1, 4, 30).outTime, 0.0);
    EXPECT_NEAR(subFrameTimes(start, 3, 4, 30).outTime, 3.0 / 8 * frame, 1e-12);
    EXPECT_FALSE(subFrameTimes(start, 0, 4, 30).inTime);

    FramePlanItem transition;
    transition.outTime = 2.0;
    transition.inScene = 1;
    transition.inTime = 0.0;
    // The incoming time gets the same offset: 0 + 3/8 of a frame.
    const SubFrameTimes t = subFrameTimes(transition, 3, 4, 30);
    ASSERT_TRUE(t.inTime);
    EXPECT_NEAR(*t.inTime, 3.0 / 8 * frame, 1e-12);
}

TEST(GpuFramePlan, TransitionPlacements)
{
    const double w = 100;
    // Slide-left and push place both pictures alike, and slide-right mirrors them. At p = 0.5 and
    // width 100, the outgoing picture sits at −50 and the incoming one at +50.
    for (double p : {0.25, 0.5, 1.0}) {
        const auto slide = transitionPlacement(PlanTransitionKind::slideL, p, w);
        const auto push = transitionPlacement(PlanTransitionKind::push, p, w);
        EXPECT_DOUBLE_EQ(slide.outgoing.shiftX, push.outgoing.shiftX);
        EXPECT_DOUBLE_EQ(slide.incoming.shiftX, push.incoming.shiftX);
        const auto mirror = transitionPlacement(PlanTransitionKind::slideR, p, w);
        EXPECT_DOUBLE_EQ(mirror.outgoing.shiftX, -slide.outgoing.shiftX);
        EXPECT_DOUBLE_EQ(mirror.incoming.shiftX, -slide.incoming.shiftX);
    }
    const auto half = transitionPlacement(PlanTransitionKind::slideL, 0.5, w);
    EXPECT_DOUBLE_EQ(half.outgoing.shiftX, -50);
    EXPECT_DOUBLE_EQ(half.incoming.shiftX, 50);

    const auto fade = transitionPlacement(PlanTransitionKind::fade, 0.25, w);
    EXPECT_DOUBLE_EQ(fade.outgoing.opacity, 0.75);
    EXPECT_DOUBLE_EQ(fade.incoming.opacity, 0.25);

    // At the end of a zoom the incoming picture is at scale 1 and fully opaque. The outgoing
    // picture has grown to 1.3 and faded to 0.
    const auto zoom = transitionPlacement(PlanTransitionKind::zoom, 1.0, w);
    EXPECT_DOUBLE_EQ(zoom.incoming.scale, 1.0);
    EXPECT_DOUBLE_EQ(zoom.incoming.opacity, 1.0);
    EXPECT_DOUBLE_EQ(zoom.outgoing.scale, 1.3);
    EXPECT_DOUBLE_EQ(zoom.outgoing.opacity, 0.0);
}

TEST(GpuFramePlan, AbsurdLengthsAreRefusedBeforeAllocating)
{
    // A 1e300 s scene and a 1e12 s transition at 60 fps must throw length_error. Two 1 s scenes at
    // 10 fps make 20 frames, so a limit of 19 throws and a limit of 20 passes.
    const PlanScene forever{1e300, 0.0, {}};
    EXPECT_THROW(makeFramePlan(std::span(&forever, 1), {}, 60), std::length_error);
    const PlanScene scenes[] = {{10, 0, PlanTransition{PlanTransitionKind::fade, 1e12}}, {10, 0, {}}};
    EXPECT_THROW(makeFramePlan(scenes, {}, 60), std::length_error);
    const PlanScene ten[] = {{1, 0, {}}, {1, 0, {}}};
    EXPECT_THROW(makeFramePlan(ten, {}, 10, 19), std::length_error); // 20 frames over a limit of 19
    EXPECT_EQ(makeFramePlan(ten, {}, 10, 20).size(), 20u);
}
