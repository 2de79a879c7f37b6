#pragma once

// The editor's presenters of the Move, Dilate and Retime sheets. Each opens its sheet window-modal
// over `window` and returns at once (nullptr when nothing opened); the sheet deletes itself when it
// closes. While a sheet is open its fields do not open the editor's numeric-field undo gate.
//
// - Move: confirming applies applyMoveDelta (or applyMoveAbsolute) with the action name
//   "Move Selection".
// - Dilate: confirming applies applyDilate with the action name "Dilate Selection".
// - Retime: edits write live; however it closes, one step "Retime" is recorded when anything was
//   committed. A second request while one is open returns the open sheet.

#include <QWidget>

namespace knt {

class EditorState;
class MoveItemsSheet;
class DilateItemsSheet;
class RetimeSheet;

MoveItemsSheet* presentMoveSheet(EditorState& state, QWidget* window);
DilateItemsSheet* presentDilateSheet(EditorState& state, QWidget* window);
RetimeSheet* presentRetimeSheet(EditorState& state, QWidget* window);

} // namespace knt
