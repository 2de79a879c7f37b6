#pragma once

// Cut, Copy and Paste of layers through the system clipboard. Layers travel as one MIME format,
// a compact UTF-8 JSON array of layer records (the layer form of a document file). When the
// clipboard holds no usable layers but an image, Paste makes an image layer of it.
//
// The clipboard is outside input: a payload over 256 MB, that is no array, that holds a non-finite
// number or anything the layer reader had to drop or replace counts as absent.

#include "commands/EditContext.h"
#include "commands/LayerPayload.h"
#include "model/Layer.h"

#include <optional>
#include <vector>

class QMimeData;

namespace knt {

// The selected layers of the active scene that are not inside another selected layer, in tree order.
std::vector<Layer> layersToCopy(const EditContext& ctx);

// A new image layer "Pasted Image" for the clipboard's image (PNG, then JPEG, then TIFF data,
// else the clipboard's image as PNG): 1 pixel = 1 point, scaled down to the scene's width when
// wider, centred on the scene, the bytes kept exactly. nullopt without a readable image.
std::optional<Layer> layerFromClipboardImage(const QMimeData& mime, double sceneWidth, double sceneHeight);

// Writes the selected layers to the clipboard (nothing selected: the clipboard is left alone).
void copySelection(EditContext& ctx);
// Copy, then Delete (the one undo step is Delete's).
void cutSelection(EditContext& ctx);
// Pastes the clipboard's layers (fresh ids, 20 points right and down, at the front of the scene,
// "Paste") or else its image ("Paste Image"), and selects what it pasted. Nothing usable: nothing.
void pasteSelection(EditContext& ctx);

} // namespace knt
