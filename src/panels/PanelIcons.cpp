#include "panels/PanelIcons.h"

#include <QString>

#include <utility>

namespace knt::panels {

QIcon symbolIcon(std::string_view symbol)
{
    // Chosen by meaning; Breeze is the fallback theme.
    static const std::pair<std::string_view, const char*> table[] = {
        {"rectangle", "draw-rectangle"},
        {"circle", "draw-ellipse"},
        {"scribble", "draw-freehand"},
        {"textformat", "draw-text"},
        {"photo", "image-x-generic"},
        {"folder", "folder"},
        {"line.diagonal", "draw-line"},
        {"circle.hexagongrid.fill", "color-gradient"},
        {"dot.square", "crosshairs"},
        {"play.rectangle", "video-x-generic"},
        {"viewfinder", "zoom-select"},
        {"cursorarrow", "edit-select"},
        {"hand.point.up", "edit-select"},
        {"hand.raised", "transform-move"},
        {"hand.raised.fill", "transform-move"},
        {"character.cursor.ibeam", "draw-text"},
        {"plus.square.on.square", "edit-copy"},
        {"circle.dotted", "view-refresh"},
        {"eye.slash.fill", "view-hidden"},
        {"lock.fill", "object-locked"},
        {"chevron.up", "go-up"},
        {"chevron.down", "go-down"},
        {"plus", "list-add"},
        {"minus", "list-remove"},
        {"trash", "edit-delete"},
        {"music.note", "audio-x-generic"},
        {"rectangle.on.rectangle", "view-preview"},
        {"rectangle.split.3x1", "view-split-left-right"},
        {"rectangle.badge.plus", "document-new"},
        {"checkmark.circle.fill", "checkmark"},
        {"circle.lefthalf.filled", "color-management"},
        {"arrow.left", "go-previous"},
        {"arrow.right", "go-next"},
        {"rectangle.lefthalf.inset.filled.arrow.left", "go-first"},
        {"plus.magnifyingglass", "zoom-in"},
    };
    for (const auto& [name, theme] : table)
        if (name == symbol)
            return QIcon::fromTheme(QString::fromLatin1(theme));
    return {};
}

} // namespace knt::panels
