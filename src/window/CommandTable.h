#pragma once

// The application's commands, one row each: the name posted on the command hub, which editor acts
// on it, where the menu bar shows it, its title, symbol and shortcuts, the rule that enables it (and
// changes its title) as the key editor's state changes, and its handler. The menu bar, the editor
// window's routing and the menus' enabling are all built from this table; adding a command means
// adding its row (and its name constant in core/CommandNames.h when other parts post it).
// Ctrl stands for Command, Alt for Option, Meta for Control.

// The menu state first: moc, reading the headers of the menus, stumbles over <compare> unless a Qt
// header came before it.
#include "window/MenuState.h"

#include "window/CommandRouting.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <string>
#include <vector>

namespace knt {

class EditContext;
class EditorWindow;
struct MenuEntry;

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
    showWelcome,
    help,
    about,
    checkForUpdates,
};

// How a menu entry shows in a state.
struct MenuItemView {
    std::string title;
    bool enabled = false;
    std::string symbol; // symbol name; the menus map it to a theme icon
    friend bool operator==(const MenuItemView&, const MenuItemView&) = default;
};

// Where the menu bar shows a row.
struct MenuPlace {
    const char* menu = nullptr; // "File", "Edit", "View", "Timeline", "Arrange", "Help"; nullptr: no menu
    bool separatorBefore = false;
};

struct CommandRow {
    using EditHandler = void (*)(EditContext&, const QVariantMap&);
    using WindowHandler = void (*)(EditorWindow&, const QVariantMap&);
    using EnableRule = bool (*)(const MenuState&);
    using LookRule = MenuItemView (*)(const CommandRow&, const MenuState&);
    using MenuEntries = std::vector<MenuEntry> (*)(const CommandRow&);

    const char* name = nullptr; // posted on the hub (a core/CommandNames.h constant); nullptr: menu only
    CommandRouting routing = CommandRouting::key;
    MenuPlace place;
    const char* title = ""; // UTF-8; the title the entry shows when no look rule changes it
    const char* symbol = "";
    std::vector<const char*> shortcuts; // QKeySequence spellings, the first one shown
    const char* toolTip = "";
    EnableRule enabled = nullptr;            // nullptr: always enabled
    LookRule look = nullptr;                 // title and symbol that follow the state; nullptr: fixed
    const char* checkedPreference = nullptr; // a checkable entry showing and flipping this boolean preference
    MenuSpecial special = MenuSpecial::none;
    EditHandler onEdit = nullptr;     // the editor's edit operation (the editor state as its context)
    WindowHandler onWindow = nullptr; // a command that needs the window (sheets, canvas, playback, panels)
    MenuEntries entries = nullptr;    // a row the menu bar shows as several entries (a submenu); nullptr: one

    QString qName() const { return name ? QString::fromLatin1(name) : QString(); }
    QString qTitle() const { return QString::fromUtf8(title); }
    QList<QKeySequence> keySequences() const;
    // The menus recompute the entry on every state change.
    bool followsState() const { return enabled || look; }
    // The editor window acts on the posted name.
    bool handled() const { return onEdit || onWindow; }
};

const std::vector<CommandRow>& commandTable();
// The row posting `name`, or nullptr.
const CommandRow* findCommand(const QString& name);
const CommandRow* findCommand(const char* name);
// The row of a menu-only entry, or nullptr.
const CommandRow* findCommand(MenuSpecial special);

// How the row's entry shows in `state`.
MenuItemView viewOf(const CommandRow& row, const MenuState& state);

// Runs the row's handler in `window` (no routing check).
void runCommand(const CommandRow& row, EditorWindow& window, const QVariantMap& userInfo);

// "Ripple moved N other item(s)"; empty when the user info holds no integer "count" of at least 1.
QString rippleToastMessage(const QVariantMap& userInfo);

} // namespace knt
