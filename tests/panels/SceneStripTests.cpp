// The scene strip on a real editor state: chips, rename, chip menu, add menu, transitions and the
// music chip. Scene edits are undo steps like every other edit; switching scenes and the music bed
// are not.

#include "Fixtures.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "panels/SceneStrip.h"
#include "widgets/NumberField.h"

#include <QAccessible>
#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::paneltest;

namespace {

struct StripHarness {
    MemoryPreferenceStore prefs;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<SceneStrip> strip;
    QStringList posted;

    explicit StripHarness(int scenes, std::int64_t active = 0)
    {
        TweenDocument doc;
        doc.scenes.clear();
        for (int i = 0; i < scenes; ++i) {
            TweenScene s;
            s.layers.push_back(named("L" + std::to_string(i)));
            doc.scenes.push_back(s);
        }
        doc.activeSceneIndex = active;
        state = std::make_unique<EditorState>(doc, prefs);
        state->setPostHandler([this](const QString& name, const QVariantMap&) { posted << name; });
        strip = std::make_unique<SceneStrip>(*state);
        strip->resize(QSize(900, strip->preferredHeight()).grownBy(SceneStrip::shadowMargins()));
        strip->show();
        QApplication::processEvents();
    }
    const TweenDocument& doc() const { return state->document(); }
    QPoint chip(int i) const { return strip->chipRow()->chipRect(i).center(); }
    QScrollBar* scrollBar() const
    {
        return qobject_cast<QScrollArea*>(strip->chipRow()->parentWidget()->parentWidget())->horizontalScrollBar();
    }
    // The chip of scene i lies wholly in the visible part of the row.
    bool chipInView(int i) const
    {
        const SceneChipRow* row = strip->chipRow();
        return row->parentWidget()->rect().contains(row->chipRect(i).translated(row->pos()));
    }
};

} // namespace

TEST(SceneStripWidget, ClickingAChipSwitchesAndResets)
{
    StripHarness h(3);
    h.state->setSelectedLayerIDs(OrderedSet<Uuid>{h.doc().scenes[0].layers[0].id});
    h.state->setPlayhead(1.5);
    h.state->setPlaying(true);
    const auto changes = h.state->changeCount();
    QTest::mouseClick(h.strip->chipRow(), Qt::LeftButton, {}, h.chip(1));
    EXPECT_EQ(h.doc().activeSceneIndex, 1);
    EXPECT_EQ(h.state->playhead(), 0);
    EXPECT_FALSE(h.state->isPlaying());
    EXPECT_TRUE(h.state->selectedLayerIDs().empty());
    EXPECT_GT(h.state->changeCount(), changes);
    // The active chip: nothing, the playhead keeps its time.
    h.state->setPlayhead(2);
    QTest::mouseClick(h.strip->chipRow(), Qt::LeftButton, {}, h.chip(1));
    EXPECT_EQ(h.state->playhead(), 2);
    EXPECT_EQ(h.state->undoStack().count(), 0);
}

