// One icon per layer kind and command: the menu bar, the canvas's menu and the layer panel's "+"
// menu show the same icon for each kind, and every entry that names a symbol shows an icon.

#include "canvas/CanvasContextMenu.h"
#include "core/CommandInfo.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "panels/LayerPanel.h"
#include "widgets/SymbolIcons.h"
#include "window/MenuBarTable.h"

#include <QIcon>
#include <QMenu>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace knt {
namespace {

using Icons = std::map<QString, QString>; // entry title → theme icon name

// The offscreen platform searches no system icon folder: point the theme at the installed ones.
void useBreezeIcons()
{
    // The system folder is appended only when absent, so calling this from every test leaves one
    // entry.
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(QStringLiteral("/usr/share/icons")))
        paths << QStringLiteral("/usr/share/icons");
    QIcon::setThemeSearchPaths(paths);
    // Both the fallback and the current theme are set, so fromTheme lookups resolve against
    // breeze.
    QIcon::setFallbackThemeName(QStringLiteral("breeze"));
    QIcon::setThemeName(QStringLiteral("breeze"));
}

// Converts a symbol to the theme icon name that themeIconName gives for it, going through
// std::string.
QString themeOf(const QString& symbol)
{
    return themeIconName(symbol.toStdString());
}

// depth starts counting only at Insert Layer; deeper submenus (Cursor) record their own icon as
// well as their actions' icons.
Icons menuBarInsertIcons()
{
    Icons icons;
    int depth = 0;
    for (const MenuEntry& e : menuBarTable()) {
        if (e.type == MenuEntry::Type::submenu) {
            // Submenus outside Insert Layer leave depth at 0, so their actions are not collected.
            if (depth > 0 || e.title == QLatin1String("Insert Layer"))
                ++depth;
            if (depth > 1)
                icons[e.title] = themeOf(e.symbol);
        } else if (e.type == MenuEntry::Type::endSubmenu) {
            // Clamped at zero, so the end markers of submenus that were never counted cannot drive
            // depth negative.
            depth = std::max(0, depth - 1);
        } else if (e.type == MenuEntry::Type::action && depth > 0) {
            icons[e.title] = themeOf(e.symbol);
        }
    }
    return icons;
}

// Walks the canvas menu tree depth first and records each non-separator entry's icon under its
// title, children included. A later entry with the same title overwrites an earlier one.
void addCanvasIcons(const std::vector<CanvasMenuEntry>& entries, Icons& icons)
{
    for (const CanvasMenuEntry& e : entries) {
        if (e.kind == CanvasMenuEntry::Kind::separator)
            continue;
        icons[e.title] = themeOf(e.symbol);
        addCanvasIcons(e.children, icons);
    }
}

// Same walk over a live QMenu, reading the icon name each action was given.
void addMenuIcons(const QMenu* menu, Icons& icons)
{
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        icons[a->text()] = a->icon().name();
        if (a->menu())
            addMenuIcons(a->menu(), icons);
    }
}

TEST(MenuIcons, EveryKindShowsOneIconInEveryInsertMenu)
{
    useBreezeIcons();

    const Icons bar = menuBarInsertIcons();
    ASSERT_EQ(bar.size(), 17u); // nine kinds, the Cursor submenu and its seven variants

    TweenScene scene;
    OrderedSet<Uuid> selection;
    Icons canvas;
    // An empty scene and selection; the first entry of the resulting canvas menu must be Insert.
    const auto entries = canvasMenuEntries(CanvasMenuInput{scene, selection, std::nullopt, false, {}, {}, {}});
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(entries.front().title, QStringLiteral("Insert"));
    addCanvasIcons(entries.front().children, canvas);

    MemoryPreferenceStore prefs;
    // A layer panel over an empty document, built only so its "+" menu can be read.
    EditorState state(TweenDocument{}, prefs);
    LayerPanel panel(state);
    Icons plus;
    addMenuIcons(panel.addMenu(), plus);

    // Each bar icon must be non-empty, must resolve to a theme icon, and must equal the icon that
    // the canvas and panel menus show under the same title. operator[] yields an empty name for a
    // missing title, which then fails.
    for (const auto& [title, icon] : bar) {
        EXPECT_FALSE(icon.isEmpty()) << title.toStdString();
        EXPECT_FALSE(QIcon::fromTheme(icon).isNull()) << title.toStdString() << " " << icon.toStdString();
        EXPECT_EQ(canvas[title], icon) << "canvas menu: " << title.toStdString();
        EXPECT_EQ(plus[title], icon) << "layer panel menu: " << title.toStdString();
    }
    const std::pair<const char*, LayerKind> kinds[] = {
        {"Rectangle", LayerKind::rectangle}, {"Ellipse", LayerKind::ellipse},
        {"Line", LayerKind::line},           {"Cursor", LayerKind::cursor},
        {"Text", LayerKind::text},           {"Image\u2026", LayerKind::image},
        {"Video\u2026", LayerKind::video},   {"Zoom", LayerKind::zoom},
        {"Hot Spot", LayerKind::hotspot},    {"Gradient Field", LayerKind::gradientField},
    };
    // at() throws when a kind's title is missing from the bar, which fails the test.
    for (const auto& [title, kind] : kinds)
        EXPECT_EQ(bar.at(QString::fromUtf8(title)), themeIconName(layerKindSymbol(kind))) << title;
}

TEST(MenuIcons, EveryEntryThatNamesASymbolShowsAnIcon)
{
    useBreezeIcons();
    for (const MenuEntry& e : menuBarTable()) {
        // Entries that name no symbol are not required to show an icon.
        if (e.symbol.isEmpty())
            continue;
        EXPECT_FALSE(symbolIcon(e.symbol.toStdString()).isNull())
            << e.menu.toStdString() << " ▸ " << e.title.toStdString() << " (" << e.symbol.toStdString() << ")";
    }
    for (const char* toggle : {"Toggle Layer Panel", "Toggle Inspector", "Toggle Timeline", "Toggle Scene Strip",
                               "Toggle Assistant", "Toggle UI"}) {
        // found catches a View toggle that is missing or renamed; without it the inner loop would
        // pass without checking anything.
        bool found = false;
        for (const MenuEntry& e : menuBarTable()) {
            if (e.menu == QLatin1String("View") && e.title == QLatin1String(toggle)) {
                found = true;
                EXPECT_FALSE(symbolIcon(e.symbol.toStdString()).isNull()) << toggle;
            }
        }
        EXPECT_TRUE(found) << toggle;
    }
}

} // namespace
} // namespace knt
