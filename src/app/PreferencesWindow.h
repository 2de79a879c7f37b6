#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace knt {

class Preferences;
class SecretStore;

// The preferences window: Launch, Export and Assistant. Every control writes its preference at once
// and follows changes made elsewhere. The API key goes to the secret store, never the settings.
class PreferencesWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    struct ModelChoice {
        const char* title;
        const char* value;
    };
    static const ModelChoice kModels[3];

    PreferencesWindow(Preferences& prefs, SecretStore& secrets, QWidget* parent = nullptr);

    QCheckBox* showWelcomeBox() const { return m_showWelcome; }
    QCheckBox* gpuBox() const { return m_gpu; }
    QCheckBox* assistantBox() const { return m_assistant; }
    QWidget* assistantRows() const { return m_assistantRows; }
    QLineEdit* apiKeyField() const { return m_apiKey; }
    QComboBox* modelPicker() const { return m_model; }
    QLabel* keyringNotice() const { return m_keyringNotice; }
    // The note under the assistant's rows: whom the key goes to and, with a keyring, where it is kept.
    QLabel* keyNote() const { return m_keyNote; }

protected:
    // Escape closes the window, as it closes a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sync(const QString& key);
    void fitHeight();

    Preferences& m_prefs;
    SecretStore& m_secrets;
    QCheckBox* m_showWelcome = nullptr;
    QCheckBox* m_gpu = nullptr;
    QCheckBox* m_assistant = nullptr;
    QWidget* m_assistantRows = nullptr;
    QLineEdit* m_apiKey = nullptr;
    QComboBox* m_model = nullptr;
    QLabel* m_keyringNotice = nullptr;
    QLabel* m_keyNote = nullptr;
};

// Moves an API key that an older build left in the settings into the secret store and erases it
// from the settings. Without a keyring the key stays where it is (it is not lost) and is not used.
// Returns true when a key was moved.
bool migrateApiKeyToSecretStore(Preferences& prefs, SecretStore& secrets);

} // namespace knt
