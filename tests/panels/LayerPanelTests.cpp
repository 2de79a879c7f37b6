// The layer panel on a real editor state: clicks, keys, rename, drops, row menu, toolbar, add
// actions and hub commands, asserted on the document, the undo stack and posted commands.

#include "Fixtures.h"
#include "commands/LayerCommands.h"
#include "commands/LayerStyleClipboard.h"
#include "core/CommandHub.h"
#include "editor/EditorState.h"
#include "model/PreferenceStore.h"
#include "panels/LayerPalette.h"
#include "panels/LayerPanel.h"
#include "panels/LayerTree.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::paneltest;

namespace {

struct Harness {
    MemoryPreferenceStore prefs;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<LayerPanel> panel;
    QStringList posted;
    int beeps = 0;

    explicit Harness(std::vector<Layer> layers, double w = 1920, double h = 1080)
    {
        TweenDocument doc;
        doc.scenes[0].layers = std::move(layers);
        doc.scenes[0].width = w;
        doc.scenes[0].height = h;
        state = std::make_unique<EditorState>(doc, prefs);
        state->setPostHandler([this](const QString& name, const QVariantMap&) { posted << name; });
        state->setBeepHandler([this] { ++beeps; });
        panel = std::make_unique<LayerPanel>(*state);
        panel->setCommandTargetTest([] { return true; });
        panel->resize(240, 400);
        panel->show();
        QApplication::processEvents();
    }
    const std::vector<Layer>& layers() const { return state->activeScene().layers; }
    Uuid id(const char* name) const { return idOf(layers(), name); }
    QPoint rowCentre(const char* name) const
    {
        const auto rows = layerlist::rowIDs(
            layers(), OrderedSet<Uuid>(state->expandedLayerGroups().begin(), state->expandedLayerGroups().end()));
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[static_cast<std::size_t>(i)] == id(name))
                return panel->listView()->rowRect(i).center();
        return {};
    }
    void click(const char* name, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseClick(panel->listView(), Qt::LeftButton, mods, rowCentre(name));
    }
    OrderedSet<Uuid> sel(std::initializer_list<const char*> names) const
    {
        OrderedSet<Uuid> out;
        for (const char* n : names)
            out.insert(id(n));
        return out;
    }
};

// Rows front first: D, C, G, B, A.
std::vector<Layer> sample()
{
    return {named("A"), named("B"), group("G", {named("c1"), named("c2")}), named("C"), named("D")};
}

} // namespace

TEST(LayerPanelWidget, ClicksAndKeysDriveTheSelection)
{
    Harness h(sample());
    h.click("D");
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"D"}));
    EXPECT_TRUE(h.panel->listView()->hasFocus());
    h.click("B", Qt::ShiftModifier);
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"D", "C", "G", "B"}));
    h.click("C", Qt::ControlModifier);
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"D", "G", "B"}));

    h.click("G");
    QTest::keyClick(h.panel->listView(), Qt::Key_Right); // opens
    QTest::keyClick(h.panel->listView(), Qt::Key_Right); // steps into the frontmost child
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"c2"}));
    QTest::keyClick(h.panel->listView(), Qt::Key_Down);
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"c1"}));
    QTest::keyClick(h.panel->listView(), Qt::Key_Tab); // the list keeps Tab: next sibling toward the front
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"c2"}));
    EXPECT_TRUE(h.panel->listView()->hasFocus());

    // The scene row clears the selection; no undo step for any of it.
    QTest::mouseClick(h.panel->listView(), Qt::LeftButton, {}, h.panel->listView()->sceneRowRect().center());
    EXPECT_TRUE(h.state->selectedLayerIDs().empty());
    EXPECT_EQ(h.state->undoStack().count(), 0);
}

