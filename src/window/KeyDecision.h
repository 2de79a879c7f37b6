#pragma once

// The editor's keys that work wherever the keyboard focus is in its window: arrows nudge the
// selection, Ctrl+Left/Right step a frame, R cycles the ripple mode, L flips the size aspect lock,
// Return ends a single-line field, Up/Down step a focused numeric field, and Ctrl+Z is held back
// while a numeric field gathers its edits. Keys the focused control uses itself stay with it. Pure:
// key, modifiers and context in, decision out.

#include <QString>
#include <QVariantMap>
#include <Qt>

namespace knt {

enum class TextFocus { none, singleLine, multiLine };

// The arrow keys the focused control moves by: a slider all four, a pop-up button or a spin box
// Up and Down.
enum class ControlArrows { none, vertical, all };

struct KeyContext {
    bool cropEditorOpen = false;
    bool gateOpen = false;      // a numeric field gathers its edits into one undo step
    bool hasSelection = false;  // at least one selected layer
    bool layersFocused = false; // the layer list has the keyboard focus
    TextFocus textFocus = TextFocus::none;
    ControlArrows controlArrows = ControlArrows::none;
    // An open list or menu (a pop-up button's list, a context menu) has the keyboard.
    bool popupListOpen = false;
    // The focus is in a sheet or dialog of the window: Return is the dialog's default button, and
    // keys that edit the document behind it (nudges, R, L, frame steps) stay with the dialog.
    bool inDialog = false;
};

struct KeyDecision {
    enum class Action {
        pass,             // the event goes on unchanged
        consume,          // swallowed
        post,             // post `name` with `userInfo`, consume
        nudge,            // nudgeSelected(dx, dy), consume
        toggleAspectLock, // flip "kntSizeAspectLocked", consume
        commitField,      // end the single-line field's editing and clear the focus, consume
    };
    Action action = Action::pass;
    QString name;
    QVariantMap userInfo;
    double dx = 0, dy = 0;

    bool consumes() const { return action != Action::pass; }
};

// `modifiers`: Ctrl stands for Command, Alt for Option, Meta for Control.
KeyDecision decideKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context);

// Keys that belong to the focused widget and to no menu shortcut: Escape in a text widget (a
// numeric field cancels its edit, not the bare-key Rewind), and every key without Ctrl, Alt or
// Meta while an open list or menu has the keyboard (Escape closes it, letters pick an entry).
bool focusKeepsKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context);

} // namespace knt
