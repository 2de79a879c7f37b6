#include "render/eval/Resolver.h"

#include "model/Interpolation.h"

namespace knt {

const LayerResolver& pureResolver()
{
    static const LayerResolver resolver = [](const Layer& layer, double t) { return Interpolation::resolve(layer, t); };
    return resolver;
}

LayerResolver cachedResolver(const Uuid& sceneId)
{
    return [sceneId](const Layer& layer, double t) { return Interpolation::resolveCached(sceneId, layer, t); };
}

} // namespace knt