// The range's fixed end is the layer selected last, however it was selected: a layer added from
// the add menu, the Insert Layer command, a selection from the canvas, the row menu.
TEST(LayerPanelWidget, ShiftClickRangesFromTheLayerSelectedLast)
{
    Harness h(sample());
    h.click("B");
    h.panel->addShapeLayer(LayerKind::rectangle); // frontmost: rows R, D, C, G, B, A
    ASSERT_EQ(h.layers().size(), 6u);
    const Uuid added = h.layers().back().id;
    EXPECT_EQ(h.state->selectedLayerIDs(), OrderedSet<Uuid>{added});
    EXPECT_EQ(h.panel->rangeAnchorID(), added);
    h.click("C", Qt::ShiftModifier);
    EXPECT_EQ(h.state->selectedLayerIDs(), (OrderedSet<Uuid>{added, h.id("D"), h.id("C")}));

    h.click("B");
    insertLayer(*h.state, LayerKind::ellipse, Point{100, 100}); // Edit > Insert Layer
    ASSERT_EQ(h.layers().size(), 7u);
    ASSERT_EQ(h.state->selectedLayerIDs(), OrderedSet<Uuid>{h.layers().back().id});
    h.click("D", Qt::ShiftModifier);
    EXPECT_EQ(h.state->selectedLayerIDs(), (OrderedSet<Uuid>{h.layers().back().id, added, h.id("D")}));

    // As from the canvas; then the row menu's select-if-needed.
    h.state->setSelectedLayerIDs(h.sel({"A"}));
    h.click("G", Qt::ShiftModifier);
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"G", "B", "A"}));
    h.panel->runMenuAction(h.panel->menuModel(h.id("D")), layerlist::MenuAction::copy);
    h.click("C", Qt::ShiftModifier);
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"D", "C"}));
}

TEST(LayerPanelWidget, ChevronAndPinDoNotSelect)
{
    Harness h(sample());
    h.click("D");
    auto* list = h.panel->listView();
    QTest::mouseClick(list, Qt::LeftButton, {}, list->chevronRect(2, 0).center()); // G's chevron
    EXPECT_EQ(h.state->expandedLayerGroups().count(h.id("G")), 1u);
    const QString unpinnedHelp = "Pin to timeline (doesn't change canvas selection)";
    EXPECT_EQ(list->helpTextAt(list->pinRect(4).center()), unpinnedHelp);
    EXPECT_EQ(list->helpTextAt(list->unpinAllRect().center()), "No layers are pinned");
    EXPECT_EQ(list->helpTextAt(list->sceneRowRect().center()), "Show scene-level properties in the inspector");
    EXPECT_EQ(list->helpTextAt(list->rowRect(4).center()), "");             // the row itself has none
    QTest::mouseClick(list, Qt::LeftButton, {}, list->pinRect(4).center()); // rows D C G c2 c1 B A: c1's pin
    EXPECT_EQ(h.state->timelinePinnedLayerIDs(), h.sel({"c1"}));
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"D"}));
    EXPECT_EQ(list->helpTextAt(list->pinRect(4).center()),
              QString::fromUtf8("Pinned to timeline \u00B7 click to unpin"));
    EXPECT_EQ(list->helpTextAt(list->pinRect(3).center()), unpinnedHelp);
    EXPECT_EQ(list->helpTextAt(list->unpinAllRect().center()), "Unpin every layer's timeline rows");
    QTest::mouseClick(list, Qt::LeftButton, {}, list->unpinAllRect().center());
    EXPECT_TRUE(h.state->timelinePinnedLayerIDs().empty());
    EXPECT_EQ(list->helpTextAt(list->unpinAllRect().center()), "No layers are pinned");
}

// Assistive technology finds the painted scene row, unpin-all button and pin dots under their hover
// help, and follows a change of it.
TEST(LayerPanelWidget, PaintedControlsAreNamedWithTheirHelp)
{
    Harness h(sample());
    auto* list = h.panel->listView();
    auto namesOf = [&] {
        QStringList names;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
        for (int i = 0; iface && i < iface->childCount(); ++i)
            if (QAccessibleInterface* c = iface->child(i); c && !c->object()) {
                names << c->text(QAccessible::Name);
                EXPECT_EQ(list->helpTextAt(list->mapFromGlobal(c->rect().center())), c->text(QAccessible::Name));
            }
        return names;
    };
    const QString unpinned = "Pin to timeline (doesn't change canvas selection)";
    const QString pinned = QString::fromUtf8("Pinned to timeline \u00B7 click to unpin");
    QStringList expected{"Show scene-level properties in the inspector", "No layers are pinned"};
    for (int i = 0; i < 5; ++i)
        expected << unpinned; // D C G B A
    EXPECT_EQ(namesOf(), expected);

    QTest::mouseClick(list, Qt::LeftButton, {}, list->pinRect(1).center()); // C's pin
    expected[1] = "Unpin every layer's timeline rows";
    expected[3] = pinned;
    EXPECT_EQ(namesOf(), expected);
}

