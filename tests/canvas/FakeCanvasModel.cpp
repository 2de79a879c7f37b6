/*
 * Looks up a layer anywhere in the fake's scene by id.
 */
#include "FakeCanvasModel.h"

#include "model/LayerLookup.h"

namespace knt::test {

const Layer* FakeCanvasModel::find(const Uuid& id) const
{
    return findLayerPtr(scene.layers, id);
}

} // namespace knt::test
