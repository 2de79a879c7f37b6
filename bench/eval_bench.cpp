// Scene evaluation speed: a scene of 200 keyframed layers evaluated frame by frame.

#include "model/Keyframe.h"
#include "model/Layer.h"
#include "model/Scene.h"
#include "render/eval/SceneEvaluator.h"

#include <benchmark/benchmark.h>

namespace {

using namespace knt;

Keyframe key(AnimatableProperty p, double t, KeyValue v)
{
    return Keyframe(p, t, std::move(v), Easing::easeInOut());
}

Layer animatedLayer(int i)
{
    Layer l;
    l.kind = i % 5 == 0 ? LayerKind::text : (i % 3 == 0 ? LayerKind::ellipse : LayerKind::rectangle);
    l.text = "Hello, world";
    l.transform.x = (i % 20) * 40;
    l.transform.y = (i / 20) * 40;
    l.size = {36, 36};
    l.keyframes = {
        key(AnimatableProperty::x, 0, KeyValue::number(l.transform.x)),
        key(AnimatableProperty::x, 4, KeyValue::number(l.transform.x + 200)),
        key(AnimatableProperty::y, 0, KeyValue::number(l.transform.y)),
        key(AnimatableProperty::y, 4, KeyValue::number(l.transform.y + 100)),
        key(AnimatableProperty::opacity, 0, KeyValue::number(0.2)),
        key(AnimatableProperty::opacity, 2, KeyValue::number(1)),
        key(AnimatableProperty::rotation, 0, KeyValue::number(0)),
        key(AnimatableProperty::rotation, 4, KeyValue::number(90)),
        key(AnimatableProperty::fill, 0, KeyValue::color({1, 0, 0, 1})),
        key(AnimatableProperty::fill, 4, KeyValue::color({0, 0, 1, 1})),
    };
    TimeSpan span(0, 5);
    span.effects = {SpanEffect(SpanEffectKind::fadeIn, 0.5), SpanEffect(SpanEffectKind::popOut, 0.5)};
    if (l.kind == LayerKind::text)
        span.effects.push_back(SpanEffect(SpanEffectKind::typeOn, 1));
    l.spans = {span};
    l.pulses = {Pulse(1.0 + (i % 7) * 0.3)};
    return l;
}

// 200 layers: 160 top-level, and 40 in four row-laid-out groups of ten.
TweenScene benchScene()
{
    TweenScene scene;
    int n = 0;
    for (; n < 160; ++n)
        scene.layers.push_back(animatedLayer(n));
    for (int g = 0; g < 4; ++g) {
        Layer group;
        group.kind = LayerKind::group;
        group.groupLayout = GroupLayout::horizontal;
        group.transform.x = 100.0 * g;
        for (int c = 0; c < 10; ++c, ++n)
            group.children.push_back(animatedLayer(n));
        scene.layers.push_back(std::move(group));
    }
    return scene;
}

void BM_EvaluateScene200Layers(benchmark::State& state)
{
    const TweenScene scene = benchScene();
    const EvaluateOptions options{.playing = true};
    double t = 0;
    for (auto _ : state) {
        DrawList list = evaluateScene(scene, t, options);
        benchmark::DoNotOptimize(list);
        t += 1.0 / 60;
        if (t > 5)
            t = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateScene200Layers)->Unit(benchmark::kMicrosecond);

// The same 200 layers without groups.
void BM_EvaluateScene200FlatLayers(benchmark::State& state)
{
    TweenScene scene;
    for (int i = 0; i < 200; ++i)
        scene.layers.push_back(animatedLayer(i));
    const EvaluateOptions options{.playing = true};
    double t = 0;
    for (auto _ : state) {
        DrawList list = evaluateScene(scene, t, options);
        benchmark::DoNotOptimize(list);
        t += 1.0 / 60;
        if (t > 5)
            t = 0;
    }
}
BENCHMARK(BM_EvaluateScene200FlatLayers)->Unit(benchmark::kMicrosecond);

} // namespace
