/*
 * Builds one QAction for each actionable row of the menu bar table, once, in a process-wide
 * singleton. It puts those same actions into every menu bar it creates, so a title, check or
 * enabled state changes in place for all windows at once. Triggering an action routes by the row's
 * special kind: plain rows post their command through the command hub or write their checked
 * preference, and edit rows try a focused text widget first. Undo and redo go to the hub's undo
 * group, and shell rows run a registered handler or the AppActions default. The menu state hub,
 * its undo group and the shared preferences drive refresh and followChecks.
 */
#include "window/AppMenus.h"

#include "core/AppActions.h"
#include "core/CommandHub.h"
#include "core/Preferences.h"
#include "widgets/SymbolIcons.h"
#include "window/MenuStateHub.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTextEdit>
#include <QUndoGroup>
#include <QUrl>
#include <QVBoxLayout>

namespace knt {

namespace {

// Bridges the tables' QString symbols to the string_view lookup of SymbolIcons.
QIcon iconFor(const QString& symbol)
{
    return symbolIcon(symbol.toStdString());
}

// Titles are the program's own texts: an "&" in them ("Mix & Match…") is shown, never taken as
// the mnemonic marker.
QString menuText(QString title)
{
    // Worked: "Mix & Match…" becomes "Mix && Match…". The title is taken by value so replace edits
    // the copy, not the caller's string.
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Finds the QLineEdit that does the typing: the widget itself, the editor of an editable combo
// box, or the line edit a spin box keeps as a child. A non-editable combo box yields nullptr, so
// the edit command then reaches the document.
QLineEdit* lineEditOf(QWidget* w)
{
    if (auto* le = qobject_cast<QLineEdit*>(w))
        return le;
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable())
        return combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        return spin->findChild<QLineEdit*>();
    return nullptr;
}

void openHelp()
{
    // The documentation shipped with the program, else the README of a source tree.
    const QString appDir = QCoreApplication::applicationDirPath();
    // Tried in order, and the first existing path wins. The share directory next to the
    // executable's directory comes before the two system prefixes. When none exists, the function
    // returns without opening anything or telling the user.
    const QStringList candidates{appDir + QStringLiteral("/../share/doc/kinetrope/README.md"),
                                 QStringLiteral("/usr/share/doc/kinetrope/README.md"),
                                 QStringLiteral("/usr/local/share/doc/kinetrope/README.md")};
    for (const QString& path : candidates) {
        if (QFileInfo::exists(path)) {
            // canonicalFilePath resolves the "/.." of the first candidate and any symlinks before
            // the path becomes a file URL.
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
            return;
        }
    }
}

} // namespace

bool forwardToTextWidget(MenuSpecial action)
{
    // Only the widget with keyboard focus is asked. With no focus widget the caller posts the
    // command to the document instead.
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    // Line edits, including those inside combo boxes and spin boxes, take cut, copy, paste and
    // select all. Any other special, such as undo, returns false.
    if (QLineEdit* le = lineEditOf(focus)) {
        switch (action) {
        case MenuSpecial::cut:
            le->cut();
            return true;
        case MenuSpecial::copy:
            le->copy();
            return true;
        case MenuSpecial::paste:
            le->paste();
            return true;
        case MenuSpecial::selectAll:
            le->selectAll();
            return true;
        default:
            return false;
        }
    }
    // One generic lambda serves both QTextEdit and QPlainTextEdit. They share these method names
    // but no common base that offers them.
    auto apply = [action](auto* edit) {
        switch (action) {
        case MenuSpecial::cut:
            edit->cut();
            return true;
        case MenuSpecial::copy:
            edit->copy();
            return true;
        case MenuSpecial::paste:
            edit->paste();
            return true;
        case MenuSpecial::selectAll:
            edit->selectAll();
            return true;
        default:
            return false;
        }
    };
    // Read-only text views are passed over, so Copy with focus on one goes to the document rather
    // than the view.
    if (auto* te = qobject_cast<QTextEdit*>(focus); te && !te->isReadOnly())
        return apply(te);
    if (auto* pe = qobject_cast<QPlainTextEdit*>(focus); pe && !pe->isReadOnly())
        return apply(pe);
    return false;
}

AppMenus& AppMenus::shared()
{
    static AppMenus* menus = new AppMenus; // lives as long as the process
    return *menus;
}

AppMenus::AppMenus()
{
    const auto& table = menuBarTable();
    // One slot per table row keeps row index i and m_byRow[i] aligned for trigger, refresh and the
    // lookups. Structure rows and Open Recent keep nullptr.
    m_byRow.assign(table.size(), nullptr);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MenuEntry& e = table[i];
        // Open Recent gets no shared action; createMenuBar gives each menu bar its own submenu
        // instead.
        if (e.type != MenuEntry::Type::action || e.special == MenuSpecial::openRecent)
            continue;
        auto* a = new QAction(menuText(e.title), this);
        a->setIcon(iconFor(e.symbol));
        a->setShortcuts(e.shortcuts);
        a->setShortcutContext(Qt::WindowShortcut);
        // Without a tool tip of its own, the title doubles as the tool tip. A status tip is set
        // only from an explicit tool tip.
        a->setToolTip(e.toolTip.isEmpty() ? e.title : e.toolTip);
        if (!e.toolTip.isEmpty())
            a->setStatusTip(e.toolTip);
        // Rows bound to a boolean preference become checkable and start from its stored value.
        if (e.row && e.row->checkedPreference) {
            a->setCheckable(true);
            a->setChecked(Preferences::shared().boolValue(QString::fromLatin1(e.row->checkedPreference)));
        }
        // Check for Updates is disabled here, and its tool tip replaces the one set above.
        if (e.special == MenuSpecial::checkForUpdates) {
            a->setEnabled(false);
            a->setToolTip(QStringLiteral("Updates come from your package manager."));
        }
        // Each action captures its row index, so trigger reads the row from the table again.
        connect(a, &QAction::triggered, this, [this, i] { trigger(i); });
        m_byRow[i] = a;
        m_all.push_back(a);
    }
    // Connects to the preferences before the first refresh. Later calls from refresh and trigger
    // return early while the same Preferences object is followed.
    followPreferences();
    auto& hub = MenuStateHub::shared();
    connect(&hub, &MenuStateHub::stateChanged, this, &AppMenus::refresh);
    connect(&hub.undoGroup(), &QUndoGroup::canUndoChanged, this, &AppMenus::refresh);
    connect(&hub.undoGroup(), &QUndoGroup::canRedoChanged, this, &AppMenus::refresh);
    connect(&hub.undoGroup(), &QUndoGroup::undoTextChanged, this, &AppMenus::refresh);
    connect(&hub.undoGroup(), &QUndoGroup::redoTextChanged, this, &AppMenus::refresh);
    refresh();
}