TEST(SceneStripWidget, RenameKeepsWhatIsTyped)
{
    StripHarness h(2);
    QTest::mouseDClick(h.strip->chipRow(), Qt::LeftButton, {}, h.chip(1));
    auto* field = h.strip->nameField();
    ASSERT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("Scene 2"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("Scene 2"));
    QTest::keyClicks(field, QStringLiteral("My Scene"));
    EXPECT_EQ(h.doc().scenes[1].name, "My Scene");
    EXPECT_EQ(field->text(), QStringLiteral("My Scene"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(h.state->renamingSceneID());
    EXPECT_FALSE(field->isVisible());

    h.strip->beginRename(0);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  Intro  "));
    EXPECT_EQ(h.doc().scenes[0].name, "Intro");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(h.doc().scenes[0].name);
    h.strip->endRename();
    // One step per rename, however many letters; a rename that ends where it began records none.
    EXPECT_EQ(h.state->undoStack().count(), 1);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Rename Scene"));
    h.state->undo();
    EXPECT_FALSE(h.doc().scenes[1].name);
}

// The name field writes in its chip's text colour straight on the chip (white on the active chip's
// accent), and a press anywhere else ends the rename, also where the press takes no focus.
TEST(SceneStripWidget, RenameFieldSitsOnItsChipAndEndsOnAPressElsewhere)
{
    StripHarness h(2);
    QWidget elsewhere(h.strip.get()); // takes no focus, as a canvas click may not
    elsewhere.setGeometry(0, 0, 10, 10);
    elsewhere.show();
    for (int active : {0, 1}) {
        h.state->setActiveSceneIndex(active);
        h.strip->beginRename(active);
        h.strip->nameField()->deselect();
        QApplication::processEvents();
        SceneChipRow* row = h.strip->chipRow();
        const QImage picture = row->grab().toImage();
        const QRect field = h.strip->nameField()->geometry();
        // The field's edge, left of its text, shows the chip's fill.
        EXPECT_EQ(picture.pixelColor(field.left(), field.center().y()), row->palette().color(QPalette::Highlight))
            << active;
        EXPECT_EQ(h.strip->nameField()->palette().color(QPalette::Text), QColor(Qt::white)) << active;
        h.state->setActiveSceneIndex(1 - active); // the other chip: its field writes in the text colour
        QApplication::processEvents();
        EXPECT_EQ(h.strip->nameField()->palette().color(QPalette::Text), h.strip->palette().color(QPalette::WindowText))
            << active;
        QTest::mouseClick(&elsewhere, Qt::LeftButton);
        EXPECT_FALSE(h.state->renamingSceneID()) << active;
        EXPECT_FALSE(h.strip->nameField()->isVisible()) << active;
    }
}

// With more chips than fit, every wheel turn scrolls the row, and the active chip is kept in view:
// when the strip opens and whenever another scene becomes active.
TEST(SceneStripWidget, ChipRowScrollsByWheelAndShowsTheActiveChip)
{
    StripHarness h(20, 19);
    QScrollBar* bar = h.scrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_TRUE(h.chipInView(19));
    h.state->setActiveSceneIndex(0);
    QApplication::processEvents();
    EXPECT_TRUE(h.chipInView(0));
    EXPECT_EQ(bar->value(), 0);

    struct Turn {
        const char* what;
        QPoint angle;
        Qt::KeyboardModifiers modifiers;
    };
    const Turn turns[] = {
        {"vertical", {0, -120}, Qt::NoModifier},
        {"Shift+vertical", {0, -120}, Qt::ShiftModifier},
        {"horizontal", {-120, 0}, Qt::NoModifier},
    };
    SceneChipRow* row = h.strip->chipRow();
    for (const Turn& t : turns) {
        bar->setValue(0);
        const QPointF at = h.chip(0);
        QWheelEvent down(at, row->mapToGlobal(at), QPoint(), t.angle, Qt::NoButton, t.modifiers, Qt::NoScrollPhase,
                         false);
        QApplication::sendEvent(row, &down);
        EXPECT_GT(bar->value(), 0) << t.what;
        QWheelEvent up(at, row->mapToGlobal(at), QPoint(), -t.angle, Qt::NoButton, t.modifiers, Qt::NoScrollPhase,
                       false);
        QApplication::sendEvent(row, &up);
        EXPECT_EQ(bar->value(), 0) << t.what;
    }
    // A scroll stays through an edit; a switch brings the new active chip into view.
    bar->setValue(bar->maximum());
    h.state->mutateScene("Rename", [](TweenScene& s) { s.layers[0].name = "X"; });
    EXPECT_EQ(bar->value(), bar->maximum());
    h.state->setActiveSceneIndex(1);
    QApplication::processEvents();
    EXPECT_TRUE(h.chipInView(1));
}

// The bar's tint follows the colour scheme: white in a light one, a near-black grey in a dark one.
TEST(SceneStripWidget, BarTintFollowsTheScheme)
{
    StripHarness h(1);
    QPalette light = h.strip->palette();
    light.setColor(QPalette::Window, QColor(236, 236, 236));
    h.strip->setPalette(light);
    EXPECT_EQ(h.strip->panelTintColor(), QColor::fromRgbF(1, 1, 1, 0.55f));
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    h.strip->setPalette(dark);
    EXPECT_EQ(h.strip->panelTintColor(), QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.55f));
}

TEST(SceneStripWidget, ChipMenuAndAddMenu)
{
    StripHarness h(3, 1);
    std::unique_ptr<QMenu> menu(h.strip->chipMenu(1, nullptr));
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_EQ(menu->actions()[3]->text(), QStringLiteral("Delete"));
    EXPECT_TRUE(menu->actions()[3]->isEnabled());
    // Duplicate posts "KNTSceneCreated" before it returns.
    menu->actions()[1]->trigger();
    EXPECT_EQ(h.posted, QStringList{QStringLiteral("KNTSceneCreated")});
    EXPECT_EQ(h.doc().scenes.size(), 4u);
    EXPECT_EQ(h.doc().scenes[2].name, "Scene 2 Copy");
    EXPECT_EQ(h.doc().activeSceneIndex, 2);
    QApplication::processEvents();

    // New Scene from the add menu: its command comes after the change, on the next turn.
    h.posted.clear();
    h.state->setActiveSceneIndex(1);
    std::unique_ptr<QMenu> add(h.strip->addSceneMenu(nullptr));
    add->actions()[0]->trigger();
    EXPECT_TRUE(h.posted.isEmpty());
    EXPECT_EQ(h.doc().activeSceneIndex, 4);
    QApplication::processEvents();
    EXPECT_EQ(h.posted, QStringList{QStringLiteral("KNTSceneCreated")});
    add->actions()[1]->trigger(); // Duplicate Current Scene
    EXPECT_EQ(h.doc().activeSceneIndex, 5);
    EXPECT_EQ(h.state->undoStack().count(), 3);

    StripHarness one(1);
    std::unique_ptr<QMenu> single(one.strip->chipMenu(0, nullptr));
    EXPECT_FALSE(single->actions()[3]->isEnabled());
}

TEST(SceneStripWidget, DragMarkerReordersAndIsClearedAfterTheDrag)
{
    StripHarness h(4);
    const Uuid a = h.doc().scenes[0].id;
    h.strip->beginChipDrag(a);
    h.strip->chipDragEntered(2);
    EXPECT_EQ(h.doc().scenes[2].id, a);
    EXPECT_TRUE(h.strip->chipDropped(2));
    EXPECT_FALSE(h.strip->draggingSceneID());
    // A drag that ended outside the strip leaves no marker: outside text moves nothing.
    h.strip->beginChipDrag(a);
    h.strip->endChipDrag();
    h.strip->chipDragEntered(0);
    EXPECT_FALSE(h.strip->chipDropped(0));
    EXPECT_EQ(h.doc().scenes[2].id, a);
}

TEST(SceneStripWidget, TransitionPopover)
{
    StripHarness h(2);
    SceneChipRow* row = h.strip->chipRow();
    ASSERT_FALSE(row->transitionRect(0).isNull());
    EXPECT_TRUE(row->transitionRect(1).isNull());
    EXPECT_EQ(row->helpTextAt(row->transitionRect(0).center()), "No transition");
    EXPECT_EQ(row->helpTextAt(row->addChipRect().center()), "Add Scene");
    EXPECT_EQ(row->helpTextAt(row->chipRect(0).center()), "");
    TransitionPopover* pop = h.strip->openTransitionPopover(0);
    ASSERT_TRUE(pop);
    QTest::mouseClick(pop->row(4), Qt::LeftButton); // Push
    ASSERT_TRUE(h.doc().scenes[0].transition);
    EXPECT_EQ(h.doc().scenes[0].transition->kind, SceneTransitionKind::push);
    EXPECT_EQ(row->helpTextAt(row->transitionRect(0).center()), QString::fromUtf8("Push \u00B7 0.50s"));
    QLineEdit* field = pop->durationField();
    ASSERT_TRUE(field->isVisibleTo(pop));
    pop->activateWindow();
    QApplication::setActiveWindow(pop);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QLocale().toString(1.234, 'f', 3));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(h.doc().scenes[0].transition->duration, 1.2);
    field->setFocus(); // Return let go of the field; arrow steps reach a focused field only
    QTest::keyClick(field, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(h.doc().scenes[0].transition->duration, 1.3);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("abc"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(h.doc().scenes[0].transition->duration, 1.3);
    QTest::mouseClick(pop->row(0), Qt::LeftButton); // None
    EXPECT_FALSE(h.doc().scenes[0].transition);
    EXPECT_GT(h.state->undoStack().count(), 0);
    pop->close();
}

// The painted chips and buttons of the strip are named for assistive technology: chips by their
// scenes, the transition buttons and the add chip with their hover help.
TEST(SceneStripWidget, PaintedChipsAndButtonsHaveAccessibleNames)
{
    StripHarness h(2);
    SceneChipRow* row = h.strip->chipRow();
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(row);
    ASSERT_TRUE(iface);
    QStringList names;
    std::vector<QAccessible::Role> roles;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* c = iface->child(i); c && !c->object()) {
            names << c->text(QAccessible::Name);
            roles.push_back(c->role());
        }
    const QString first = QString::fromStdString(h.doc().scenes[0].displayName(0));
    const QString second = QString::fromStdString(h.doc().scenes[1].displayName(1));
    EXPECT_EQ(names, (QStringList{first, "No transition", second, "Add Scene"}));
    EXPECT_EQ(roles,
              (std::vector<QAccessible::Role>{QAccessible::PageTab, QAccessible::Button, QAccessible::PageTab,
                                              QAccessible::Button}));
    // A child answers where it is painted.
    const QPoint add = row->mapToGlobal(row->addChipRect().center());
    QAccessibleInterface* hit = iface->childAt(add.x(), add.y());
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->text(QAccessible::Name), "Add Scene");
}

