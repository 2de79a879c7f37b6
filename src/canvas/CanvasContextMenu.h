#pragma once

// The canvas's context menu: Insert (each kind and cursor variant at the point where the menu
// opened) and the layer commands of the Edit and Arrange menus, posted to the command hub. The
// entries are a plain model (tests read it); buildMenu turns them into a QMenu.

#include "model/Enums.h"
#include "model/Geometry.h"
#include "model/OrderedSet.h"
#include "model/Scene.h"
#include "model/Uuid.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QMenu;
class QWidget;

namespace knt {

struct CanvasMenuEntry {
    enum class Kind { action, separator, submenu };
    Kind kind = Kind::action;
    QString title;
    QString symbol; // symbol name (its icon from SymbolIcons); empty for none
    bool enabled = true;
    std::function<void()> action;
    std::vector<CanvasMenuEntry> children; // submenu only
};

struct CanvasMenuInput {
    const TweenScene& scene;
    const OrderedSet<Uuid>& selection;
    std::optional<Point> lastHoverScene;
    bool clipboardHasSnapshot = false;
    std::function<void(const QString& command)> post;
    std::function<void(LayerKind kind, Point scenePoint)> onInsertLayer;
    std::function<void(CursorVariant variant, Point scenePoint)> onInsertCursor;
};

// The entries, top to bottom, for the state at the moment the menu opens.
std::vector<CanvasMenuEntry> canvasMenuEntries(const CanvasMenuInput& input);

// A QMenu (owned by `parent`) showing the entries.
QMenu* buildMenu(const std::vector<CanvasMenuEntry>& entries, QWidget* parent);

} // namespace knt
