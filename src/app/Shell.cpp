#include "app/Shell.h"

#include "app/DocumentController.h"
#include "app/PreferencesWindow.h"
#include "app/WelcomeWindow.h"
#include "core/Preferences.h"

#include <QApplication>
#include <QScreen>

namespace knt {

Shell::Shell(Preferences& prefs, SecretStore& secrets, DocumentPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_prefs(prefs)
    , m_secrets(secrets)
    , m_documents(std::make_unique<DocumentController>(prefs, prompts))
{
    AppActions::setShared(this);
}

Shell::~Shell()
{
    delete m_welcome.data();
    delete m_preferences.data();
    if (AppActions::shared() == this)
        AppActions::setShared(nullptr);
}

WelcomeWindow* Shell::welcomeWindow() const
{
    return m_welcome.data();
}

PreferencesWindow* Shell::preferencesWindow() const
{
    return m_preferences.data();
}

void Shell::start(const QStringList& files)
{
    migrateApiKeyToSecretStore(m_prefs, m_secrets);
    bool opened = false;
    for (const QString& file : files)
        opened = m_documents->openDocument(file) != nullptr || opened;
    if (opened)
        return;
    if (m_prefs.boolValue(prefkeys::suppressWelcomeAtLaunch))
        m_documents->newDocument();
    else
        showWelcome();
}

void Shell::newDocument()
{
    m_documents->newDocument();
}

void Shell::openDocument()
{
    m_documents->openDocumentWithDialog(QApplication::activeWindow());
}

void Shell::openRecentDocument(const QString& path)
{
    m_documents->openDocument(path);
}

QStringList Shell::recentDocuments() const
{
    return m_documents->recentDocuments();
}

void Shell::clearRecentDocuments()
{
    m_documents->clearRecentDocuments();
}

bool Shell::hasActiveDocument() const
{
    return m_documents->activeDocument() != nullptr;
}

void Shell::saveDocument()
{
    if (DocumentHandle* document = m_documents->activeDocument())
        m_documents->save(*document);
}

void Shell::saveDocumentAs()
{
    if (DocumentHandle* document = m_documents->activeDocument())
        m_documents->saveAs(*document);
}

void Shell::revertDocument()
{
    if (DocumentHandle* document = m_documents->activeDocument())
        m_documents->revert(*document);
}

bool Shell::canRevertDocument(const QObject* window) const
{
    for (DocumentHandle* document : m_documents->documents()) {
        if (window && document->window() == window)
            return !document->path().isEmpty() && document->isModified();
    }
    return false;
}

void Shell::closeWindow()
{
    QWidget* active = QApplication::activeWindow();
    if (active && (active == m_welcome.data() || active == m_preferences.data())) {
        active->close();
        return;
    }
    if (DocumentHandle* document = m_documents->activeDocument())
        m_documents->close(*document);
}

void Shell::showWelcome()
{
    if (!m_welcome) {
        m_welcome = new WelcomeWindow(*m_documents, m_prefs);
        m_welcome->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_welcome->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_welcome->move(frame.topLeft());
        }
    }
    m_welcome->show();
    m_welcome->raise();
    m_welcome->activateWindow();
}

void Shell::showPreferences()
{
    if (!m_preferences) {
        m_preferences = new PreferencesWindow(m_prefs, m_secrets);
        m_preferences->setAttribute(Qt::WA_DeleteOnClose);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = m_preferences->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_preferences->move(frame.topLeft());
        }
    }
    m_preferences->show();
    m_preferences->raise();
    m_preferences->activateWindow();
}

void Shell::quit()
{
    if (!m_documents->closeAll())
        return;
    if (m_welcome)
        m_welcome->close();
    if (m_preferences)
        m_preferences->close();
    QApplication::quit();
}

} // namespace knt
