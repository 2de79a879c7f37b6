/*
 * Keeps the application's preferences in a pluggable key–value store, QSettings by default, with
 * one table of defaults supplying the fallback of every typed read. Writes, including those made
 * through the store() view, funnel into write(). write() refuses the keyring-only key, skips
 * values equal to what is stored and emits changed only on a real change. Values cross between
 * QVariant and the PreferenceValue variant of bool, 64-bit integer, double and string. String
 * lists are kept as compact JSON arrays inside a string value, and setShared can swap in another
 * process-wide instance.
 */
#include "core/Preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QtDebug>

#include <map>

namespace knt {

namespace {

// The function-local static builds the table on first use. A key absent here has no default and
// reads as false, 0 or empty.
const std::map<std::string, PreferenceValue>& defaults()
{
    using namespace prefkeys;
    static const std::map<std::string, PreferenceValue> table{
        {suppressWelcomeAtLaunch, false},
        {recentDocuments, std::string()},
        {documentWindowFrames, std::string()},
        {pendingPresetWidth, 0.0},
        {pendingPresetHeight, 0.0},
        {lastUsedFontName, std::string()},
        {useGPUExporter, false},
        {lastExportTarget, std::string("current")},
        {exportMotionBlurSamples, std::int64_t{1}},
        {exportIncludeAudio, true},
        {exportOutputScale, 1.0},
        {assistantEnabled, false},
        {assistantModel, std::string("claude-sonnet-4-6")},
        {showLayers, true},
        {showInspector, true},
        {showTimeline, true},
        {showSceneStrip, true},
        {collapsedLayers, false},
        {collapsedInspector, false},
        {collapsedTimeline, false},
        {playMode, std::string("once")},
        {hideOffCanvas, false},
        {keyframeAtPlayhead, true},
        {sizeAspectLocked, false},
        {scaleAspectLocked, false},
        {timelinePlayheadSnap, std::string("frame")},
        {timelineSnapToSpans, true},
        {timelineSnapToKeyframes, true},
        {timelineSnapToPulses, true},
        {ripplePushBefore, false},
        {ripplePushAfter, false},
        {rippleScope, std::string("all")},
        {mixMatchCategories, std::string("fill,strokeColor")},
        {mixMatchBias, 0.0},
        {mixMatchAsSet, false},
        {shownVideoLinkedNotice, false},
    };
    return table;
}

bool isForbiddenKey(const std::string& key)
{
    return key == prefkeys::assistantAPIKey;
}

// Types with no PreferenceValue counterpart give nullopt. setValue reports that and does not
// store; the store's value() treats it as no value.
std::optional<PreferenceValue> fromVariant(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned 64-bit values above INT64_MAX are refused rather than wrapped.
        if (v.toULongLong() > static_cast<qulonglong>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return v.toString().toStdString();
    default:
        return std::nullopt;
    }
}

QVariant toVariant(const PreferenceValue& v)
{
    return std::visit(
        [](const auto& x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            // The int64 alternative is wrapped explicitly as qint64; bool and double go into
            // QVariant as they are.
            if constexpr (std::is_same_v<T, std::string>)
                return QString::fromStdString(x);
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return QVariant::fromValue<qint64>(x);
            else
                return QVariant(x);
        },
        v);
}

// Set by setShared and cleared by the destructor of the instance it points at, so shared() falls
// back instead of returning a destroyed instance.
Preferences* s_override = nullptr;

} // namespace

// ---- QSettingsPreferenceStore ----------------------------------------------------------------

QSettingsPreferenceStore::QSettingsPreferenceStore() : m_settings(std::make_unique<QSettings>())
{ }

// Reads and writes an INI file at `path` instead of the platform's default settings location.
QSettingsPreferenceStore::QSettingsPreferenceStore(const QString& path)
    : m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{ }

QSettingsPreferenceStore::~QSettingsPreferenceStore() = default;

std::optional<PreferenceValue> QSettingsPreferenceStore::value(const std::string& key) const
{
    const QVariant v = m_settings->value(QString::fromStdString(key));
    if (!v.isValid())
        return std::nullopt;
    return fromVariant(v);
}

void QSettingsPreferenceStore::setValue(const std::string& key, const PreferenceValue& value)
{
    m_settings->setValue(QString::fromStdString(key), toVariant(value));
}

void QSettingsPreferenceStore::remove(const std::string& key)
{
    m_settings->remove(QString::fromStdString(key));
}

void QSettingsPreferenceStore::sync()
{
    m_settings->sync();
}

// ---- Preferences -----------------------------------------------------------------------------

class Preferences::Forwarder final : public PreferenceStore {
public:
    // Lets code that takes a PreferenceStore work through the owning Preferences. Reads go
    // straight to the real store; writes and removals go through write(), so they keep the
    // forbidden-key rule and emit changed.
    explicit Forwarder(Preferences& owner) : m_owner(owner) { }
    std::optional<PreferenceValue> value(const std::string& key) const override { return m_owner.m_store->value(key); }
    void setValue(const std::string& key, const PreferenceValue& value) override { m_owner.write(key, value); }
    void remove(const std::string& key) override { m_owner.write(key, std::nullopt); }

private:
    Preferences& m_owner;
};

// The forwarder holds a reference to *this, and owning it here ties its lifetime to this object.
Preferences::Preferences(std::unique_ptr<PreferenceStore> store, QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_forwarder(std::make_unique<Forwarder>(*this))
{ }

Preferences::~Preferences()
{
    if (s_override == this)
        s_override = nullptr;
}

Preferences& Preferences::shared()
{
    if (s_override)
        return *s_override;
    // Created on the first call without an override and never deleted, so it lives for the rest of
    // the process; a later override takes precedence.
    static Preferences* fallback = new Preferences(std::make_unique<QSettingsPreferenceStore>());
    return *fallback;
}

Preferences* Preferences::setShared(Preferences* prefs)
{
    // Returns the previous override so a caller can restore it; passing nullptr goes back to the
    // QSettings fallback.
    Preferences* previous = s_override;
    s_override = prefs;
    return previous;
}

std::optional<PreferenceValue> Preferences::defaultValue(const QString& key)
{
    const auto it = defaults().find(key.toStdString());
    if (it == defaults().end())
        return std::nullopt;
    return it->second;
}

QStringList Preferences::knownKeys()
{
    QStringList keys;
    for (const auto& [key, value] : defaults())
        keys << QString::fromStdString(key);
    return keys;
}

bool Preferences::boolValue(const QString& key) const
{
    const auto d = defaultValue(key);
    const bool fallback = d && std::holds_alternative<bool>(*d) ? std::get<bool>(*d) : false;
    return m_store->boolValue(key.toStdString(), fallback);
}

qint64 Preferences::integerValue(const QString& key) const
{
    const auto d = defaultValue(key);
    std::int64_t fallback = 0;
    // A double default is truncated toward zero, so exportOutputScale's 1.0 reads as the integer
    // 1.
    if (d && std::holds_alternative<std::int64_t>(*d))
        fallback = std::get<std::int64_t>(*d);
    else if (d && std::holds_alternative<double>(*d))
        fallback = static_cast<std::int64_t>(std::get<double>(*d));
    return m_store->integerValue(key.toStdString(), fallback);
}

double Preferences::doubleValue(const QString& key) const
{
    const auto d = defaultValue(key);
    double fallback = 0;
    if (d && std::holds_alternative<double>(*d))
        fallback = std::get<double>(*d);
    else if (d && std::holds_alternative<std::int64_t>(*d))
        fallback = static_cast<double>(std::get<std::int64_t>(*d));
    return m_store->doubleValue(key.toStdString(), fallback);
}

QString Preferences::stringValue(const QString& key) const
{
    const auto d = defaultValue(key);
    const std::string fallback =
        d && std::holds_alternative<std::string>(*d) ? std::get<std::string>(*d) : std::string();
    return QString::fromStdString(m_store->stringValue(key.toStdString(), fallback));
}

QStringList Preferences::stringList(const QString& key) const
{
    // Lists are stored as a JSON array of strings; anything else reads as empty.
    const std::string raw = m_store->stringValue(key.toStdString());
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(raw));
    QStringList list;
    if (!doc.isArray())
        return list;
    for (const QJsonValue& v : doc.array()) {
        // Non-string elements are dropped: ["a", 3, "b"] reads as a, b.
        if (v.isString())
            list << v.toString();
    }
    return list;
}

bool Preferences::contains(const QString& key) const
{
    return m_store->contains(key.toStdString());
}

void Preferences::setValue(const QString& key, const QVariant& value)
{
    // A QStringList has no PreferenceValue counterpart, so it is sent to the JSON encoding before
    // fromVariant would reject it.
    if (value.metaType().id() == QMetaType::QStringList) {
        setStringList(key, value.toStringList());
        return;
    }
    const auto converted = fromVariant(value);
    if (!converted) {
        qWarning("Preferences: value of type %s for \"%s\" not stored", value.typeName(), qPrintable(key));
        return;
    }
    write(key.toStdString(), converted);
}

void Preferences::setStringList(const QString& key, const QStringList& list)
{
    const QJsonArray array = QJsonArray::fromStringList(list);
    write(key.toStdString(), QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString());
}

void Preferences::remove(const QString& key)
{
    write(key.toStdString(), std::nullopt);
}

PreferenceStore& Preferences::store()
{
    return *m_forwarder;
}

void Preferences::write(const std::string& key, const std::optional<PreferenceValue>& value)
{
    // Only storing is refused: removing the forbidden key still goes through, so a value left in
    // the settings can be erased.
    if (value && isForbiddenKey(key)) {
        qWarning("Preferences: \"%s\" is kept in the keyring, never in the settings", key.c_str());
        return;
    }
    const auto before = m_store->value(key);
    // Equal writes, including removing an absent key, neither touch the store nor emit changed.
    // The comparison includes the alternative, so writing integer 1 over double 1.0 counts as a
    // change.
    if (before == value)
        return;
    if (value)
        m_store->setValue(key, *value);
    else
        m_store->remove(key);
    // Emitted after the store holds the new value, so a slot that reads the key sees it.
    emit changed(QString::fromStdString(key));
}

} // namespace knt
