#pragma once

// Gives the keyboard back to a window when a dialog over it closes. A window manager usually does
// this; without one (or with one that does not follow dialogs' parents) nothing is active after a
// sheet, an alert or a file dialog closes: the menus show no document and the window's shortcuts do
// nothing until it is clicked. Installed once for the whole application, so every dialog is covered.

class QApplication;

namespace knt {

// Watches every window of `app`: when a modal window that had the keyboard hides and no other
// window has taken it, its parent's window is raised and activated.
void installModalFocusReturn(QApplication& app);

} // namespace knt
