#pragma once

// The menu bar as the command table lays it out: menus, entries, separators and submenus, each
// entry with its shortcuts and what it posts. Every document window and the welcome window build
// their QMenuBar from it, sharing one set of QActions.

#include "window/CommandTable.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace knt {

struct MenuEntry {
    enum class Type { action, separator, submenu, endSubmenu };
    QString menu; // "File", "Edit", "View", "Timeline", "Arrange", "Help"
    Type type = Type::action;
    QString title;  // the title in an absent state; entries that follow the state update theirs
    QString symbol; // symbol name (mapped to a theme icon)
    QList<QKeySequence> shortcuts;
    QString postName; // command posted when chosen (empty for menu-only entries)
    QVariantMap userInfo;
    const CommandRow* row = nullptr; // the command table's row (nullptr for separators and submenus)
    MenuSpecial special = MenuSpecial::none;
    QString toolTip;

    // The entry's title, symbol and enabling follow the key editor's state.
    bool followsState() const { return row && row->followsState(); }
};

const std::vector<MenuEntry>& menuBarTable();
// The titles of the menus, in order.
const QStringList& menuTitles();

} // namespace knt
