#include "app/PreferencesWindow.h"

#include "core/Preferences.h"
#include "core/SecretStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace knt {

const PreferencesWindow::ModelChoice PreferencesWindow::kModels[3] = {
    {"Claude Opus 4.7", "claude-opus-4-7"},
    {"Claude Sonnet 4.6", "claude-sonnet-4-6"},
    {"Claude Haiku 4.5", "claude-haiku-4-5"},
};

namespace {

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0x6E, 0x6E, 0x73));
    label->setPalette(p);
    return label;
}

QGroupBox* section(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    QFont f = box->font();
    f.setWeight(QFont::DemiBold);
    box->setFont(f);
    return box;
}

// Children of a bold group box get the normal weight back.
void normalWeight(QWidget* w)
{
    QFont f = w->font();
    f.setWeight(QFont::Normal);
    w->setFont(f);
}

} // namespace

bool migrateApiKeyToSecretStore(Preferences& prefs, SecretStore& secrets)
{
    if (!prefs.contains(prefkeys::assistantAPIKey) || !secrets.isAvailable())
        return false;
    const QString key = prefs.stringValue(prefkeys::assistantAPIKey);
    if (!key.isEmpty() && !secrets.read(secrets::assistantAPIKey) && !secrets.write(secrets::assistantAPIKey, key))
        return false;
    prefs.remove(prefkeys::assistantAPIKey);
    return true;
}

