#pragma once

#include <QStringList>

class QObject;

namespace knt {

// The application-level actions behind the File menu, the application menu and the Help menu's
// welcome entry. The shell implements them (documents, windows) and installs itself; menus, which
// sit below the shell, reach them here. Document actions act on the active document window.
class AppActions {
public:
    virtual ~AppActions();

    virtual void newDocument() = 0;
    virtual void openDocument() = 0; // the Open… dialog
    virtual void openRecentDocument(const QString& path) = 0;
    virtual QStringList recentDocuments() const = 0; // newest first
    virtual void clearRecentDocuments() = 0;
    virtual bool hasActiveDocument() const = 0; // Save, Save As…, Revert and Close need one
    virtual void saveDocument() = 0;
    virtual void saveDocumentAs() = 0;
    virtual void revertDocument() = 0;
    // The document of `window` can be reverted: it has a file and changes since it was saved.
    virtual bool canRevertDocument(const QObject* window) const = 0;
    virtual void closeWindow() = 0; // the active window, asking to save first
    virtual void showWelcome() = 0;
    virtual void showPreferences() = 0;
    virtual void quit() = 0; // closes every document, asking for each

    // The installed actions; nullptr until the shell has started (and in tests that install none).
    static AppActions* shared();
    static AppActions* setShared(AppActions* actions);
};

} // namespace knt
