/*
 * Tests decideKey, which turns a key, its modifiers and a KeyContext into a KeyDecision: an
 * action, an optional command name to post, nudge offsets and userInfo. It also tests
 * focusKeepsKey, which says whether the focused widget keeps a key from menu shortcuts. Every
 * context is built from sel() and then changed in one or two fields, so each table row isolates
 * the flag that decides its outcome. Each row is checked on all four decision fields, and its
 * description is attached to any failure.
 */
#include "window/KeyDecision.h"

#include <QKeySequence>
#include <gtest/gtest.h>

namespace knt {
namespace {

using A = KeyDecision::Action;

// One expected outcome per row. post defaults to an empty name and dx, dy to zero, so only rows
// that post or nudge spell them out. For example, "shift+down nudges 10" expects nudge with dy 10
// and an empty name.
struct KeyCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers mods;
    KeyContext ctx;
    A action;
    const char* post = "";
    double dx = 0, dy = 0;
};

// Every context here starts from this: a selection exists and text focus is the one given, none by
// default.
KeyContext sel(TextFocus text = TextFocus::none)
{
    KeyContext c;
    c.hasSelection = true;
    c.textFocus = text;
    return c;
}

TEST(DecideKey, EdgeTable)
{
    KeyContext crop = sel();
    crop.cropEditorOpen = true;
    KeyContext gate = sel(TextFocus::singleLine);
    gate.gateOpen = true;
    KeyContext sheetField = sel(TextFocus::singleLine);
    sheetField.inDialog = true;
    KeyContext sheetButton = sel();
    sheetButton.inDialog = true;
    KeyContext layers = sel();
    layers.layersFocused = true;
    KeyContext slider = sel();
    slider.controlArrows = ControlArrows::all;
    KeyContext popUp = sel();
    popUp.controlArrows = ControlArrows::vertical;
    KeyContext spinBox = sel(TextFocus::singleLine);
    spinBox.controlArrows = ControlArrows::vertical;
    // Copied from spinBox, so it keeps single-line focus and vertical control arrows, and only
    // inDialog is added.
    KeyContext sheetSpinBox = spinBox;
    sheetSpinBox.inDialog = true;
    KeyContext openList = sel();
    openList.popupListOpen = true;
    // Default-constructed, with no field set. Rows that must run without a selection or focus use
    // it.
    const KeyContext nothing;
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    const auto ctrl = Qt::ControlModifier;

    // The rows pin down these rules. Shift makes the nudge step 10, while Ctrl and Alt leave it at
    // 1. Ctrl+Left and Ctrl+Right post step commands even in a field, but Ctrl+Up only nudges. A
    // sheet, a control that moves by arrows, or an open list takes precedence over nudging and the
    // letter commands.
    const KeyCase cases[] = {
        {"left nudges", Qt::Key_Left, none, sel(), A::nudge, "", -1, 0},
        {"shift+down nudges 10", Qt::Key_Down, shift, sel(), A::nudge, "", 0, 10},
        {"ctrl+up nudges like up", Qt::Key_Up, ctrl, sel(), A::nudge, "", 0, -1},
        {"alt does not change the step", Qt::Key_Right, Qt::AltModifier, sel(), A::nudge, "", 1, 0},
        {"up in a field steps it", Qt::Key_Up, shift, sel(TextFocus::singleLine), A::post, "KNTArrowStepUp"},
        {"left in a field moves the caret", Qt::Key_Left, none, sel(TextFocus::singleLine), A::pass},
        {"arrows in multi-line text", Qt::Key_Down, none, sel(TextFocus::multiLine), A::pass},
        {"layer list handles its arrows", Qt::Key_Left, none, layers, A::pass},
        {"nothing selected", Qt::Key_Left, none, nothing, A::pass},
        {"crop editor open", Qt::Key_Left, none, crop, A::pass},
        {"ctrl+left steps back", Qt::Key_Left, ctrl, sel(), A::post, "KNTStepBack"},
        {"ctrl+right in a field still steps", Qt::Key_Right, ctrl, sel(TextFocus::singleLine), A::post,
         "KNTStepForward"},
        {"ctrl+left without selection: the menu's", Qt::Key_Left, ctrl, nothing, A::pass},
        {"r cycles ripple", Qt::Key_R, none, nothing, A::post, "KNTCycleRipple"},
        {"shift+r too", Qt::Key_R, shift, nothing, A::post, "KNTCycleRipple"},
        {"r types in a field", Qt::Key_R, none, sel(TextFocus::singleLine), A::pass},
        {"ctrl+r passes", Qt::Key_R, ctrl, nothing, A::pass},
        {"alt+r passes", Qt::Key_R, Qt::AltModifier, nothing, A::pass},
        {"l flips the aspect lock", Qt::Key_L, none, sel(), A::toggleAspectLock},
        {"l without selection", Qt::Key_L, none, nothing, A::pass},
        {"l in a field", Qt::Key_L, none, sel(TextFocus::multiLine), A::pass},
        {"return ends a field", Qt::Key_Return, none, sel(TextFocus::singleLine), A::commitField},
        {"enter ends a field", Qt::Key_Enter, shift, sel(TextFocus::singleLine), A::commitField},
        {"return in multi-line text", Qt::Key_Return, none, sel(TextFocus::multiLine), A::pass},
        {"return on the canvas", Qt::Key_Return, none, sel(), A::pass},
        {"ctrl+z held back by the gate", Qt::Key_Z, ctrl, gate, A::consume},
        {"ctrl+shift+z too", Qt::Key_Z, ctrl | shift, gate, A::consume},
        {"ctrl+z without the gate", Qt::Key_Z, ctrl, sel(), A::pass},
        {"other keys pass", Qt::Key_A, none, sel(), A::pass},
        // A sheet's keys are its own: Return is its default button, nothing edits the layers behind it.
        {"return in a sheet's field", Qt::Key_Return, none, sheetField, A::pass},
        {"enter in a sheet's field", Qt::Key_Enter, none, sheetField, A::pass},
        {"up in a sheet's field steps it", Qt::Key_Up, none, sheetField, A::post, "KNTArrowStepUp"},
        {"arrows on a sheet's button", Qt::Key_Left, none, sheetButton, A::pass},
        {"r in a sheet", Qt::Key_R, none, sheetButton, A::pass},
        {"l in a sheet", Qt::Key_L, none, sheetButton, A::pass},
        {"ctrl+left in a sheet's field", Qt::Key_Left, ctrl, sheetField, A::pass},
        // A focused control keeps the arrows it moves by; the others still nudge.
        {"left moves a slider", Qt::Key_Left, none, slider, A::pass},
        {"shift+up moves a slider", Qt::Key_Up, shift, slider, A::pass},
        {"ctrl+left on a slider still steps", Qt::Key_Left, ctrl, slider, A::post, "KNTStepBack"},
        {"down picks in a pop-up button", Qt::Key_Down, none, popUp, A::pass},
        {"left on a pop-up button nudges", Qt::Key_Left, none, popUp, A::nudge, "", -1, 0},
        {"up steps a spin box itself", Qt::Key_Up, shift, spinBox, A::pass},
        {"up in a sheet's spin box", Qt::Key_Up, none, sheetSpinBox, A::pass},
        {"an open list keeps its arrows", Qt::Key_Down, none, openList, A::pass},
        {"an open list keeps its letters", Qt::Key_R, none, openList, A::pass},
        {"an open list keeps Return", Qt::Key_Return, none, openList, A::pass},
    };
    for (const auto& c : cases) {
        // A fresh decision for each row. No state carries from one row to the next.
        const KeyDecision d = decideKey(c.key, c.mods, c.ctx);
        EXPECT_EQ(d.action, c.action) << c.what;
        // Rows with no posted command expect an empty name, so a stray name on a pass or nudge
        // fails here.
        EXPECT_EQ(d.name.toStdString(), c.post) << c.what;
        // Exact comparison of doubles. This holds because the expected steps are whole numbers.
        EXPECT_EQ(d.dx, c.dx) << c.what;
        EXPECT_EQ(d.dy, c.dy) << c.what;
    }
    // Stepping a field posts userInfo with a "shift" entry as a bool. It is present and false
    // without Shift, so the receiver can always read it.
    EXPECT_EQ(decideKey(Qt::Key_Down, shift, sel(TextFocus::singleLine)).userInfo.value("shift"), QVariant(true));
    EXPECT_EQ(decideKey(Qt::Key_Down, none, sel(TextFocus::singleLine)).userInfo.value("shift"), QVariant(false));
}

// Keys no menu shortcut may take: Escape in a text widget, every bare key in an open list.
TEST(DecideKey, FocusKeepsItsOwnKeys)
{
    // Only popupListOpen is set. There is no selection, which shows that the list keeps keys on
    // its own.
    KeyContext openList;
    openList.popupListOpen = true;
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        KeyContext ctx;
        bool keeps;
    };
    // Escape is kept in a text field but not on the canvas. Space is not kept by a field. An open
    // list keeps bare and Shift keys, but not ones with Ctrl or Alt.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, sel(TextFocus::singleLine), true},
        {Qt::Key_Escape, Qt::NoModifier, sel(), false},
        {Qt::Key_Space, Qt::NoModifier, sel(TextFocus::singleLine), false},
        {Qt::Key_Escape, Qt::NoModifier, openList, true},
        {Qt::Key_Space, Qt::ShiftModifier, openList, true},
        {Qt::Key_E, Qt::ControlModifier, openList, false},
        {Qt::Key_Escape, Qt::AltModifier, openList, false},
    };
    // The failure message prints the key and modifiers in readable form through QKeySequence.
    for (const Case& c : cases)
        EXPECT_EQ(focusKeepsKey(c.key, c.mods, c.ctx), c.keeps)
            << QKeySequence(c.key | c.mods).toString().toStdString();
}

} // namespace
} // namespace knt