void AppMenus::followPreferences()
{
    Preferences* prefs = &Preferences::shared();
    // Reconnects only when Preferences::shared() returns another object than the one followed. A
    // destroyed object nulls the QPointer, which also forces reconnection.
    if (m_prefs && prefs == m_prefs.data())
        return;
    disconnect(m_prefsConnection);
    m_prefs = prefs;
    // The old connection is dropped first, so a replaced preferences object no longer drives the
    // checks. followChecks(nullptr) then syncs every check to the new object.
    m_prefsConnection = connect(prefs, &Preferences::changed, this, [this](const QString& key) { followChecks(&key); });
    followChecks(nullptr);
}

void AppMenus::followChecks(const QString* changedKey)
{
    const auto& table = menuBarTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CommandRow* row = table[i].row;
        if (!m_byRow[i] || !row || !row->checkedPreference)
            continue;
        const QString key = QString::fromLatin1(row->checkedPreference);
        // A null key updates every checkable action. A given key updates only the actions bound to
        // that preference.
        if (!changedKey || *changedKey == key)
            m_byRow[i]->setChecked(Preferences::shared().boolValue(key));
    }
}

void AppMenus::refresh()
{
    followPreferences();
    const auto& table = menuBarTable();
    auto& hub = MenuStateHub::shared();
    const MenuState& state = hub.state();
    for (std::size_t i = 0; i < table.size(); ++i) {
        QAction* a = m_byRow[i];
        if (!a)
            continue;
        const MenuEntry& e = table[i];
        // Only rows whose view follows the hub state are re-read; viewOf applies their look and
        // enable rules.
        if (e.followsState()) {
            const MenuItemView v = viewOf(*e.row, state);
            const QString title = menuText(QString::fromStdString(v.title));
            // Text and icon change together, and only when the title differs. A look rule that
            // swaps the title, like Hide and Show, thus swaps its symbol without reloading icons
            // on every refresh.
            if (a->text() != title) {
                a->setText(title);
                a->setIcon(iconFor(QString::fromStdString(v.symbol)));
            }
            if (a->isEnabled() != v.enabled)
                a->setEnabled(v.enabled);
        }
    }
    QUndoGroup& group = hub.undoGroup();
    // While the hub holds undo back, both entries stay disabled whatever the group could do.
    // trigger checks the same flag, so a shortcut cannot slip through.
    const bool held = hub.undoHeldBack();
    if (QAction* u = specialAction(MenuSpecial::undo)) {
        u->setEnabled(group.canUndo() && !held);
        // Worked: with undo text "Move Layer" the entry reads "Undo Move Layer". The undo text
        // passes through menuText, so an ampersand in it stays visible.
        u->setText(group.canUndo() ? QStringLiteral("Undo ") + menuText(group.undoText()) : QStringLiteral("Undo"));
    }
    if (QAction* r = specialAction(MenuSpecial::redo)) {
        r->setEnabled(group.canRedo() && !held);
        r->setText(group.canRedo() ? QStringLiteral("Redo ") + menuText(group.redoText()) : QStringLiteral("Redo"));
    }
}

