#pragma once

// Layer commands on the active scene: duplicate, delete, select all, group and ungroup, stacking
// order, hide, lock and reset timeline, insert, and copy and paste of properties. Each takes the
// editor through EditContext and makes at most one undo step (through mutate) with its action name.
// A menu item, a context menu, a key and the assistant all call these functions.

#include "commands/EditContext.h"
#include "commands/LayerTree.h"
#include "model/Geometry.h"
#include "model/Layer.h"

#include <QVariantMap>

#include <optional>

namespace knt {

// ---- duplicate, delete, select all ----

// Copies each selected layer directly in front of itself (" Copy" appended, moved 20 points right
// and down with its x and y number keyframes when `offset`), with fresh ids throughout; the copies
// become the selection. "Duplicate Layer" / "Duplicate Layers".
void duplicateSelected(EditContext& ctx, bool offset = true);
// The same on one sibling list: copies the layers whose id is in `ids` (a selected layer's own
// subtree is not searched), collecting the new ids.
void duplicateInTree(std::vector<Layer>& layers, const IdSet& ids, bool offset, OrderedSet<Uuid>& newIDs);

// Removes the selected layers with their subtrees and clears the selection; refuses with a beep
// when one of them is a picture-in-picture rendition. "Delete Layer" / "Delete Layers".
void deleteSelected(EditContext& ctx);

// Selects every top-level layer of the active scene. No undo step.
void selectAllLayers(EditContext& ctx);

// ---- group and ungroup ----

// Wraps the selected layers of one sibling list in a new group "Group" standing where the
// frontmost of them stood; the group becomes the selection. "Group".
void groupSelection(EditContext& ctx);
// Dissolves every selected group; its children take its place with the group's layout and
// transform at the playhead baked in, and become the selection. "Ungroup".
void ungroupSelection(EditContext& ctx);
void ungroupHelper(std::vector<Layer>& layers, const IdSet& ids, double playhead, OrderedSet<Uuid>& freed);

// ---- stacking order (the first selected layer only) ----

void bringForward(EditContext& ctx); // "Bring Forward", within its own sibling list
void sendBackward(EditContext& ctx); // "Send Backward"
void bringToFront(EditContext& ctx); // "Bring to Front", top-level layers only
void sendToBack(EditContext& ctx);   // "Send to Back", top-level layers only

// ---- hide, lock, reset timeline ----

// Every selected layer takes the opposite of the first selected layer's flag.
// "Hide Layers" / "Show Layers", "Lock Layers" / "Unlock Layers".
void toggleHideForSelection(EditContext& ctx);
void toggleLockForSelection(EditContext& ctx);
// Removes the spans, pulses and keyframes of every selected layer; a video's clip runs from 0 over
// its whole length again. "Reset Timeline" / "Reset Timelines".
void resetTimelineForSelection(EditContext& ctx);

// ---- insert ----

// The kind's raw value with its first letter upper case and the rest lower case ("Gradientfield").
std::string capitalisedKindName(LayerKind kind);
// A new layer of `kind` centred on `at`, named "<Kind> N", with the kind's starting size and style.
// Image and video kinds are not built here (nullopt).
std::optional<Layer> makeInsertedLayer(LayerKind kind, Point at, const std::vector<Layer>& sceneLayers,
                                       const std::string& defaultFont);
// Adds a new layer of `kind` centred on `at` at the front of the active scene and selects it
// ("Add <Kind>"). Image asks for files and hands them to media import; video hands over to the
// video insert.
void insertLayer(EditContext& ctx, LayerKind kind, Point at);
// A cursor of `variant`, named by its label, 32 × 32 centred on `at`. "Add Cursor".
void insertCursorLayer(EditContext& ctx, CursorVariant variant, Point at);
// The receiver of "KNTInsertLayerOfKind": "kind" must be a LayerKind value and "cursorVariant",
// when present, a CursorVariant value; anything else is ignored. Inserts at the scene centre.
void handleInsertLayerOfKind(EditContext& ctx, const QVariantMap& userInfo);

// ---- properties clipboard ----

// Copies the style of the first selected layer found in the active scene into
// LayerStyleClipboard::shared(). No undo step.
void copyProperties(EditContext& ctx);
// Applies the clipboard's style to every selected layer.
// "Paste Properties" / "Paste Properties + Position & Size".
void pasteProperties(EditContext& ctx, bool includePositionAndSize);

} // namespace knt
