#include "model/LayerPath.h"

namespace knt {

namespace {

const Layer* walkRecordingPath(const std::vector<Layer>& layers, const Uuid& id, std::vector<std::uint32_t>& path)
{
    for (std::size_t i = 0; i < layers.size(); ++i) {
        path.push_back(static_cast<std::uint32_t>(i));
        if (layers[i].id == id)
            return &layers[i];
        if (!layers[i].children.empty())
            if (const Layer* found = walkRecordingPath(layers[i].children, id, path))
                return found;
        path.pop_back();
    }
    return nullptr;
}

} // namespace

const Layer* findLayerRemembering(const std::vector<Layer>& layers, const Uuid& id, std::vector<std::uint32_t>& path)
{
    const std::vector<Layer>* level = &layers;
    const Layer* at = nullptr;
    for (std::uint32_t i : path) {
        if (i >= level->size()) {
            at = nullptr;
            break;
        }
        at = &(*level)[i];
        level = &at->children;
    }
    if (at && at->id == id)
        return at;
    path.clear();
    const Layer* found = walkRecordingPath(layers, id, path);
    if (!found)
        path.clear();
    return found;
}

} // namespace knt
