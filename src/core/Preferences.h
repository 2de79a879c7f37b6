#pragma once

#include "core/PreferenceKeys.h"
#include "model/PreferenceStore.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace knt {

// A preference store on QSettings: the application's own settings, or a settings file of its own.
class QSettingsPreferenceStore final : public PreferenceStore {
public:
    // The application's settings (organisation and application names of the QCoreApplication).
    QSettingsPreferenceStore();
    // An INI file at `path`, for tests and tools.
    explicit QSettingsPreferenceStore(const QString& path);
    ~QSettingsPreferenceStore() override;

    std::optional<PreferenceValue> value(const std::string& key) const override;
    void setValue(const std::string& key, const PreferenceValue& value) override;
    void remove(const std::string& key) override;

    void sync();

private:
    std::unique_ptr<QSettings> m_settings;
};

// The application's preferences: one facade over a PreferenceStore, with the default of every
// "knt…" key (PreferenceKeys.h) and a change signal so views follow a preference live.
//
//   auto& prefs = Preferences::shared();
//   bool snap = prefs.boolValue(prefkeys::timelineSnapToSpans);     // true unless stored otherwise
//   prefs.setValue(prefkeys::timelineSnapToSpans, false);          // emits changed("kntTimelineSnapToSpans")
//   connect(&prefs, &Preferences::changed, this, [](const QString& key) { … });
//
// Tests make their own instance over a MemoryPreferenceStore and install it with setShared().
class Preferences final : public QObject {
    Q_OBJECT
public:
    explicit Preferences(std::unique_ptr<PreferenceStore> store, QObject* parent = nullptr);
    ~Preferences() override;

    // The process-wide instance: the one installed with setShared(), else one over the
    // application's QSettings (made on first use, after the QCoreApplication has its names).
    static Preferences& shared();
    // Installs `prefs` as the shared instance (nullptr goes back to the QSettings one) and returns
    // the instance installed before. The caller keeps ownership.
    static Preferences* setShared(Preferences* prefs);

    // Typed reads. A missing value, or one that does not convert, gives the key's default.
    bool boolValue(const QString& key) const;
    qint64 integerValue(const QString& key) const;
    double doubleValue(const QString& key) const;
    QString stringValue(const QString& key) const;
    QStringList stringList(const QString& key) const;
    bool contains(const QString& key) const;

    // Writes bool, integer, floating-point and string values; a QStringList goes to setStringList.
    // Emits changed(key) when the stored value changes. Refuses keys that must never be stored in
    // the settings (the assistant's API key).
    void setValue(const QString& key, const QVariant& value);
    void setStringList(const QString& key, const QStringList& list);
    void remove(const QString& key);

    // The same preferences as a model-facing PreferenceStore: writes through it emit changed().
    PreferenceStore& store();

    // The default of a known key; nullopt for a key the application does not know.
    static std::optional<PreferenceValue> defaultValue(const QString& key);
    static QStringList knownKeys();

signals:
    void changed(const QString& key);

private:
    class Forwarder;
    void write(const std::string& key, const std::optional<PreferenceValue>& value);

    std::unique_ptr<PreferenceStore> m_store;
    std::unique_ptr<Forwarder> m_forwarder;
};

// For tests: installs preferences held in memory as the shared instance while it lives.
class ScopedMemoryPreferences {
public:
    ScopedMemoryPreferences()
        : m_prefs(std::make_unique<MemoryPreferenceStore>()), m_previous(Preferences::setShared(&m_prefs))
    { }
    ~ScopedMemoryPreferences() { Preferences::setShared(m_previous); }
    ScopedMemoryPreferences(const ScopedMemoryPreferences&) = delete;
    ScopedMemoryPreferences& operator=(const ScopedMemoryPreferences&) = delete;

    Preferences& prefs() { return m_prefs; }

private:
    Preferences m_prefs;
    Preferences* m_previous;
};

} // namespace knt