void AppMenus::trigger(std::size_t index)
{
    const MenuEntry& e = menuBarTable()[index];
    auto& hub = MenuStateHub::shared();
    // Follows the current shared preferences first, so a checked row writes into the object that
    // is current now.
    followPreferences();
    switch (e.special) {
    case MenuSpecial::none:
        // Qt flips a checkable action before emitting triggered, so its new checked state is the
        // value written. The preference's changed signal then syncs that key through followChecks.
        if (e.row && e.row->checkedPreference)
            Preferences::shared().setValue(QString::fromLatin1(e.row->checkedPreference), m_byRow[index]->isChecked());
        else
            CommandHub::shared()->post(e.postName, e.userInfo);
        return;
    case MenuSpecial::cut:
    case MenuSpecial::copy:
    case MenuSpecial::paste:
    case MenuSpecial::selectAll:
        // A focused text widget takes the edit first. Only when none takes it is the command
        // posted to the document, without userInfo.
        if (!forwardToTextWidget(e.special))
            CommandHub::shared()->post(e.postName);
        return;
    case MenuSpecial::undo:
        if (!hub.undoHeldBack())
            hub.undoGroup().undo();
        return;
    case MenuSpecial::redo:
        if (!hub.undoHeldBack())
            hub.undoGroup().redo();
        return;
    case MenuSpecial::exportMP4:
        // Export and the two quick renders call closures carried by the hub state; when the
        // closure is empty, the entry does nothing.
        if (hub.state().exportAction)
            hub.state().exportAction();
        return;
    case MenuSpecial::quickRender:
        if (hub.state().quickRenderAction)
            hub.state().quickRenderAction();
        return;
    case MenuSpecial::quickRenderFromPlayhead:
        if (hub.state().quickRenderFromPlayheadAction)
            hub.state().quickRenderFromPlayheadAction();
        return;
    case MenuSpecial::help:
        // Help prefers a registered, non-empty handler; without one, openHelp looks for the local
        // README.
        if (auto it = m_handlers.find(e.special); it != m_handlers.end() && it->second)
            it->second();
        else
            openHelp();
        return;
    default:
        if (auto it = m_handlers.find(e.special); it != m_handlers.end() && it->second)
            it->second();
        else
            runShellAction(e.special);
        return;
    }
}

void AppMenus::runShellAction(MenuSpecial special)
{
    // Without an AppActions instance, no shell action runs.
    AppActions* app = AppActions::shared();
    if (!app)
        return;
    switch (special) {
    case MenuSpecial::newDocument:
        app->newDocument();
        break;
    case MenuSpecial::open:
        app->openDocument();
        break;
    case MenuSpecial::close:
        app->closeWindow();
        break;
    case MenuSpecial::save:
        // Save, Save As and Revert act only while an active document exists; the other shell
        // actions run regardless.
        if (app->hasActiveDocument())
            app->saveDocument();
        break;
    case MenuSpecial::saveAs:
        if (app->hasActiveDocument())
            app->saveDocumentAs();
        break;
    case MenuSpecial::revert:
        if (app->hasActiveDocument())
            app->revertDocument();
        break;
    case MenuSpecial::quit:
        app->quit();
        break;
    case MenuSpecial::preferences:
        app->showPreferences();
        break;
    case MenuSpecial::showWelcome:
        app->showWelcome();
        break;
    case MenuSpecial::about:
        // About is built in here, parented to the active window, with the application version
        // filled into its text.
        QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About Kinetrope"),
                           QStringLiteral("Kinetrope %1\nMotion graphics for product interfaces.")
                               .arg(QCoreApplication::applicationVersion()));
        break;
    default:
        break;
    }
}

void AppMenus::setSpecialHandler(MenuSpecial special, std::function<void()> handler)
{
    // Replaces any earlier handler for the special. An empty function counts as none, because
    // trigger tests it before calling.
    m_handlers[special] = std::move(handler);
}

