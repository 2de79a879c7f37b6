#pragma once

// The crop editor's document side: opening on "KNTShowCropEditor", committing a rectangle as one
// step "Edit Crop" and cancelling. A crop rectangle lies in the unit square of the layer's source,
// origin top-left, y downward. The dialog runs cancelCropEditor() on every way it closes other
// than Done, so a crop switched on by the toggle never stays without an undo step.

#include "commands/EditContext.h"
#include "model/Geometry.h"
#include "model/Layer.h"
#include "model/Scene.h"

#include <QImage>
#include <QVariantMap>

#include <optional>

namespace knt {

bool layerExistsInTree(const Uuid& id, const std::vector<Layer>& layers);
// On the layer with `id`: manual crop over the whole source, black key off.
void enableManualCropInTree(std::vector<Layer>& layers, const Uuid& id);
// On the layer with `id`: manual crop `rect`, black key off.
void applyCropRectInTree(std::vector<Layer>& layers, const Uuid& id, const Rect& rect);

struct CropEditorSession {
    Uuid layerID;
    TweenScene openSnapshot; // the active scene before anything changed
    bool openedFromFreshToggle = false;
};

// "layerID" must be a Uuid value naming a layer of the active scene (anything else: nullopt, no
// change); "freshToggle" a bool (anything else counts as false). A fresh toggle switches the layer
// to a full manual crop at once, without an undo step.
std::optional<CropEditorSession> openCropEditor(EditContext& ctx, const QVariantMap& userInfo);
// Writes the rectangle and records one step "Edit Crop" restoring the scene as it was at opening.
void commitCropEditor(EditContext& ctx, const CropEditorSession& session, const Rect& rect);
// Puts back what opening changed (a fresh toggle), without an undo step.
void cancelCropEditor(EditContext& ctx, const CropEditorSession& session);

// Auto: the window found in the preview (a lit window on a black surround, or the reverse) as a
// clean crop rectangle; nullopt when the preview is empty or holds no window (the dialog beeps).
std::optional<Rect> autoCropRect(const QImage& preview);

} // namespace knt
