/*
 * Builds the assistant tab of one window: it wires an AssistantSession to the editor state,
 * preferences and secret store through hook lambdas, gives the session a client bound to this
 * host's network manager and an endpoint, and fills the tab with an AssistantPanel. The hooks read
 * the key and the model each time they are called rather than storing them. Changes to preferences
 * or to the stored key make the panel refresh its configuration.
 */
#include "assistant/panel/AssistantHost.h"

#include "assistant/AssistantClient.h"
#include "assistant/AssistantSession.h"
#include "assistant/panel/AssistantPanel.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "core/SecretStore.h"
#include "editor/EditorState.h"

#include <QNetworkAccessManager>
#include <QVBoxLayout>

namespace knt {

namespace {

QUrl& endpointOverride()
{
    // A function-local static, so the override can be set before any host exists and is shared by
    // every host in the process; an empty URL means no override.
    static QUrl url;
    return url;
}

} // namespace

void AssistantHost::setEndpointForThisProcess(const QUrl& endpoint)
{
    endpointOverride() = endpoint;
}

AssistantHost::AssistantHost(EditorState& state, Preferences& prefs, SecretStore& secrets, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_prefs(prefs)
    , m_secrets(secrets)
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    AssistantSession::Hooks hooks;
    hooks.editor = &state;
    hooks.undoStack = &state.undoStack();
    // Called by the session to capture the editor's state; it reads m_state at call time, so each
    // capture reflects the moment it runs.
    hooks.snapshot = [this] {
        AssistantEditorContext c;
        c.playhead = m_state.playhead();
        c.isPlaying = m_state.isPlaying();
        c.selectedLayerIDs = m_state.selectedLayerIDs().items();
        c.timelineSelection = m_state.timelineSelection().items();
        c.timelinePinnedLayerIDs = m_state.timelinePinnedLayerIDs().items();
        c.expandedLayerGroups.assign(m_state.expandedLayerGroups().begin(), m_state.expandedLayerGroups().end());
        c.hasAudio = m_state.document().audio.has_value();
        c.canUndo = m_state.undoStack().canUndo();
        c.canRedo = m_state.undoStack().canRedo();
        return c;
    };
    hooks.apiKey = [this] {
        // Read again on every call; a missing key becomes an empty string instead of an error.
        return m_secrets.read(QString::fromLatin1(secrets::assistantAPIKey)).value_or(QString()).toStdString();
    };
    hooks.model = [this] { return m_prefs.stringValue(QString::fromLatin1(prefkeys::assistantModel)).toStdString(); };
    // Chosen once per host: an override set after this constructor does not reach this host's
    // client.
    const QUrl endpoint =
        endpointOverride().isEmpty() ? QUrl(QString::fromLatin1(kMessagesEndpoint)) : endpointOverride();
    m_session = std::make_unique<AssistantSession>(hooks, std::make_unique<AssistantClient>(*m_network, endpoint));
    // The second callback reports that no key can be kept: the store is unavailable and also holds
    // nothing for this run only.
    m_panel = new AssistantPanel(
        *m_session, [this] { return isConfigured(); },
        [this] { return !m_secrets.isAvailable() && !m_secrets.holdsForThisRunOnly(); }, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    connect(&m_prefs, &Preferences::changed, this, [this](const QString&) { m_panel->refreshConfiguration(); });
    // A key entered or removed in the preferences shows here at once.
    m_secretsListener = m_secrets.addChangeListener([this](const QString& name) {
        if (name == QLatin1String(secrets::assistantAPIKey))
            m_panel->refreshConfiguration();
    });
}

AssistantHost::~AssistantHost()
{
    // Unregistered first because the listener captures this and calls into m_panel.
    m_secrets.removeChangeListener(m_secretsListener);
    shutDown();
}

bool AssistantHost::isConfigured() const
{
    if (!m_prefs.boolValue(QString::fromLatin1(prefkeys::assistantEnabled)))
        return false;
    const auto key = m_secrets.read(QString::fromLatin1(secrets::assistantAPIKey));
    // A stored but empty key counts as not configured.
    return key && !key->isEmpty();
}

void AssistantHost::shutDown()
{
    if (m_session)
        m_session->shutDown();
}

} // namespace knt
