/*
 * Drives real EditorWindow instances to check how key presses and menu actions reach CommandHub,
 * and how the shared menus follow the active window. SetUp installs fresh in-memory preferences as
 * the shared instance, resets the primary editor registry, and records every posted command name.
 * TearDown undoes these steps so no state leaks between tests. open() builds a state and window
 * pair that the fixture owns; activate() makes a window active and has MenuStateHub recompute at
 * once.
 */
#include "core/CommandHub.h"
#include "core/CommandNames.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "window/AppMenus.h"
#include "window/CommandRouting.h"
#include "window/EditorWindow.h"
#include "window/MenuBarTable.h"
#include "window/MenuStateHub.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

namespace knt {
namespace {

TweenDocument threeLayers()
{
    TweenDocument doc;
    doc.scenes.front().layers = {Layer{}, Layer{}, Layer{}};
    return doc;
}

class MenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // setShared returns the instance it replaces, which is kept so TearDown can restore it.
        prefs = std::make_unique<Preferences>(std::make_unique<MemoryPreferenceStore>());
        previous = Preferences::setShared(prefs.get());
        PrimaryEditorRegistry::shared().resetForTesting();
        // Every command posted through the hub during the test is appended to posted, and the
        // tests count names there.
        connection = QObject::connect(CommandHub::shared(), &CommandHub::posted,
                                      [this](const QString& name, const QVariantMap&) { posted << name; });
    }
    void TearDown() override
    {
        // Disconnecting first keeps any post made while windows close from reaching a fixture that
        // is being torn down.
        QObject::disconnect(connection);
        // Windows are destroyed before the states they refer to.
        windows.clear();
        states.clear();
        // Clears the override, so the next test does not start with a window pinned as active.
        MenuStateHub::shared().setActiveWindowOverride(nullptr, false);
        Preferences::setShared(previous);
    }
    EditorWindow* open()
    {
        // unique_ptr elements keep each EditorState at a fixed address while the vector grows, so
        // the window built on it stays valid.
        states.push_back(std::make_unique<EditorState>(threeLayers(), prefs->store()));
        windows.push_back(std::make_unique<EditorWindow>(*states.back()));
        EditorWindow* w = windows.back().get();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        return w;
    }
    void activate(QWidget* w)
    {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        // The override pins MenuStateHub to this window, and recomputeNow applies its state before
        // the test reads any action.
        MenuStateHub::shared().setActiveWindowOverride(w);
        MenuStateHub::shared().recomputeNow();
    }
    // A field in the inspector's place.
    template <class Field>
    Field* field(EditorWindow* w)
    {
        // Parented to the central widget so the window owns it; focus moves to it so key events
        // reach the field first.
        auto* f = new Field(w->centralWidget());
        f->show();
        f->setFocus();
        return f;
    }
    std::unique_ptr<Preferences> prefs;
    Preferences* previous = nullptr;
    std::vector<std::unique_ptr<EditorState>> states;
    std::vector<std::unique_ptr<EditorWindow>> windows;
    QStringList posted;
    QMetaObject::Connection connection;
};

TEST_F(MenuWindowTest, TextWidgetsKeepTheirKeys)
{
    EditorWindow* w = open();
    activate(w);
    auto* edit = field<QLineEdit>(w);
    edit->setText(QStringLiteral("hello"));
    edit->selectAll();
    // Ctrl+X in the focused field cuts its text and posts no KNTCut.
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_FALSE(posted.contains(QStringLiteral("KNTCut")));

    // Plain I, Space and Backspace are typed into the field and do not trigger Span In, Play or
    // Delete.
    QTest::keyClick(edit, Qt::Key_I);
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_EQ(edit->text(), QStringLiteral("i "));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("i"));
    for (const char* name : {"KNTSpanIn", "KNTTogglePlay", "KNTDelete"})
        EXPECT_FALSE(posted.contains(QString::fromLatin1(name))) << name;

    // With the canvas focused the same keys post their commands, once each.
    w->canvas()->setFocus();
    QTest::keyClick(w->canvas(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(posted.count(QStringLiteral("KNTCut")), 1);
    QTest::keyClick(w->canvas(), Qt::Key_I);
    EXPECT_EQ(posted.count(QStringLiteral("KNTSpanIn")), 1);

    // Chosen from the menu, Cut goes to a focused field first.
    edit->setFocus();
    edit->setText(QStringLiteral("abc"));
    edit->selectAll();
    // Triggered from the menu while the field has focus, Cut empties the field; the post count
    // stays at the single post from the canvas.
    AppMenus::shared().actionPosting(QStringLiteral("KNTCut"))->trigger();
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(posted.count(QStringLiteral("KNTCut")), 1);
}

TEST_F(MenuWindowTest, EscapeInANumericFieldCancelsTheGateNotTheScene)
{
    EditorWindow* w = open();
    activate(w);
    // The playhead is set to 2 so that a Rewind would show up as a change.
    w->state().setPlayhead(2);
    auto* spin = field<QDoubleSpinBox>(w);
    bool escaped = false;
    // Records an Escape press reaching the spin box and returns false, so the spin box still
    // handles the key itself.
    struct EscapeWatch : QObject {
        bool* seen;
        explicit EscapeWatch(bool* s) : seen(s) { }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                *seen = true;
            return false;
        }
    };
    spin->installEventFilter(new EscapeWatch(&escaped));
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_TRUE(escaped); // the field received its Escape
    // Escape stays with the field: no Rewind is posted and the playhead is still 2.
    EXPECT_FALSE(posted.contains(QStringLiteral("KNTRewind")));
    EXPECT_EQ(w->state().playhead(), 2);
}

