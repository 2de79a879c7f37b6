#pragma once

#include <QMainWindow>

namespace knt {

class DocumentHandle;

// A plain document window: the active scene's first frame, fitted to the window, under a small
// File menu. Used until the editor window is plugged into the document controller.
class PlaceholderWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit PlaceholderWindow(DocumentHandle& document, QWidget* parent = nullptr);
};

// The File menu entries every document window offers (New, Open…, Open Recent, Save, Save As…,
// Revert, Close, Preferences…, Quit), acting through AppActions.
void addFileMenu(QMainWindow& window);

} // namespace knt
