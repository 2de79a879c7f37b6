/*
 * Reads and builds the typed user info of commands. The typed readers share one template that
 * accepts a value only when its stored meta type is exactly the requested one, so no QVariant
 * conversion is ever tried. Integers take their own path, which accepts every signed and unsigned
 * integer type. The builders store the typed values under the info keys and leave optional keys
 * out rather than storing false or empty values.
 */
#include "core/CommandInfo.h"

#include <limits>

namespace knt::cmd {

namespace {

template <class T>
std::optional<T> readExact(const QVariantMap& info, const char* key)
{
    const auto it = info.constFind(QString::fromLatin1(key));
    // Comparing meta types instead of converting refuses, for example, a QString held under a bool
    // key, even where QVariant could convert it.
    if (it == info.constEnd() || it->metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return it->template value<T>();
}

} // namespace

std::optional<LayerKind> readLayerKind(const QVariantMap& info, const char* key)
{
    return readExact<LayerKind>(info, key);
}

std::optional<CursorVariant> readCursorVariant(const QVariantMap& info, const char* key)
{
    return readExact<CursorVariant>(info, key);
}

std::optional<Uuid> readUuid(const QVariantMap& info, const char* key)
{
    return readExact<Uuid>(info, key);
}

std::optional<bool> readBool(const QVariantMap& info, const char* key)
{
    return readExact<bool>(info, key);
}

std::optional<qint64> readInteger(const QVariantMap& info, const char* key)
{
    const auto it = info.constFind(QString::fromLatin1(key));
    if (it == info.constEnd())
        return std::nullopt;
    switch (it->metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
        return it->toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong v = it->toULongLong();
        // An unsigned value above INT64_MAX, such as 2^63 held as a quint64, reads as missing
        // instead of wrapping to a negative number.
        if (v > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(v);
    }
    default:
        return std::nullopt;
    }
}

QVariantMap insertLayerInfo(LayerKind kind, std::optional<CursorVariant> cursorVariant)
{
    QVariantMap m{{QString::fromLatin1(info::kind), QVariant::fromValue(kind)}};
    if (cursorVariant)
        m.insert(QString::fromLatin1(info::cursorVariant), QVariant::fromValue(*cursorVariant));
    return m;
}

QVariantMap showCropEditorInfo(const Uuid& layerID, bool freshToggle)
{
    QVariantMap m{{QString::fromLatin1(info::layerID), QVariant::fromValue(layerID)}};
    // The key is stored only when true, so a reader sees a missing key rather than false for a
    // plain open.
    if (freshToggle)
        m.insert(QString::fromLatin1(info::freshToggle), true);
    return m;
}

QVariantMap arrowStepInfo(bool shift)
{
    return {{QString::fromLatin1(info::shift), shift}};
}

QVariantMap rippleAppliedInfo(qint64 count)
{
    return {{QString::fromLatin1(info::count), count}};
}

} // namespace knt::cmd