TEST(LayerPanelWidget, RenameInPlace)
{
    Layer rect = named("Blue Rectangle");
    Harness h({rect, named("Other")});
    struct Case {
        const char* typed;
        Qt::Key end;
        const char* stored;
        bool step;
    };
    const std::vector<Case> cases{
        {"  New  ", Qt::Key_Return, "New", true},
        {"   ", Qt::Key_Return, "New", false},  // blank: no step
        {"New", Qt::Key_Return, "New", false},  // unchanged: no step
        {"Gone", Qt::Key_Escape, "New", false}, // Escape keeps the name
    };
    for (const Case& c : cases) {
        const int before = h.state->undoStack().count();
        h.state->setSelectedLayerIDs(OrderedSet<Uuid>{h.layers()[0].id});
        CommandHub::shared()->post(QStringLiteral("KNTRenameLayer"));
        ASSERT_TRUE(h.panel->renamingLayerID()) << c.typed;
        auto* field = h.panel->renameField();
        EXPECT_TRUE(field->isVisible());
        // Keys reach the field, not the list, while renaming.
        QTest::keyClick(h.panel->listView(), Qt::Key_Down);
        EXPECT_EQ(h.state->selectedLayerIDs().first(), h.layers()[0].id);
        field->selectAll();
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        QTest::keyClick(field, c.end);
        EXPECT_FALSE(h.panel->renamingLayerID()) << c.typed;
        EXPECT_EQ(h.layers()[0].name, c.stored) << c.typed;
        EXPECT_EQ(h.state->undoStack().count(), before + (c.step ? 1 : 0)) << c.typed;
    }
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Rename Layer"));
    EXPECT_FALSE(h.layers()[0].nameFollowsShape);
}

TEST(LayerPanelWidget, DroppedTextReordersInOneStep)
{
    Harness h(sample());
    const Uuid a = h.id("A"), b = h.id("B"), d = h.id("D");
    h.panel->dropText(QString::fromStdString(a.toString() + "\n" + b.toString() + "\n"), d);
    EXPECT_EQ(names(h.layers()), (std::vector<std::string>{"A", "B", "G", "C", "D"})); // not before the event loop
    QApplication::processEvents();
    EXPECT_EQ(names(h.layers()), (std::vector<std::string>{"G", "C", "D", "A", "B"}));
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Reorder Layers"));

    const int steps = h.state->undoStack().count();
    h.panel->dropText(QString::fromStdString(d.toString()), d);          // only the target
    h.panel->dropText(QString::fromStdString(a.toString() + "\r\n"), d); // CRLF: nothing
    QApplication::processEvents();
    EXPECT_EQ(h.state->undoStack().count(), steps);

    // One id that is not found still names the step by the ids received.
    h.panel->dropText(QString::fromStdString(Uuid::random().toString()), layerlist::edgeTopSentinel());
    QApplication::processEvents();
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Reorder Layer"));
    h.state->undo();
    h.state->undo();
    EXPECT_EQ(names(h.layers()), (std::vector<std::string>{"A", "B", "G", "C", "D"}));
}

