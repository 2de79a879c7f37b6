#pragma once

// The scenes an export draws: its own copy, made once when the export starts and left unchanged
// until it ends. Every frame evaluates these scenes again, on several worker threads at once; the
// draw lists share the layers that evaluation leaves as stored (SharedLayers pointing into this
// copy) instead of copying every layer for every frame.

#include "model/Scene.h"
#include "render/eval/SceneEvaluator.h"

#include <memory>
#include <vector>

namespace knt::exporter {

class ExportScenes {
public:
    explicit ExportScenes(std::vector<TweenScene> scenes);

    const std::vector<TweenScene>& scenes() const { return *m_scenes; }
    const TweenScene& operator[](std::size_t i) const { return (*m_scenes)[i]; }
    std::size_t size() const { return m_scenes->size(); }

    // The top-level layers of `scene` shared, when it is one of these scenes (by address); null for
    // any other scene.
    const SharedLayers* layersOf(const TweenScene& scene) const;

private:
    std::shared_ptr<const std::vector<TweenScene>> m_scenes;
    std::vector<SharedLayers> m_layers; // one per scene
};

} // namespace knt::exporter