TEST(SceneStripWidget, MusicChip)
{
    StripHarness h(1);
    std::optional<QString> answer = QStringLiteral("/tmp/music/Bed.mp3");
    h.strip->setAudioFileChooser([&] { return answer; });
    EXPECT_EQ(h.strip->musicButton()->text(), QStringLiteral("+ Music"));
    h.strip->pickAudioFile();
    ASSERT_TRUE(h.doc().audio);
    EXPECT_EQ(h.doc().audio->urlString, "/tmp/music/Bed.mp3");
    EXPECT_EQ(h.doc().audio->displayName, "Bed.mp3");
    EXPECT_EQ(h.doc().audio->volume, 1.0);
    EXPECT_EQ(h.strip->musicButton()->text(), QStringLiteral("Bed.mp3"));
    ASSERT_TRUE(h.strip->musicButton()->menu());

    h.state->liveWrite([](TweenDocument& d) { d.audio->volume = 0.4; });
    answer = QStringLiteral("/tmp/music/Other.wav");
    h.strip->pickAudioFile();
    EXPECT_EQ(h.doc().audio->volume, 1.0);
    answer = std::nullopt; // cancelled: keeps the old
    h.strip->pickAudioFile();
    EXPECT_EQ(h.doc().audio->urlString, "/tmp/music/Other.wav");
    h.strip->removeMusic();
    EXPECT_FALSE(h.doc().audio);
    EXPECT_EQ(h.state->undoStack().count(), 0);
}

