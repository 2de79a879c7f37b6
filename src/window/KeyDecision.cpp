/*
 * Turns one key press and a snapshot of the focus context into one decision. The rules are checked
 * in a fixed order and the first match wins. Keys the focused widget keeps, an open crop editor's
 * arrows and a held-back Ctrl+Z are settled first, then dialogs, the bare letters R and L, Return,
 * and last the arrows. So a later rule never sees a key an earlier one claimed, and only arrows
 * that survive every earlier test reach the nudge at the end.
 */
#include "window/KeyDecision.h"

#include "core/CommandInfo.h"
#include "core/CommandNames.h"

namespace knt {

namespace {

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

KeyDecision make(KeyDecision::Action a)
{
    KeyDecision d;
    d.action = a;
    return d;
}

// Says whether the focused control moves by this arrow itself. The trailing return covers a value
// outside the three cases, for which no arrow is claimed.
bool controlTakes(int key, ControlArrows arrows)
{
    switch (arrows) {
    case ControlArrows::none:
        return false;
    case ControlArrows::vertical:
        return key == Qt::Key_Up || key == Qt::Key_Down;
    case ControlArrows::all:
        return isArrow(key);
    }
    return false;
}

// A post decision carries the command name and its userInfo, which defaults to an empty map.
KeyDecision post(const char* name, QVariantMap info = {})
{
    KeyDecision d = make(KeyDecision::Action::post);
    d.name = QString::fromLatin1(name);
    d.userInfo = std::move(info);
    return d;
}

} // namespace

KeyDecision decideKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& c)
{
    // The modifiers are read in the Mac sense, so `command` below is the Ctrl key and `control` is
    // Meta.
    const bool command = modifiers & Qt::ControlModifier;
    const bool option = modifiers & Qt::AltModifier;
    const bool control = modifiers & Qt::MetaModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool inText = c.textFocus != TextFocus::none;

    if (focusKeepsKey(key, modifiers, c))
        return make(KeyDecision::Action::pass);
    // While the crop editor is open, every arrow with any modifiers goes on to it, ahead of frame
    // steps and nudges.
    if (c.cropEditorOpen && isArrow(key))
        return make(KeyDecision::Action::pass);
    // Any Ctrl+Z, Ctrl+Shift+Z included, is swallowed while the gate is open, so no undo runs in
    // the middle of a field's gathered edit.
    if (c.gateOpen && command && key == Qt::Key_Z)
        return make(KeyDecision::Action::consume);
    const bool controlArrow = controlTakes(key, c.controlArrows);
    if (c.inDialog) {
        // Only the numeric fields' arrow steps; everything else is the dialog's.
        if (c.textFocus == TextFocus::singleLine && (key == Qt::Key_Up || key == Qt::Key_Down) && !command &&
            !controlArrow)
            return post(key == Qt::Key_Up ? cmd::arrowStepUp : cmd::arrowStepDown, cmd::arrowStepInfo(shift));
        return make(KeyDecision::Action::pass);
    }
    // Shift is not tested, so Shift+R cycles too. In a text field the letter is typed instead.
    if (key == Qt::Key_R && !command && !option && !control)
        return inText ? make(KeyDecision::Action::pass) : post(cmd::cycleRipple);
    // L without a selection falls on to the later rules, where as a non-arrow it passes.
    if (key == Qt::Key_L && !command && !option && !control && c.hasSelection)
        return inText ? make(KeyDecision::Action::pass) : make(KeyDecision::Action::toggleAspectLock);
    // Return and Enter end only a single-line field, whatever the modifiers. A multi-line field or
    // no text focus gets them unchanged.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return c.textFocus == TextFocus::singleLine ? make(KeyDecision::Action::commitField)
                                                    : make(KeyDecision::Action::pass);
    if (!isArrow(key))
        return make(KeyDecision::Action::pass);

    // This test comes before the text and control checks, so Ctrl+Left/Right steps a frame even
    // from a text field or slider, as long as a layer is selected.
    if (command && c.hasSelection && (key == Qt::Key_Left || key == Qt::Key_Right))
        return post(key == Qt::Key_Left ? cmd::stepBack : cmd::stepForward);
    // A slider, pop-up button or spin box moves by its own arrows.
    if (controlArrow)
        return make(KeyDecision::Action::pass);
    if (inText) {
        // Up/Down step a single-line field. Left/Right, and every arrow in a multi-line field,
        // stay with the text widget to move the caret.
        if (c.textFocus == TextFocus::singleLine && (key == Qt::Key_Up || key == Qt::Key_Down))
            return post(key == Qt::Key_Up ? cmd::arrowStepUp : cmd::arrowStepDown, cmd::arrowStepInfo(shift));
        return make(KeyDecision::Action::pass);
    }
    // When the layer list has focus, it keeps the arrows for its rows. Without a selection there
    // is nothing to nudge.
    if (c.layersFocused || !c.hasSelection)
        return make(KeyDecision::Action::pass);

    // Shift makes the nudge ten units instead of one. For example, Shift+Left gives dx = -10 and
    // dy = 0, and Up gives a negative dy, so y grows downward.
    const double step = shift ? 10 : 1;
    KeyDecision d = make(KeyDecision::Action::nudge);
    switch (key) {
    case Qt::Key_Left:
        d.dx = -step;
        break;
    case Qt::Key_Right:
        d.dx = step;
        break;
    case Qt::Key_Down:
        d.dy = step;
        break;
    case Qt::Key_Up:
        d.dy = -step;
        break;
    }
    return d;
}

// Any of Ctrl, Alt or Meta hands the key back to the shortcuts. Shift alone does not, so
// Shift+letter still reaches an open list.
bool focusKeepsKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return context.popupListOpen || (key == Qt::Key_Escape && context.textFocus != TextFocus::none);
}

} // namespace knt