TEST_F(MenuWindowTest, MenusFollowTheActiveWindowAndKeepTheirActions)
{
    EditorWindow* a = open();
    EditorWindow* b = open();
    const auto& layers = a->state().activeScene().layers;
    // All three layers are selected in window a only.
    a->state().setSelectedLayerIDs({layers[0].id, layers[1].id, layers[2].id});
    QAction* mix = AppMenus::shared().actionPosting(QString::fromLatin1(cmd::mixAndMatch));
    ASSERT_NE(mix, nullptr);
    activate(a);
    // Mix & Match follows the active window: enabled for a with its selection, disabled for b with
    // none, and disabled with no window. Align Left stays enabled with no window.
    EXPECT_TRUE(mix->isEnabled());
    activate(b);
    EXPECT_FALSE(mix->isEnabled());
    MenuStateHub::shared().setActiveWindowOverride(nullptr);
    EXPECT_FALSE(mix->isEnabled());
    EXPECT_TRUE(AppMenus::shared().actionPosting(QString::fromLatin1(cmd::alignLeft))->isEnabled());

    activate(a);
    // Actions and menus are recorded before 100 selection changes; afterwards the same QAction
    // pointers and the same menu count must remain, so updates happen in place.
    const std::vector<QAction*> before = AppMenus::shared().allActions();
    const int menusBefore = int(a->menuBar()->findChildren<QMenu*>().size());
    for (int i = 0; i < 100; ++i)
        a->state().setSelectedLayerIDs({layers[std::size_t(i % 3)].id});
    // Lets queued recomputes run before the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(AppMenus::shared().allActions(), before);
    EXPECT_EQ(int(a->menuBar()->findChildren<QMenu*>().size()), menusBefore);
    // One layer is selected at the end, so Align Left shows its "to Canvas" title.
    EXPECT_EQ(AppMenus::shared().actionPosting(QString::fromLatin1(cmd::alignLeft))->text(),
              QStringLiteral("Align Left to Canvas"));
}

// What a menu shows for an action text: "&&" is one "&", a lone "&" marks the mnemonic and is hidden.
QString shownText(QString text)
{
    // Example: "Mix && Match" becomes "Mix \x01 Match", no lone & is left, and the result is "Mix
    // & Match"; "&Edit" loses its mnemonic marker and becomes "Edit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

TEST_F(MenuWindowTest, TitlesShowTheirAmpersands)
{
    EditorWindow* w = open();
    // Waits until undo recording is on, so the mutate below becomes an undoable step that Undo is
    // titled after.
    QTest::qWait(350); // the open sequence turns undo recording on
    const auto& layers = w->state().activeScene().layers;
    w->state().setSelectedLayerIDs({layers[0].id, layers[1].id});
    activate(w);
    // An empty mutation labelled "Mix & Match" is enough for Undo to take that name.
    w->state().mutate(QStringLiteral("Mix & Match"), [](TweenDocument&) {});
    MenuStateHub::shared().recomputeNow();

    EXPECT_EQ(shownText(AppMenus::shared().actionPosting(QString::fromLatin1(cmd::mixAndMatch))->text()),
              QStringLiteral("Mix & Match\u2026"));
    EXPECT_EQ(shownText(AppMenus::shared().actionPosting(QString::fromLatin1(cmd::pastePropertiesPositioned))->text()),
              QStringLiteral("Paste Properties + Position & Size"));
    EXPECT_EQ(shownText(AppMenus::shared().specialAction(MenuSpecial::undo)->text()),
              QStringLiteral("Undo Mix & Match"));
    // Every entry and menu of the bar: what shows is the title itself.
    const auto& table = menuBarTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        QAction* a = AppMenus::shared().action(i);
        // Skipped: entries with no action, rows with a look, and Undo and Redo, whose text follows
        // the undo stack.
        if (!a || table[i].row->look || table[i].special == MenuSpecial::undo || table[i].special == MenuSpecial::redo)
            continue;
        EXPECT_EQ(shownText(a->text()), table[i].title);
    }
}

TEST_F(MenuWindowTest, HideOffCanvasFollowsItsPreference)
{
    QAction* hide = nullptr;
    // Picks the action bound to the hideOffCanvas preference; if several rows match, the last one
    // wins.
    for (const CommandRow& row : commandTable())
        if (row.checkedPreference == prefkeys::hideOffCanvas)
            hide = AppMenus::shared().action(row);
    ASSERT_NE(hide, nullptr);
    ASSERT_TRUE(hide->isCheckable());
    // Triggering the action sets the preference to match its check mark, and setting the
    // preference to false from outside unchecks it.
    hide->trigger();
    EXPECT_EQ(prefs->boolValue(QString::fromLatin1(prefkeys::hideOffCanvas)), hide->isChecked());
    prefs->setValue(QString::fromLatin1(prefkeys::hideOffCanvas), false);
    EXPECT_FALSE(hide->isChecked());
}

} // namespace
} // namespace knt
