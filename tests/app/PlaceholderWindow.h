#pragma once

// A test double for the document window: the tests of the document controller and the shell are
// about documents and windows, not about the editor window, so they open this lighter one.

#include <QMainWindow>

namespace knt {
class DocumentHandle;
} // namespace knt

namespace knt::test {

// A plain document window: the active scene's first frame, fitted to the window, under a small
// File menu.
class PlaceholderWindow final : public QMainWindow {
public:
    explicit PlaceholderWindow(DocumentHandle& document, QWidget* parent = nullptr);
};

// The File menu entries every document window offers (New, Open…, Open Recent, Save, Save As…,
// Revert, Close, Preferences…, Quit), acting through AppActions.
void addFileMenu(QMainWindow& window);

// A window factory for DocumentController::setWindowFactory.
QWidget* makePlaceholderWindow(DocumentHandle& document);

} // namespace knt::test