TEST(SceneStripWidget, UndoAfterASwitchRestoresTheEditedScene)
{
    StripHarness h(2);
    h.state->mutate(std::string("Rename"),
                    [](TweenDocument& d) { d.modifyScene([](TweenScene& s) { s.layers[0].name = "X"; }); });
    QTest::mouseClick(h.strip->chipRow(), Qt::LeftButton, {}, h.chip(1));
    ASSERT_EQ(h.doc().activeSceneIndex, 1);
    h.state->undo();
    EXPECT_EQ(h.doc().scenes[0].layers[0].name, "L0");
    EXPECT_EQ(h.doc().scenes[1].layers[0].name, "L1");
}

// The strip's edits are steps of their own, so an undo never takes back a transition, name or order
// it did not make: insert a clip, add a scene, set a transition, drag the new scene in front,
// duplicate the first scene; each undo then takes back exactly one of these, and redo brings each
// back.
TEST(SceneStripWidget, UndoTakesBackOnlyWhatItsStepChanged)
{
    StripHarness h(1);
    h.state->liveWrite([](TweenDocument& d) { d.scenes[0].name = "Showcase"; });
    const Uuid showcase = h.doc().scenes[0].id;
    auto scenes = [&] {
        std::vector<Json> out;
        for (const TweenScene& s : h.doc().scenes)
            out.push_back(s.toJson());
        return out;
    };
    std::vector<std::vector<Json>> states{scenes()};
    std::vector<QString> names;
    auto step = [&](const QString& name, const std::function<void()>& action) {
        action();
        QApplication::processEvents();
        states.push_back(scenes());
        names.push_back(name);
        EXPECT_EQ(h.state->undoStack().undoText(), name);
    };
    step(QStringLiteral("Add Video"),
         [&] { h.state->mutateScene("Add Video", [](TweenScene& s) { s.layers.push_back(named("Clip")); }); });
    step(QStringLiteral("New Scene"), [&] { h.strip->addNewScene(); });
    step(QStringLiteral("Transition"), [&] { h.strip->setTransitionKind(0, SceneTransitionKind::slideL); });
    step(QStringLiteral("Transition Duration"), [&] { h.strip->setTransitionDuration(0, 1.2); });
    step(QStringLiteral("Move Scene"), [&] {
        h.strip->beginChipDrag(h.doc().scenes[1].id);
        h.strip->chipDragEntered(0);
        EXPECT_TRUE(h.strip->chipDropped(0));
    });
    ASSERT_EQ(h.doc().scenes[1].id, showcase);
    step(QStringLiteral("Duplicate Scene"), [&] { h.strip->duplicateScene(1); });
    ASSERT_EQ(h.doc().scenes.size(), 3u);
    EXPECT_EQ(h.doc().activeSceneIndex, 2);

    for (std::size_t i = names.size(); i-- > 0;) {
        EXPECT_EQ(h.state->undoStack().undoText(), names[i]);
        ASSERT_TRUE(h.state->undo());
        EXPECT_EQ(scenes(), states[i]) << "undoing " << names[i].toStdString();
        QApplication::processEvents();
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(h.state->redo());
        EXPECT_EQ(scenes(), states[i + 1]) << "redoing " << names[i].toStdString();
    }
    // After the duplicate's undo alone, Showcase keeps its clip and its transition.
    ASSERT_TRUE(h.state->undo());
    const TweenScene* original = h.doc().findScene(showcase);
    ASSERT_TRUE(original);
    ASSERT_EQ(original->layers.size(), 2u);
    ASSERT_TRUE(original->transition);
    EXPECT_EQ(original->transition->kind, SceneTransitionKind::slideL);
    EXPECT_DOUBLE_EQ(original->transition->duration, 1.2);
}
