#pragma once

// Applies a batch of patch operations to the active scene, all or nothing. Each operation edits
// the scene's JSON form; whatever it touched is read back through the model's own decoder. A batch
// that would lose data (an unreadable element dropped), break the document (a duplicate id, a
// scene without size or duration) or change nothing while counting as done (an unknown property)
// is refused whole, with a text saying what to fix.

#include "assistant/PatchOperations.h"
#include "model/Document.h"

#include <vector>

namespace knt {

// Returns the number of operations applied. Throws PatchError; `document` is then unchanged.
int applyPatchOperations(const std::vector<PatchOperation>& operations, TweenDocument& document);

// The scene's keys that set_scene_property may write (its "id" is not one of them).
const std::vector<std::string>& assistantSceneKeys();

} // namespace knt
