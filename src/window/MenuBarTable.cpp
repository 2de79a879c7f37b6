/*
 * Builds the menu bar's entries from the command table on first use and keeps them for the
 * process. Each entry's title and symbol come from its row's view in a default MenuState, so
 * entries that follow the state start with their absent-state look. Menu titles are derived from
 * the same table, in first-seen order.
 */
#include "window/MenuBarTable.h"

namespace knt {

namespace {

MenuEntry entryOf(const CommandRow& row)
{
    const MenuItemView v = viewOf(row, MenuState{});
    MenuEntry e;
    e.title = QString::fromStdString(v.title);
    e.symbol = QString::fromStdString(v.symbol);
    e.shortcuts = row.keySequences();
    e.postName = row.qName();
    e.row = &row;
    e.special = row.special;
    e.toolTip = QString::fromUtf8(row.toolTip);
    return e;
}

std::vector<MenuEntry> makeTable()
{
    std::vector<MenuEntry> out;
    // Rows with no menu are skipped. A row with an entries callback may expand into several
    // entries, and each is stamped with the row's menu.
    for (const CommandRow& row : commandTable()) {
        if (!row.place.menu)
            continue;
        const QString menu = QString::fromLatin1(row.place.menu);
        if (row.place.separatorBefore) {
            MenuEntry e;
            e.menu = menu;
            e.type = MenuEntry::Type::separator;
            out.push_back(e);
        }
        std::vector<MenuEntry> entries = row.entries ? row.entries(row) : std::vector<MenuEntry>{entryOf(row)};
        for (MenuEntry& e : entries) {
            e.menu = menu;
            out.push_back(std::move(e));
        }
    }
    return out;
}

} // namespace

const std::vector<MenuEntry>& menuBarTable()
{
    static const std::vector<MenuEntry> table = makeTable();
    return table;
}

const QStringList& menuTitles()
{
    // Each menu title is added once, in the order the command table first names it, so the menus'
    // order follows the table.
    static const QStringList titles = [] {
        QStringList t;
        for (const CommandRow& row : commandTable())
            if (row.place.menu && !t.contains(QString::fromLatin1(row.place.menu)))
                t.append(QString::fromLatin1(row.place.menu));
        return t;
    }();
    return titles;
}

} // namespace knt
