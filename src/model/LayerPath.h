#pragma once

// Finding a layer that is looked for again and again (a panel's shown layer, a timeline row's own
// layer) where it was found last: the child indices from the top to it are kept, and only when the
// layer is no longer there is the tree walked again.

#include "model/Layer.h"
#include "model/Uuid.h"

#include <cstdint>
#include <vector>

namespace knt {

// The layer `id` in `layers`, looked for first along `path` (child indices from the top, as this
// left them last), then by a pre-order walk (the first found wins) that records the new path. Null,
// and `path` emptied, when no layer has the id. The document-wide id index is left alone: a
// million-layer tree changed by an edit is indexed anew on its next lookups, about a second, while a
// layer that stays in place costs nothing here and one walk otherwise.
const Layer* findLayerRemembering(const std::vector<Layer>& layers, const Uuid& id, std::vector<std::uint32_t>& path);

} // namespace knt
