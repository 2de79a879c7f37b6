#pragma once

#include "core/CommandNames.h"
#include "model/Enums.h"
#include "model/Uuid.h"

#include <QMetaType>
#include <QVariant>
#include <QVariantMap>

#include <optional>

Q_DECLARE_METATYPE(knt::LayerKind)
Q_DECLARE_METATYPE(knt::CursorVariant)
Q_DECLARE_METATYPE(knt::Uuid)

// Typed user info of commands. Values are stored as the typed values themselves (QVariant of
// LayerKind, CursorVariant, Uuid, bool or an integer), never their text. A reader gives nullopt
// for a missing key and for a value of any other type: {"kind": LayerKind::rectangle} reads,
// {"kind": "rectangle"} does not; {"count": 3} reads, {"count": "3"} and {"count": 3.0} do not.
namespace knt::cmd {

std::optional<LayerKind> readLayerKind(const QVariantMap& info, const char* key = info::kind);
std::optional<CursorVariant> readCursorVariant(const QVariantMap& info, const char* key = info::cursorVariant);
std::optional<Uuid> readUuid(const QVariantMap& info, const char* key = info::layerID);
std::optional<bool> readBool(const QVariantMap& info, const char* key);
// Any integer type (int, qint64, unsigned, …) within the range of qint64.
std::optional<qint64> readInteger(const QVariantMap& info, const char* key = info::count);

// Builders for the commands that carry user info.
QVariantMap insertLayerInfo(LayerKind kind, std::optional<CursorVariant> cursorVariant = std::nullopt);
QVariantMap showCropEditorInfo(const Uuid& layerID, bool freshToggle);
QVariantMap arrowStepInfo(bool shift);
QVariantMap rippleAppliedInfo(qint64 count);

} // namespace knt::cmd
