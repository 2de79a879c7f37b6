/*
 * Opens the Move, Dilate and Retime sheets over a document window. Each presenter builds its
 * sheet, wires what happens on accept or when the editor state is destroyed, and hands it to
 * openSheet. openSheet makes the sheet delete itself on close and shows it window-modal without
 * blocking. It also stops the state from following text focus until the sheet is destroyed.
 */
#include "sheets/TimelineSheets.h"

#include "commands/timeline/SelectionMove.h"
#include "editor/EditorState.h"
#include "sheets/MoveDilateSheets.h"
#include "sheets/RetimeSheet.h"

#include <QPointer>

namespace knt {

namespace {

template <class Sheet>
Sheet* openSheet(EditorState& state, QWidget* window, Sheet* sheet)
{
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    // The sheet's fields edit the sheet, not the document: no numeric-field gate while it is open.
    state.confirmNumericUndoGate();
    state.followTextFocus(nullptr);
    QPointer<EditorState> guard(&state);
    QPointer<QWidget> owner(window);
    // Both pointers are checked because either the state or the window may already be gone when
    // the sheet is destroyed; focus following is given back to the window only when both remain.
    QObject::connect(sheet, &QObject::destroyed, [guard, owner] {
        if (guard && owner)
            guard->followTextFocus(owner);
    });
    sheet->open();
    return sheet;
}

} // namespace

MoveItemsSheet* presentMoveSheet(EditorState& state, QWidget* window)
{
    auto* sheet =
        new MoveItemsSheet(state.activeScene(), collectSelectionMoveTargets(state), state.preferences(), window);
    QPointer<EditorState> guard(&state);
    // The sheet is the connection's context, so the handler goes away with the sheet; the guard
    // covers the state being deleted before the sheet is accepted.
    QObject::connect(sheet, &QDialog::accepted, sheet, [sheet, guard] {
        // Mode, value and ripple mode are read into locals before the sheet is hidden and the
        // command runs.
        const MoveMode mode = sheet->mode();
        const double value = sheet->value();
        const TimelineRippleMode ripple = sheet->rippleMode();
        sheet->hide();
        if (!guard)
            return;
        if (mode == MoveMode::absolute)
            applyMoveAbsolute(*guard, value, "Move Selection");
        else
            applyMoveDelta(*guard, value, ripple, "Move Selection");
    });
    return openSheet(state, window, sheet);
}

DilateItemsSheet* presentDilateSheet(EditorState& state, QWidget* window)
{
    auto* sheet =
        new DilateItemsSheet(state.activeScene(), collectSelectionMoveTargets(state), state.preferences(), window);
    QPointer<EditorState> guard(&state);
    QObject::connect(sheet, &QDialog::accepted, sheet, [sheet, guard] {
        // The scale is limited through clampDilateScale by the sheet's own maxScale before it is
        // applied.
        const double scale = clampDilateScale(sheet->scale(), sheet->maxScale());
        const DilateAnchor anchor = sheet->anchor();
        const TimelineRippleMode ripple = toTimelineRippleMode(sheet->ripple());
        sheet->hide();
        if (guard)
            applyDilate(*guard, scale, anchor, ripple, "Dilate Selection");
    });
    return openSheet(state, window, sheet);
}

RetimeSheet* presentRetimeSheet(EditorState& state, QWidget* window)
{
    // Only a visible RetimeSheet that is a direct child of this window is reused, and it goes back
    // to the caller without passing through openSheet again.
    if (window)
        if (auto* open = window->findChild<RetimeSheet*>(QString(), Qt::FindDirectChildrenOnly);
            open && open->isVisible())
            return open;
    auto* sheet = new RetimeSheet(state, state.rippleScopeLayerIDs(), window);
    // The window's state may go before its child widgets: then the sheet records nothing.
    QObject::connect(&state, &QObject::destroyed, sheet, [sheet] { sheet->detachContext(); });
    return openSheet(state, window, sheet);
}

} // namespace knt