PreferencesWindow::PreferencesWindow(Preferences& prefs, SecretStore& secrets, QWidget* parent)
    : QWidget(parent, Qt::Window), m_prefs(prefs), m_secrets(secrets)
{
    setWindowTitle(QStringLiteral("Preferences"));
    setFixedWidth(kWidth);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(14);

    // Launch
    auto* launch = section(QStringLiteral("Launch"), this);
    auto* launchBox = new QVBoxLayout(launch);
    m_showWelcome = new QCheckBox(QStringLiteral("Show welcome screen on launch"), launch);
    normalWeight(m_showWelcome);
    launchBox->addWidget(m_showWelcome);
    root->addWidget(launch);
    connect(m_showWelcome, &QCheckBox::toggled, this,
            [this](bool on) { m_prefs.setValue(prefkeys::suppressWelcomeAtLaunch, !on); });

    // Export
    auto* exportSection = section(QStringLiteral("Export"), this);
    auto* exportBox = new QVBoxLayout(exportSection);
    m_gpu = new QCheckBox(QStringLiteral("GPU Renderer (Experimental)"), exportSection);
    normalWeight(m_gpu);
    exportBox->addWidget(m_gpu);
    QLabel* gpuNote =
        note(QStringLiteral("Renders exports through an OpenGL layer-tree pipeline instead of the CPU-based "
                            "renderer. Faster on most scenes; may show visible differences vs the canvas. "
                            "Off by default while parity is in progress."),
             exportSection);
    normalWeight(gpuNote);
    exportBox->addWidget(gpuNote);
    root->addWidget(exportSection);
    connect(m_gpu, &QCheckBox::toggled, this, [this](bool on) { m_prefs.setValue(prefkeys::useGPUExporter, on); });

    // Assistant
    auto* assistant = section(QStringLiteral("Assistant"), this);
    auto* assistantBox = new QVBoxLayout(assistant);
    m_assistant = new QCheckBox(QStringLiteral("Enable AI assistant (Experimental)"), assistant);
    normalWeight(m_assistant);
    assistantBox->addWidget(m_assistant);
    m_assistantRows = new QWidget(assistant);
    normalWeight(m_assistantRows);
    auto* form = new QFormLayout(m_assistantRows);
    form->setContentsMargins(0, 4, 0, 0);
    m_apiKey = new QLineEdit(m_assistantRows);
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKey->setPlaceholderText(QStringLiteral("sk-ant-..."));
    m_apiKey->setAccessibleName(QStringLiteral("API key"));
    form->addRow(QStringLiteral("API key"), m_apiKey);
    m_keyringNotice =
        note(QStringLiteral("No desktop keyring is available; the key cannot be stored."), m_assistantRows);
    form->addRow(QString(), m_keyringNotice);
    m_model = new QComboBox(m_assistantRows);
    for (const ModelChoice& choice : kModels)
        m_model->addItem(QString::fromUtf8(choice.title), QString::fromUtf8(choice.value));
    form->addRow(QStringLiteral("Model"), m_model);
    m_keyNote = note(QString(), m_assistantRows);
    form->addRow(m_keyNote);
    assistantBox->addWidget(m_assistantRows);
    root->addWidget(assistant);

    connect(m_assistant, &QCheckBox::toggled, this,
            [this](bool on) { m_prefs.setValue(prefkeys::assistantEnabled, on); });
    connect(m_model, &QComboBox::activated, this,
            [this](int index) { m_prefs.setValue(prefkeys::assistantModel, m_model->itemData(index).toString()); });

    // With a keyring the key is stored there; without one it may be held in memory for this run.
    const bool keyring = m_secrets.isAvailable();
    const bool thisRunOnly = !keyring && m_secrets.holdsForThisRunOnly();
    m_keyringNotice->setVisible(!keyring);
    // Where the key is kept is said once: here with a keyring, in the notice above without one.
    m_keyNote->setText(keyring
                           ? QStringLiteral("Bring your own Anthropic API key. The key is stored in your desktop "
                                            "keyring and only sent to api.anthropic.com when you use the assistant.")
                           : QStringLiteral("Bring your own Anthropic API key. The key is only sent to "
                                            "api.anthropic.com when you use the assistant."));
    if (thisRunOnly)
        m_keyringNotice->setText(QStringLiteral("No desktop keyring is available: the key is kept in memory until "
                                                "Kinetrope quits and is never saved."));
    m_apiKey->setEnabled(keyring || thisRunOnly);
    if (keyring || thisRunOnly) {
        m_apiKey->setText(m_secrets.read(secrets::assistantAPIKey).value_or(QString()));
        // Stored as typed, on every change.
        connect(m_apiKey, &QLineEdit::textEdited, this,
                [this](const QString& text) { m_secrets.write(secrets::assistantAPIKey, text); });
    }

    for (const char* key : {prefkeys::suppressWelcomeAtLaunch, prefkeys::useGPUExporter, prefkeys::assistantEnabled,
                            prefkeys::assistantModel})
        sync(QString::fromLatin1(key));
    connect(&m_prefs, &Preferences::changed, this, &PreferencesWindow::sync);
}

void PreferencesWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreferencesWindow::fitHeight()
{
    // The width is fixed; the height follows the form.
    QLayout* root = layout();
    root->invalidate();
    root->activate();
    setFixedHeight(root->hasHeightForWidth() ? root->totalHeightForWidth(kWidth) : root->totalSizeHint().height());
}

void PreferencesWindow::sync(const QString& key)
{
    if (key == QLatin1String(prefkeys::suppressWelcomeAtLaunch)) {
        const QSignalBlocker block(m_showWelcome);
        m_showWelcome->setChecked(!m_prefs.boolValue(key));
    } else if (key == QLatin1String(prefkeys::useGPUExporter)) {
        const QSignalBlocker block(m_gpu);
        m_gpu->setChecked(m_prefs.boolValue(key));
    } else if (key == QLatin1String(prefkeys::assistantEnabled)) {
        const QSignalBlocker block(m_assistant);
        const bool on = m_prefs.boolValue(key);
        m_assistant->setChecked(on);
        m_assistantRows->setVisible(on);
        fitHeight();
    } else if (key == QLatin1String(prefkeys::assistantModel)) {
        const QSignalBlocker block(m_model);
        m_model->setCurrentIndex(m_model->findData(m_prefs.stringValue(key)));
    }
}

} // namespace knt