TEST(LayerPanelWidget, RowMenuActions)
{
    Harness h(sample());
    h.state->setSelectedLayerIDs(h.sel({"A", "B"}));
    // Hide on an unselected row hides it alone and keeps the selection.
    auto menu = h.panel->menuModel(h.id("C"));
    h.panel->runMenuAction(menu, layerlist::MenuAction::hideOrShow);
    EXPECT_TRUE(findLayerPtr(h.layers(), h.id("C"))->isHidden);
    EXPECT_FALSE(findLayerPtr(h.layers(), h.id("A"))->isHidden);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Hide Layers"));
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"A", "B"}));

    // On a selected row: every selected layer.
    menu = h.panel->menuModel(h.id("A"));
    h.panel->runMenuAction(menu, layerlist::MenuAction::lockOrUnlock);
    EXPECT_TRUE(findLayerPtr(h.layers(), h.id("A"))->isLocked && findLayerPtr(h.layers(), h.id("B"))->isLocked);

    // Delete on an unselected row selects it, then posts the command.
    menu = h.panel->menuModel(h.id("D"));
    h.panel->runMenuAction(menu, layerlist::MenuAction::remove);
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"D"}));
    EXPECT_EQ(h.posted.value(0), QStringLiteral("KNTDelete"));

    // Reset Timelines over two layers.
    h.state->setSelectedLayerIDs(h.sel({"A", "B"}));
    menu = h.panel->menuModel(h.id("B"));
    h.panel->runMenuAction(menu, layerlist::MenuAction::resetTimeline);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Reset Timelines"));

    // The built QMenu shows the same titles.
    std::unique_ptr<QMenu> qmenu(h.panel->buildRowMenu(h.id("B"), nullptr));
    QStringList titles;
    for (QAction* a : qmenu->actions())
        if (!a->isSeparator())
            titles << a->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_TRUE(titles.contains(QStringLiteral("Lock 2 Layers")) || titles.contains(QStringLiteral("Unlock 2 Layers")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Reset Timeline for 2 Layers")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Paste Properties + Position & Size")));
}

TEST(LayerPanelWidget, PastePropertiesFollowsACopyInAnotherWindow)
{
    LayerStyleClipboard::shared().setSnapshot(std::nullopt);
    Layer red = named("Red");
    red.fill = {1, 0, 0, 1};
    Harness first({red});
    Harness second({named("Plain")});
    EXPECT_FALSE(second.panel->menuModel(second.id("Plain")).item(layerlist::MenuAction::pasteProperties)->enabled);
    first.panel->runMenuAction(first.panel->menuModel(first.id("Red")), layerlist::MenuAction::copyProperties);
    const auto model = second.panel->menuModel(second.id("Plain"));
    ASSERT_TRUE(model.item(layerlist::MenuAction::pasteProperties)->enabled);
    second.panel->runMenuAction(model, layerlist::MenuAction::pasteProperties);
    EXPECT_EQ(second.layers()[0].fill, (ColorRGBA{1, 0, 0, 1}));
    EXPECT_EQ(second.state->undoStack().undoText(), QStringLiteral("Paste Properties"));
    LayerStyleClipboard::shared().setSnapshot(std::nullopt);
}

