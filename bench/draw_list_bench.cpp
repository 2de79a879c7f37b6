// The draw list of a scene of many layers: how long the canvas's evaluation takes and how much
// memory a draw list holds, with layers copied into the list and with the layers shared with the
// shared copies the undo history keeps (what the canvas does), in fresh memory and in the storage of
// the list before (what the canvas does too), and how long letting a list go takes.
//
//   knt_draw_list_bench [layers…]   (default: 20000 200000 1000000)
//
// Two kinds of scene: "minimal" layers (an id, a name and an opacity, as the large-document tool
// writes them: every one drawn as stored) and "full" layers (keys, a span, a pulse, some groups:
// every one evaluated afresh).

#include "BenchSupport.h"
#include "ProcessMemory.h"

#include "render/eval/SceneEvaluator.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace knt;

namespace {

TweenScene minimalScene(int count)
{
    TweenScene scene;
    bench::addLayers(scene, count, false);
    return scene;
}

SharedLayers shareLayers(const TweenScene& scene)
{
    SharedLayers shared;
    shared.reserve(scene.layers.size());
    for (const Layer& layer : scene.layers)
        shared.push_back(std::make_shared<const Layer>(layer));
    return shared;
}

struct Figures {
    double evaluateMs = 0;
    double listMB = 0;
    double dropMs = 0;
};

// The best of a few rounds; the memory a list holds, from the resident size around the first.
// With `reuse`, each round after the first builds its list in the storage of the one before (as the
// canvas does), else in fresh memory.
template <class Evaluate>
Figures measure(const Evaluate& evaluate, bool reuse)
{
    Figures best;
    std::vector<DrawNode> room;
    for (int round = 0; round < 4; ++round) {
        const double before = bench::residentMB();
        const double t0 = bench::nowMs();
        DrawList list = evaluate(std::move(room));
        const double t1 = bench::nowMs();
        const double held = bench::residentMB() - before;
        if (reuse) {
            list.nodes.clear();
            room = std::move(list.nodes);
        }
        list = DrawList();
        const double t2 = bench::nowMs();
        if (round == 0)
            best.listMB = held;
        if (round == 0 && reuse)
            continue; // the first list is built in fresh memory
        if (best.evaluateMs == 0 || t1 - t0 < best.evaluateMs)
            best.evaluateMs = t1 - t0;
        if (best.dropMs == 0 || t2 - t1 < best.dropMs)
            best.dropMs = t2 - t1;
    }
    return best;
}

void run(const char* kind, const TweenScene& scene)
{
    const LayerResolver& resolve = pureResolver();
    const SharedLayers shared = shareLayers(scene);
    const Figures copied =
        measure([&](std::vector<DrawNode>) { return evaluateScene(scene, 1.0, {}, resolve); }, false);
    const Figures fresh = measure(
        [&](std::vector<DrawNode> room) { return evaluateScene(scene, 1.0, {}, resolve, shared, std::move(room)); },
        false);
    const Figures reused = measure(
        [&](std::vector<DrawNode> room) { return evaluateScene(scene, 1.0, {}, resolve, shared, std::move(room)); },
        true);
    std::printf("%8zu %-8s %9.1f %9.1f %9.1f | %9.1f %9.1f %9.1f | %9.1f %9.1f\n", scene.layers.size(), kind,
                copied.evaluateMs, copied.listMB, copied.dropMs, fresh.evaluateMs, fresh.listMB, fresh.dropMs,
                reused.evaluateMs, reused.dropMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {20000, 200000, 1000000};
    std::printf("draw list of one scene at t = 1 s: build ms (best of 3), resident MB the list holds, free ms\n");
    std::printf("%8s %-8s %29s | %29s | %19s\n", "layers", "kind", "layers copied", "layers shared",
                "shared, storage reused");
    std::printf("%8s %-8s %9s %9s %9s | %9s %9s %9s | %9s %9s\n", "", "", "build", "MB", "free", "build", "MB", "free",
                "build", "empty");
    for (int n : sizes) {
        run("minimal", minimalScene(n));
        if (n <= 200000) // (a million full layers would take several gigabytes three times over)
            run("full", makeLargeDocument(n).scenes.front());
    }
    std::printf("peak %.0f MB\n", bench::statusMB("VmHWM:"));
    return 0;
}
