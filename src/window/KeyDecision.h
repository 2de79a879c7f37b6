#pragma once

// The editor's keys that work wherever the keyboard focus is in its window: arrows nudge the
// selection, Ctrl+Left/Right step a frame, R cycles the ripple mode, L flips the size aspect lock,
// Return ends a single-line field, Up/Down step a focused numeric field, and Ctrl+Z is held back
// while a numeric field gathers its edits. Pure: key, modifiers and context in, decision out.

#include <QString>
#include <QVariantMap>
#include <Qt>

namespace knt {

enum class TextFocus { none, singleLine, multiLine };

struct KeyContext {
    bool cropEditorOpen = false;
    bool gateOpen = false;      // a numeric field gathers its edits into one undo step
    bool hasSelection = false;  // at least one selected layer
    bool layersFocused = false; // the layer list has the keyboard focus
    TextFocus textFocus = TextFocus::none;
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

// Escape pressed in a text widget belongs to the widget (a numeric field cancels its edit), not
// to the bare-key Rewind shortcut.
bool textWidgetKeepsKey(int key, Qt::KeyboardModifiers modifiers, const KeyContext& context);

} // namespace knt
