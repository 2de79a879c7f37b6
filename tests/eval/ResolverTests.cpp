/*
 * Checks that resolveFrame, which yields only a layer's transform and size at a time, agrees with
 * Interpolation::resolve on the whole layer for the same keys. Every case puts its keyframes on
 * one box with a nonzero anchor and rotation. Each case is then compared at seven times: before,
 * on, between and after its keys.
 */
#include "EvalFixtures.h"

#include "model/Interpolation.h"
#include "render/eval/Resolver.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace knt;
using namespace knt::evaltest;

namespace {

// A frame sampled on its own must match the frame of the whole layer resolved, whatever the keys.
TEST(ResolveFrame, MatchesTheResolvedLayersTransformAndSize)
{
    // A key time that is not a number; the case below expects both paths to order such a key after
    // every finite time instead of breaking the sort.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<Keyframe> keys;
    };
    std::vector<Case> cases{
        {"no keys", {}},
        {"x and y, eased",
         {Keyframe(AnimatableProperty::x, 0, KeyValue::number(10)),
          Keyframe(AnimatableProperty::x, 2, KeyValue::number(90)),
          Keyframe(AnimatableProperty::y, 1, KeyValue::number(-5), Easing::easeOut())}},
        {"keys stored out of order, with a hold",
         {Keyframe(AnimatableProperty::width, 2, KeyValue::number(300), Easing::linear()),
          Keyframe(AnimatableProperty::width, 0, KeyValue::number(100), Easing::linear(), 0.7),
          Keyframe(AnimatableProperty::height, 1.5, KeyValue::number(40))}},
        {"equal times keep the stored order",
         {Keyframe(AnimatableProperty::rotation, 1, KeyValue::number(30)),
          Keyframe(AnimatableProperty::rotation, 1, KeyValue::number(60)),
          Keyframe(AnimatableProperty::scaleX, 0, KeyValue::number(1)),
          Keyframe(AnimatableProperty::scaleX, 2, KeyValue::number(3), Easing::spring(200, 10))}},
        {"a time that is not a number sorts last",
         {Keyframe(AnimatableProperty::scaleY, nan, KeyValue::number(7)),
          Keyframe(AnimatableProperty::scaleY, 0.5, KeyValue::number(2))}},
        {"a value of the wrong case is ignored",
         {Keyframe(AnimatableProperty::x, 0, KeyValue::color({1, 0, 0, 1})),
          Keyframe(AnimatableProperty::y, 0, KeyValue::number(12))}},
        {"keys of other properties leave the frame alone",
         {Keyframe(AnimatableProperty::opacity, 0, KeyValue::number(0.2)),
          Keyframe(AnimatableProperty::fill, 1, KeyValue::color({0, 1, 0, 1}))}},
    };
    // More keys than the small-group sort handles, with ties, stored in reverse.
    Case many{"many keys of one property, with ties", {}};
    // Integer division pairs the times: i = 39 and 38 both give 1.9, and i = 1 gives 0. The forty
    // keys therefore run from 2.0 down to 0, with equal-time pairs, all stored in reverse time
    // order.
    for (int i = 40; i > 0; --i)
        many.keys.emplace_back(AnimatableProperty::x, (i / 2) * 0.1, KeyValue::number(i * 3.0), Easing::easeIn());
    cases.push_back(many);
    for (const Case& c : cases) {
        Layer layer = box(15, 25, 120, 80);
        layer.transform.anchorX = 0.2;
        layer.transform.rotation = 5;
        layer.keyframes = c.keys;
        // The times cover before the first key (-1), exact key times (0, 1, 2), points between
        // keys, and well past the last key (5).
        for (double t : {-1.0, 0.0, 0.3, 1.0, 1.2, 2.0, 5.0}) {
            // Labels any failing expectation with the case name and time, since one loop runs
            // every combination.
            SCOPED_TRACE(c.name + " at " + std::to_string(t));
            const Layer whole = Interpolation::resolve(layer, t);
            const LayerFrame frame = resolveFrame(layer, t);
            EXPECT_EQ(frame.transform, whole.transform);
            EXPECT_EQ(frame.size, whole.size);
        }
    }
}

} // namespace
