#pragma once

// Title, enabling and symbol of the menu entries that follow the key editor. Pure.

#include "window/menus/MenuState.h"

#include <string>

namespace knt {

enum class MenuItemId {
    exportMP4,
    quickRender,
    quickRenderFromPlayhead,
    copyProperties,
    pasteProperties,
    pastePropertiesPositioned,
    renameLayer,
    resetLayerName,
    replaceImage,
    replaceVideo,
    hideToggle,
    lockToggle,
    resetTimeline,
    group,
    ungroup,
    bringToFront,
    bringForward,
    sendBackward,
    sendToBack,
    alignLeft,
    alignHCenter,
    alignRight,
    alignTop,
    alignVCenter,
    alignBottom,
    mixMatch,
    replaceFont,
    moveToPlayhead,
    moveItems,
    dilateItems,
    distributeSpans,
    staggerSpans,
};
inline constexpr int kMenuItemIdCount = int(MenuItemId::staggerSpans) + 1;

struct MenuItemView {
    std::string title;
    bool enabled = false;
    std::string symbol; // symbol name; the menus map it to a theme icon
    friend bool operator==(const MenuItemView&, const MenuItemView&) = default;
};

MenuItemView evaluate(MenuItemId item, const MenuState& state);

} // namespace knt
