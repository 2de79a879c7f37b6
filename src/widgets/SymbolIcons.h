#pragma once

// The icons of the program, by symbol name ("rectangle", "sidebar.left", "chevron.down", …): one
// table from symbol names to freedesktop theme icons (Breeze is the fallback theme), and one table
// from layer kinds to their symbols. The menu bar, the canvas menu, the layer panel, its palette
// and the scene strip all take their icons from here, so a kind or a command looks the same
// wherever it is offered.

#include "model/Enums.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include <string_view>

namespace knt {

// The symbol of a layer kind: in every Insert menu and on the layer rows. A cursor layer's row
// shows its variant's symbol instead (iconName of CursorVariant).
std::string_view layerKindSymbol(LayerKind kind);

// The theme icon name for a symbol; empty when the symbol has none (or is painted, see symbolIcon).
QString themeIconName(std::string_view symbol);

// The icon for a symbol: the theme icon, or one painted here where the theme has none that reads
// right; an empty icon for an unknown symbol.
QIcon symbolIcon(std::string_view symbol);

// The symbol drawn `size` points square in one colour (`ink`) at the given pixel ratio, as a label
// or a painted control shows it; a null pixmap for an unknown symbol.
QPixmap symbolPixmap(std::string_view symbol, int size, const QColor& ink, qreal devicePixelRatio);

inline QIcon layerKindIcon(LayerKind kind)
{
    return symbolIcon(layerKindSymbol(kind));
}

} // namespace knt