QMenuBar* AppMenus::createMenuBar(QWidget* window)
{
    auto* bar = new QMenuBar(window);
    const auto& table = menuBarTable();
    // Top-level menus are created from menuTitles in that order. Rows then find their menu by
    // title.
    std::map<QString, QMenu*> menus;
    for (const QString& title : menuTitles())
        menus[title] = bar->addMenu(menuText(title));
    std::vector<QMenu*> stack;
    QString currentMenu;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MenuEntry& e = table[i];
        // A new menu title resets the submenu stack to that top-level menu, so a submenu left open
        // at the end of one menu cannot spill into the next.
        if (e.menu != currentMenu) {
            currentMenu = e.menu;
            stack.assign(1, menus[e.menu]);
        }
        QMenu* into = stack.back();
        switch (e.type) {
        case MenuEntry::Type::separator:
            into->addSeparator();
            break;
        case MenuEntry::Type::submenu: {
            QMenu* sub = into->addMenu(iconFor(e.symbol), menuText(e.title));
            stack.push_back(sub);
            break;
        }
        case MenuEntry::Type::endSubmenu:
            // The top-level menu is never popped, so an extra endSubmenu leaves later entries in
            // the menu itself.
            if (stack.size() > 1)
                stack.pop_back();
            break;
        case MenuEntry::Type::action:
            // Each menu bar gets its own Open Recent submenu, cleared and rebuilt every time it is
            // about to show.
            if (e.special == MenuSpecial::openRecent) {
                QMenu* recent = into->addMenu(menuText(e.title));
                connect(recent, &QMenu::aboutToShow, this, [this, recent] {
                    recent->clear();
                    // A filler set by the shell fills the whole list. Otherwise the recent
                    // documents from AppActions fill it, each opening by path, with Clear Menu
                    // after them when any were added.
                    if (m_recentFiller) {
                        m_recentFiller(recent);
                    } else if (AppActions* app = AppActions::shared()) {
                        for (const QString& path : app->recentDocuments())
                            connect(recent->addAction(menuText(QFileInfo(path).fileName())), &QAction::triggered, this,
                                    [path] {
                                        if (AppActions* a = AppActions::shared())
                                            a->openRecentDocument(path);
                                    });
                        if (!recent->isEmpty()) {
                            recent->addSeparator();
                            connect(recent->addAction(QStringLiteral("Clear Menu")), &QAction::triggered, this, [] {
                                if (AppActions* a = AppActions::shared())
                                    a->clearRecentDocuments();
                            });
                        }
                    }
                    // An empty list still shows a disabled placeholder, so the submenu never opens
                    // blank.
                    if (recent->isEmpty())
                        recent->addAction(QStringLiteral("No Recent Documents"))->setEnabled(false);
                });
            } else if (m_byRow[i]) {
                // The same QAction goes into every menu bar, so one setText or setEnabled reaches
                // all of them.
                into->addAction(m_byRow[i]);
            }
            break;
        }
    }
    return bar;
}

void AppMenus::install(QWidget* window)
{
    QMenuBar* bar = createMenuBar(window);
    // A main window takes the bar through setMenuBar. Another window gets it at the top of its
    // layout. A window with no layout only becomes the bar's parent.
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        main->setMenuBar(bar);
        return;
    }
    if (QLayout* layout = window->layout())
        layout->setMenuBar(bar);
}

QAction* AppMenus::action(std::size_t index) const
{
    return index < m_byRow.size() ? m_byRow[index] : nullptr;
}

QAction* AppMenus::action(const CommandRow& row) const
{
    // Rows match by address, so only rows of the command table itself match. Entries that share a
    // row, as insertLayerEntries makes, return the first one that has an action.
    const auto& table = menuBarTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].row == &row && m_byRow[i])
            return m_byRow[i];
    return nullptr;
}

QAction* AppMenus::actionPosting(const QString& name, const QVariantMap& userInfo) const
{
    const auto& table = menuBarTable();
    // Name and userInfo must both match, so entries that post one name are told apart by their
    // userInfo.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].postName == name && table[i].userInfo == userInfo && m_byRow[i])
            return m_byRow[i];
    return nullptr;
}

QAction* AppMenus::specialAction(MenuSpecial special) const
{
    const auto& table = menuBarTable();
    // Returns the first row of that special that has an action; toggleAssistant uses it to trigger
    // Preferences….
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].special == special && m_byRow[i])
            return m_byRow[i];
    return nullptr;
}

} // namespace knt