TEST(LayerPanelWidget, ToolbarDeleteReachesNestedLayersAndRefusesPip)
{
    Harness h(sample());
    h.state->setSelectedLayerIDs(h.sel({"c1"}));
    QTest::mouseClick(h.panel->deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(findLayerPtr(h.layers(), h.id("c1")));
    EXPECT_TRUE(h.state->selectedLayerIDs().empty());
    EXPECT_FALSE(h.panel->deleteButton()->isEnabled());

    Layer pip = named("PIP", LayerKind::zoom);
    pip.pipRendition = true;
    Harness p({named("Z", LayerKind::zoom, {pip})});
    p.state->setSelectedLayerIDs(p.sel({"PIP"}));
    const int steps = p.state->undoStack().count();
    QTest::mouseClick(p.panel->deleteButton(), Qt::LeftButton);
    EXPECT_EQ(p.beeps, 1);
    EXPECT_TRUE(findLayerPtr(p.layers(), p.id("PIP")));
    EXPECT_EQ(p.state->undoStack().count(), steps);
}

TEST(LayerPanelWidget, AddActionsPlaceOnTheLiveScene)
{
    Harness h({});
    h.panel->addShapeLayer(LayerKind::rectangle);
    ASSERT_EQ(h.layers().size(), 1u);
    EXPECT_EQ(h.layers()[0].name, "Blue Rectangle");
    EXPECT_EQ(h.layers()[0].transform.x, 860);
    EXPECT_EQ(h.layers()[0].transform.y, 440);
    EXPECT_EQ(h.state->selectedLayerIDs(), (OrderedSet<Uuid>{h.layers()[0].id}));
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Add Rectangle"));

    h.panel->addZoomLayer();
    EXPECT_EQ(h.layers().back().name, "Zoom 1");
    EXPECT_EQ(h.layers().back().size.width, 960);
    EXPECT_EQ(h.layers().back().transform.x, 480);
    EXPECT_EQ(h.layers().back().transform.y, 270);

    Harness n({named("Zoom 2", LayerKind::zoom), group("G", {named("Zoom 5", LayerKind::zoom)})});
    n.panel->addZoomLayer();
    EXPECT_EQ(n.layers().back().name, "Zoom 6");

    // The scene changes size: new layers follow the live scene.
    h.state->mutate(std::string("Size"), [](TweenDocument& d) {
        d.modifyScene([](TweenScene& s) {
            s.width = 1280;
            s.height = 720;
        });
    });
    h.panel->addShapeLayer(LayerKind::rectangle);
    EXPECT_EQ(h.layers().back().transform.x, 540);
    EXPECT_EQ(h.layers().back().transform.y, 260);
}

TEST(LayerPanelWidget, HubCommandsActOnlyInTheTargetWindow)
{
    Layer renamed = named("Custom");
    renamed.nameFollowsShape = false;
    Harness key({renamed});
    Harness other({renamed});
    other.panel->setCommandTargetTest([] { return false; });
    key.state->setSelectedLayerIDs(key.sel({"Custom"}));
    other.state->setSelectedLayerIDs(other.sel({"Custom"}));
    CommandHub::shared()->post(QStringLiteral("KNTResetLayerName"));
    EXPECT_EQ(key.layers()[0].name, "Blue Rectangle");
    EXPECT_EQ(key.state->undoStack().undoText(), QStringLiteral("Reset Layer Name"));
    EXPECT_EQ(other.layers()[0].name, "Custom");
    EXPECT_EQ(other.state->undoStack().count(), 0);
}

TEST(LayerPanelWidget, EmptySceneShowsTheEmptyStateAndIgnoresKeys)
{
    Harness h({});
    EXPECT_FALSE(h.panel->listView()->isVisible());
    EXPECT_FALSE(h.panel->handleKey(layerlist::NavKey::down, false));
    EXPECT_GT(h.panel->preferredHeight(), 100);
}

TEST(LayerPalette, RowsReachTheLastPanelAndNothingAfterItCloses)
{
    auto& palette = LayerPaletteWindow::shared();
    ASSERT_EQ(palette.rows().size(), 9u);
    EXPECT_EQ(palette.rows()[0]->payload(), QStringLiteral("knt-palette:rectangle"));
    EXPECT_EQ(palette.rows()[3]->payload(), QStringLiteral("knt-palette:cursor"));
    EXPECT_EQ(palette.rows()[8]->payload(), QStringLiteral("knt-palette:hotspot"));
    // A utility panel titled "Add Layer" with only a close button, 192 wide, that never takes the
    // keyboard from the document window: clicking a row leaves that window key.
    EXPECT_EQ(palette.windowTitle(), QStringLiteral("Add Layer"));
    EXPECT_EQ(palette.width(), 192);
    const Qt::WindowFlags flags = palette.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Of fixed size: a window manager that cannot resize it offers no maximise button either.
    EXPECT_EQ(palette.minimumSize(), palette.maximumSize());
    {
        Harness h({});
        palette.show(h.panel->paletteCommands());
        EXPECT_TRUE(palette.userWantsOpen());
        QTest::mouseClick(palette.rows()[0], Qt::LeftButton);
        ASSERT_EQ(h.layers().size(), 1u);
        EXPECT_EQ(h.layers()[0].name, "Blue Rectangle");
        // The scene grows: the palette's layers follow the live scene.
        h.state->mutate(std::string("Size"), [](TweenDocument& d) {
            d.modifyScene([](TweenScene& s) {
                s.width = 1280;
                s.height = 720;
            });
        });
        QTest::mouseClick(palette.rows()[0], Qt::LeftButton);
        EXPECT_EQ(h.layers().back().transform.x, 540);
        EXPECT_EQ(h.layers().back().transform.y, 260);
        // The cursor row adds nothing by itself; its menu adds the chosen variant.
        QTest::mouseClick(palette.rows()[3], Qt::LeftButton);
        EXPECT_EQ(h.layers().size(), 2u);
        palette.cursorMenu()->actions()[1]->trigger();
        EXPECT_EQ(h.layers().back().name, "Pointer");
        palette.cursorMenu()->hide();
    }
    // The panel is gone: a click does nothing.
    QTest::mouseClick(palette.rows()[0], Qt::LeftButton);
    palette.close();
    EXPECT_FALSE(palette.userWantsOpen());
}

TEST(LayerPanelWidget, RenameOfAnUnlistedLayerLeavesTheKeysToTheList)
{
    Harness h(sample());
    h.state->setSelectedLayerIDs(h.sel({"c1"})); // inside the closed group G
    CommandHub::shared()->post(QStringLiteral("KNTRenameLayer"));
    EXPECT_FALSE(h.panel->renamingLayerID());
    EXPECT_TRUE(h.panel->handleKey(layerlist::NavKey::down, false));
}

// A list far taller than its panel: the view stays the panel's size and scrolls its rows itself;
// what shows, what a click hits, where the keys and the rename field go all follow the scroll.
TEST(LayerPanelWidget, LongListScrollsItsRows)
{
    constexpr int kCount = 5000;
    std::vector<Layer> layers;
    for (int i = 0; i < kCount; ++i)
        layers.push_back(named("L" + std::to_string(i))); // rows front first: L4999 … L0
    Harness h(std::move(layers));
    LayerListView* list = h.panel->listView();
    QScrollBar* bar = list->scrollBar();
    const int last = kCount - 1;
    EXPECT_LE(list->height(), 400);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), list->contentHeight() - list->height());

    // The end: the last rows show, the scene row is gone, a click selects the row under it.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(list->rect().contains(list->rowRect(last)));
    EXPECT_FALSE(list->rect().intersects(list->sceneRowRect()));
    EXPECT_EQ(list->dropTargetAt(list->rowRect(last - 1).center()), h.id("L1"));
    h.click("L0");
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"L0"}));
    h.click("L2", Qt::ShiftModifier);
    EXPECT_EQ(h.state->selectedLayerIDs().size(), 3u);
    // Only the selected rows are filled.
    const QImage shot = list->grab().toImage();
    const int x = list->rowRect(last).left() + 3;
    EXPECT_NE(shot.pixelColor(x, list->rowRect(last).center().y()),
              shot.pixelColor(x, list->rowRect(last - 3).center().y()));
    EXPECT_EQ(shot.pixelColor(x, list->rowRect(last).center().y()),
              shot.pixelColor(x, list->rowRect(last - 1).center().y()));

    // The wheel scrolls; the keys keep the row they reach in view.
    const int before = list->scrollOffset();
    QWheelEvent wheel(QPointF(50, 50), list->mapToGlobal(QPointF(50, 50)), {}, QPoint(0, 120), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
    EXPECT_LT(list->scrollOffset(), before);
    bar->setValue(0);
    h.click("L4999");
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(h.state->selectedLayerIDs(), h.sel({"L4959"}));
    EXPECT_GT(list->scrollOffset(), 0);
    EXPECT_TRUE(list->rect().contains(list->rowRect(40)));

    // A rename of a row scrolled away brings it into view, with its field over it.
    h.state->setSelectedLayerIDs(h.sel({"L0"}));
    CommandHub::shared()->post(QStringLiteral("KNTRenameLayer"));
    ASSERT_EQ(h.panel->renamingLayerID(), h.id("L0"));
    EXPECT_TRUE(list->rect().contains(list->rowRect(last)));
    EXPECT_TRUE(list->rowRect(last).contains(h.panel->renameField()->geometry().center()));
    h.panel->renameField()->setText(QStringLiteral("Bottom"));
    QTest::keyClick(h.panel->renameField(), Qt::Key_Return);
    EXPECT_EQ(h.layers()[0].name, "Bottom");
    // Scrolling moves the field with its row.
    h.panel->startRename(h.id("L1"));
    bar->setValue(bar->value() - 2 * LayerListView::kRowHeight);
    EXPECT_TRUE(list->rowRect(last - 1).contains(h.panel->renameField()->geometry().center()));
    h.panel->cancelRename();
}
