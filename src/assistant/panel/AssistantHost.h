#pragma once

// The assistant tab of one document window: its conversation (kept while the window lives, also
// when the tab is switched away) and the panel showing it. The key is read from the secret store
// when a turn starts and never kept.

#include <QUrl>
#include <QWidget>

#include <memory>

class QNetworkAccessManager;

namespace knt {

class AssistantPanel;
class AssistantSession;
class EditorState;
class Preferences;
class SecretStore;

class AssistantHost : public QWidget {
    Q_OBJECT
public:
    AssistantHost(EditorState& state, Preferences& prefs, SecretStore& secrets, QWidget* parent = nullptr);
    ~AssistantHost() override;

    AssistantSession& session() { return *m_session; }
    AssistantPanel& panel() { return *m_panel; }
    // Enabled and a key stored.
    bool isConfigured() const;
    // The window is closing: the running request is abandoned, the undo entry closed.
    void shutDown();

    // Where requests go: the Messages API. Only the test tools that run the program against a
    // stand-in server on this machine change it; the program itself reads no endpoint.
    static void setEndpointForThisProcess(const QUrl& endpoint);

private:
    EditorState& m_state;
    Preferences& m_prefs;
    SecretStore& m_secrets;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<AssistantSession> m_session;
    AssistantPanel* m_panel = nullptr;
    int m_secretsListener = 0;
};

} // namespace knt
