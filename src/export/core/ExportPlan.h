#pragma once

#include "model/Scene.h"

#include <QImage>
#include <QSize>

#include <functional>
#include <vector>

namespace knt::exporter {

// One stretch of the output time line of a several-scene export (seconds, start inclusive).
struct ExportSegment {
    enum class Kind { scene, transition };

    Kind kind = Kind::scene;
    int index = 0; // scene: the scene shown; transition: the outgoing scene (the incoming is index + 1)
    double start = 0;
    double end = 0;
    SceneTransitionKind transition = SceneTransitionKind::fade; // transition segments only

    static ExportSegment scene(int index, double start, double end) { return {Kind::scene, index, start, end, {}}; }
    static ExportSegment transitionFrom(int outIndex, double start, double end, SceneTransitionKind kind)
    {
        return {Kind::transition, outIndex, start, end, kind};
    }
    friend bool operator==(const ExportSegment&, const ExportSegment&) = default;
};

// The scenes laid end to end: each scene for its duration plus its end pause (negative or NaN
// pauses count as 0), then, between two scenes, the earlier scene's transition when it lasts
// longer than 0 s. The last scene's transition is ignored.
struct ExportPlan {
    double totalDuration = 0;
    std::vector<ExportSegment> segments;
};

ExportPlan planExport(const std::vector<TweenScene>& scenes);

// Index of the segment shown at output time t: the latest whose start − 1e-9 ≤ t, else the first;
// -1 for an empty plan.
int segmentIndexAt(const ExportPlan& plan, double t);

// Draws one scene at a scene time into a frame of the given size.
using SceneImageRenderer = std::function<QImage(const TweenScene& scene, double sceneTime, QSize size)>;

// The output frame at output time t (an opaque black frame of `size` when the plan is empty).
// A scene segment shows its scene at min(t − start, duration) (≥ 0), so the end pause holds the last
// frame; a transition shows the outgoing scene frozen at its end and the incoming one frozen at 0,
// composed by kind with the linear progress p = (t − start) / max(end − start, 0.001) in [0, 1]:
// fade (cross-fade over black), slideL and push (outgoing leaves to the left, incoming enters from
// the right), slideR (the mirror), zoom (outgoing grows to 115 % fading out, incoming grows from
// 85 % fading in, over black).
QImage drawAtExportTime(double t, const std::vector<TweenScene>& scenes, const ExportPlan& plan, QSize size,
                        const SceneImageRenderer& render);

} // namespace knt::exporter
