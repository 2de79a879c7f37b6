#pragma once

// The application's menus: one set of QActions made once from the menu bar table, shared by the
// QMenuBar of every document window and of the welcome window. Titles, icons, checks and enabling
// follow the menu state hub and are updated in place; nothing is rebuilt.

#include "window/MenuBarTable.h"

#include <QAction>
#include <QMenuBar>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

class QMenu;

namespace knt {

class AppMenus final : public QObject {
    Q_OBJECT
public:
    static AppMenus& shared();

    // A menu bar for `window` over the shared actions (owned by the window).
    QMenuBar* createMenuBar(QWidget* window);
    // Builds the menu bar and sets it on a QMainWindow, or lays it out at the top of another window.
    void install(QWidget* window);

    // What the shell runs for its entries (New, Open…, Save, Quit, Preferences…, Welcome, About…).
    void setSpecialHandler(MenuSpecial special, std::function<void()> handler);
    // The submenu the shell fills with recent documents (one per menu bar; the handler gets each).
    void setOpenRecentFiller(std::function<void(QMenu*)> filler) { m_recentFiller = std::move(filler); }

    // The action of table row `index`, or nullptr for separators and submenus.
    QAction* action(std::size_t index) const;
    // The first action showing the command table's `row`.
    QAction* action(const CommandRow& row) const;
    QAction* actionPosting(const QString& name, const QVariantMap& userInfo = {}) const;
    QAction* specialAction(MenuSpecial special) const;
    const std::vector<QAction*>& allActions() const { return m_all; }

    // Re-reads the hub's state into the actions (called on every state change).
    void refresh();

private:
    AppMenus();
    void trigger(std::size_t index);
    void runShellAction(MenuSpecial special);
    // Follows the shared preferences (tests install their own).
    void followPreferences();
    // Checkable entries show their preference (`changedKey`: only the entries of that key).
    void followChecks(const QString* changedKey);

    std::vector<QAction*> m_byRow; // one per table row (nullptr for structure rows)
    std::vector<QAction*> m_all;
    std::map<MenuSpecial, std::function<void()>> m_handlers;
    std::function<void(QMenu*)> m_recentFiller;
    QPointer<QObject> m_prefs;
    QMetaObject::Connection m_prefsConnection;
};

// Offers a standard edit action to the focused text widget; true when one took it.
bool forwardToTextWidget(MenuSpecial action);

} // namespace knt
