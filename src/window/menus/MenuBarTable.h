#pragma once

// The menu bar as one table: menus, entries, shortcuts and what each entry posts. Every document
// window and the welcome window build their QMenuBar from it, sharing one set of QActions.
// Ctrl stands for Command, Alt for Option, Meta for Control.

#include "window/menus/MenuItemRules.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace knt {

// Entries the menus carry out themselves or hand to the shell, instead of posting a command.
enum class MenuSpecial {
    none,
    newDocument,
    open,
    openRecent,
    close,
    save,
    saveAs,
    revert,
    quit,
    undo,
    redo,
    preferences,
    cut,
    copy,
    paste,
    selectAll, // the focused text widget first, else post
    exportMP4,
    quickRender,
    quickRenderFromPlayhead, // the key editor's actions
    hideOffCanvas,           // checkable preference
    showWelcome,
    help,
    about,
    checkForUpdates,
};

struct MenuEntry {
    enum class Type { action, separator, submenu, endSubmenu };
    QString menu; // "File", "Edit", "View", "Timeline", "Arrange", "Help"
    Type type = Type::action;
    QString title;  // base title; entries with an item id take theirs from evaluate()
    QString symbol; // symbol name (mapped to a theme icon)
    QList<QKeySequence> shortcuts;
    QString postName; // command posted when chosen (empty for specials)
    QVariantMap userInfo;
    std::optional<MenuItemId> item;
    MenuSpecial special = MenuSpecial::none;
    QString toolTip;
};

const std::vector<MenuEntry>& menuBarTable();
// The titles of the menus, in order.
const QStringList& menuTitles();

} // namespace knt
