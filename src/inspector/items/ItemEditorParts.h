// Small pieces shared by the item editors' files: texts, secondary labels, icons, row boxes, and
// the pill suppressor the wait edits call.
#pragma once

#include "inspector/shared/NumberBinding.h"
#include "model/Scene.h"
#include "widgets/NumberField.h"

#include <QIcon>
#include <QString>
#include <QStyle>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

class QLabel;
class QToolButton;
class QWidget;

namespace knt {
class EditorState;
} // namespace knt

namespace knt::inspector {

using ScrubLabel = knt::ScrubLabel;
using NumberEdit = knt::NumberField;

namespace itemparts {

std::function<void()>& pillSuppressor();
QString qs(std::string_view s);
QString secs(double v);
QLabel* secondaryLabel(const QString& text, bool small = true);
QLabel* helpText(const QString& text);
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback);
QToolButton* trashButton();
// A scrub label as wide as its text (the row labels are 70 wide).
ScrubLabel* smallScrubLabel(const QString& text);
QWidget* hbox(std::initializer_list<QWidget*> widgets, int stretchIndex = -1);
void restoreLayers(TweenScene& scene, const TweenScene* snapshot);
// One undoable edit `name` of layer `layerID` in the active scene.
void editLayer(EditorState& state, const std::string& name, const Uuid& layerID,
               const std::function<void(Layer&)>& change);
// A number field without placeholders whose text is taken when committed (Return, focus loss, an
// arrow step); a drag is named `scrubName` (`editName` when empty).
NumberFieldSpec committedFieldSpec(const std::string& editName, const std::string& scrubName = {});
inline bool shift(Qt::KeyboardModifiers m)
{
    return m & Qt::ShiftModifier;
}
inline bool alt(Qt::KeyboardModifiers m)
{
    return m & Qt::AltModifier;
}

} // namespace itemparts
} // namespace knt::inspector
