#include "export/core/ExportScenes.h"

#include <functional>

namespace knt::exporter {

ExportScenes::ExportScenes(std::vector<TweenScene> scenes)
    : m_scenes(std::make_shared<const std::vector<TweenScene>>(std::move(scenes)))
{
    m_layers.reserve(m_scenes->size());
    for (const TweenScene& scene : *m_scenes)
        m_layers.push_back(shareStoredLayers(scene.layers, m_scenes));
}

const SharedLayers* ExportScenes::layersOf(const TweenScene& scene) const
{
    const std::vector<TweenScene>& scenes = *m_scenes;
    // (Compared with std::less: the address may belong to another array altogether.)
    const std::less<const TweenScene*> before;
    if (scenes.empty() || before(&scene, scenes.data()) || !before(&scene, scenes.data() + scenes.size()))
        return nullptr;
    return &m_layers[std::size_t(&scene - scenes.data())];
}

} // namespace knt::exporter
