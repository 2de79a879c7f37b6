#pragma once

#include "core/AppActions.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

namespace knt {

class DocumentController;
class DocumentPrompts;
class Preferences;
class PreferencesWindow;
class SecretStore;
class WelcomeWindow;

// The application's windows: documents, the welcome window and the preferences window, and the
// application-level actions the menus reach. One per process; installed as AppActions::shared().
class Shell final : public QObject, public AppActions {
    Q_OBJECT
public:
    Shell(Preferences& prefs, SecretStore& secrets, DocumentPrompts& prompts, QObject* parent = nullptr);
    ~Shell() override;

    // Launch: the files named open in windows; with none (or none that opens), the welcome window,
    // or one untitled document when "kntSuppressWelcomeAtLaunch" is on.
    void start(const QStringList& files);

    DocumentController& documents() { return *m_documents; }
    WelcomeWindow* welcomeWindow() const;
    PreferencesWindow* preferencesWindow() const;

    // AppActions
    void newDocument() override;
    void openDocument() override;
    void openRecentDocument(const QString& path) override;
    QStringList recentDocuments() const override;
    void clearRecentDocuments() override;
    bool hasActiveDocument() const override;
    void saveDocument() override;
    void saveDocumentAs() override;
    void revertDocument() override;
    bool canRevertDocument(const QObject* window) const override;
    void closeWindow() override;
    void showWelcome() override;
    void showPreferences() override;
    void quit() override;

private:
    Preferences& m_prefs;
    SecretStore& m_secrets;
    std::unique_ptr<DocumentController> m_documents;
    QPointer<WelcomeWindow> m_welcome;
    QPointer<PreferencesWindow> m_preferences;
};

} // namespace knt
