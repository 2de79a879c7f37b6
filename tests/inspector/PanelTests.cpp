// The panel on a real editor state: dispatch, the scene editor and the layer editor's main rows,
// driven by QTest events and asserted on the document and the undo stack.

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/SceneEditor.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/LayerLookup.h"

#include "InspectorFixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using namespace knt;
using namespace knt::inspector;

namespace {

// Builds a real editor state holding one scene with layers A (x 10, opacity 0.5) and B (x 20),
// then shows an inspector panel on it; a and b keep the two ids so tests can select the layers and
// read them back through layer().
struct Harness : PreferencesFixture {
    std::unique_ptr<EditorState> state;
    std::unique_ptr<InspectorPanel> panel;
    Uuid a, b;

    // The first scene gets the two layers and each count above one appends an empty scene, so
    // Harness(2) yields the second scene whose name field the scene editor shows.
    explicit Harness(int scenes = 1)
    {
        TweenDocument doc;
        Layer la;
        la.name = "A";
        la.transform.x = 10;
        la.opacity = 0.5;
        Layer lb;
        lb.name = "B";
        lb.transform.x = 20;
        // The ids are read from the local layers before they are copied into the document; the
        // tests find the copies by these same ids.
        a = la.id;
        b = lb.id;
        doc.scenes[0].layers = {la, lb};
        for (int i = 1; i < scenes; ++i)
            doc.scenes.push_back(TweenScene{});
        state = std::make_unique<EditorState>(doc, prefs);
        // Every post the state makes goes to a handler that drops it, so nothing outside the panel
        // needs to answer during a test.
        state->setPostHandler([](const QString&, const QVariantMap&) {});
        panel = std::make_unique<InspectorPanel>(*state);
        // With the manual timer a colour batch stays open until a test calls commitColorBatch
        // itself, which stands for the timer firing.
        panel->engine().setManualBatchTimer(true);
        panel->resize(280, 900);
        panel->show();
        // Ties the state to text focus inside the panel; the destructor unties it before the panel
        // is released so the state never follows a destroyed widget.
        state->followTextFocus(panel.get());
        QApplication::processEvents();
    }
    ~Harness()
    {
        state->followTextFocus(nullptr);
        // Released here explicitly so it happens after followTextFocus(nullptr), not by member
        // order.
        panel.reset();
    }
    // Dereferences the lookup without a check: the id must name a layer of the active scene, or
    // this reads through a null pointer.
    const Layer& layer(const Uuid& id) const { return *findLayerPtr(state->activeScene().layers, id); }
    void select(OrderedSet<Uuid> ids)
    {
        // Refreshing right after the selection changes makes the panel rebuild its editor now, so
        // the next line can read the rows the selection calls for.
        state->setSelectedLayerIDs(ids);
        panel->refreshNow();
    }
    void focus(QWidget* w)
    {
        // Focus only takes effect in the active window, so the panel is activated first;
        // processing events then delivers the focus change, which is when a field left behind
        // commits its pending edit.
        panel->activateWindow();
        QApplication::setActiveWindow(panel.get());
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    // Presses at x 10 halfway down the label, moves in four equal steps and releases at dx; with
    // integer division dx 40 gives offsets 10, 20, 30, 40 and dx 7 gives 1, 3, 5, 7, always ending
    // exactly on dx.
    void drag(QWidget* label, int dx, Qt::KeyboardModifiers mods = {})
    {
        const QPoint start(10, label->height() / 2);
        QTest::mousePress(label, Qt::LeftButton, mods, start);
        for (int step = 1; step <= 4; ++step) {
            // QTest's moves carry no modifiers: the label reads them from each move.
            const QPointF at = start + QPoint(dx * step / 4, 0);
            // Built by hand with no button changing and the left button held, so the move carries
            // mods and the label sees Shift on every step.
            QMouseEvent move(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
            QApplication::sendEvent(label, &move);
        }
        QTest::mouseRelease(label, Qt::LeftButton, mods, start + QPoint(dx, 0));
        endTurn();
        // The refresh after the release makes the fields show the values the drag left in the
        // document.
        panel->refreshNow();
    }
    // The name of the step an undo would take back, used to check which edit made the latest step.
    QString undoText() { return state->undoStack().undoText(); }
};

} // namespace

TEST(InspectorPanel, DispatchShowsSceneLayerNoteOrNotice)
{
    Harness h;
    // With nothing selected the panel targets the scene; with only one scene its title shows and
    // its name field stays hidden.
    EXPECT_EQ(h.panel->target().kind, InspectorTarget::Kind::scene);
    EXPECT_TRUE(h.panel->sceneEditor()->isVisible());
    EXPECT_TRUE(h.panel->sceneEditor()->titleLabel()->isVisible());
    EXPECT_FALSE(h.panel->sceneEditor()->nameField()->isVisible());

    h.select({h.a});
    EXPECT_TRUE(h.panel->layerEditor()->isVisible());
    EXPECT_FALSE(h.panel->multiLayerNote()->isVisible());
    EXPECT_EQ(h.panel->layerEditor()->nameField()->text(), "A");
    // A and B differ in name and x (10 and 20), so the name field shows the "Multiple" placeholder
    // and the x field is left empty.
    h.select({h.b, h.a});
    EXPECT_TRUE(h.panel->multiLayerNote()->isVisible());
    EXPECT_EQ(h.panel->multiLayerNote()->text(), QString::fromUtf8("2 layers selected \u00B7 edits apply to all"));
    EXPECT_EQ(h.panel->layerEditor()->nameField()->placeholderText(), "Multiple");
    EXPECT_EQ(h.panel->layerEditor()->numberRow("x")->field()->text(), "");
    // With the layer editor and the note shown, the panel asks for more than 100 points of height.
    EXPECT_GT(h.panel->sizeHint().height(), 100);

    // A span and a pulse: the notice alone, its title above the explanation.
    h.state->setTimelineSelection(
        {TimelineItemRef::span(h.a, Uuid::random()), TimelineItemRef::pulse(h.a, Uuid::random())});
    // One span and one pulse count as two kinds of timeline item, so the panel shows only the
    // notice and hides both the layer editor and the note.
    h.panel->refreshNow();
    EXPECT_TRUE(h.panel->notice()->isVisible());
    EXPECT_FALSE(h.panel->layerEditor()->isVisible());
    EXPECT_FALSE(h.panel->multiLayerNote()->isVisible());
    EXPECT_EQ(h.panel->noticeTitle()->text(), "Multiple Item Types Selected");
    EXPECT_EQ(h.panel->noticeText()->text(),
              "Selection mixes 2 kinds of timeline items. Narrow to a single kind to edit its properties.");
}

// A selection large enough to be read in one walk of the tree: a field shows "Multiple" while one
// nested layer differs, its value once the layers agree, and each refresh reads the document anew.
TEST(InspectorPanel, LargeSelectionShowsSharedAndMixedValues)
{
    // 200 top-level boxes share name "Box" and x 40 and keep the default opacity; one nested box
    // matches them except for opacity 0.25.
    PreferencesFixture prefs;
    TweenDocument doc;
    std::vector<Layer>& layers = doc.scenes[0].layers;
    for (int i = 0; i < 200; ++i) {
        Layer l;
        l.name = "Box";
        l.transform.x = 40;
        layers.push_back(l);
    }
    Layer group;
    group.kind = LayerKind::group;
    group.children = {Layer()};
    group.children[0].name = "Box";
    group.children[0].transform.x = 40;
    group.children[0].opacity = 0.25; // the others: 1
    layers.push_back(group);
    // Read from the local group after its copy went into the scene; the document's copy of the
    // child carries the same id.
    const Uuid child = group.children[0].id;
    EditorState state(doc, prefs.prefs);
    InspectorPanel panel(state);
    panel.resize(280, 900);
    panel.show();
    OrderedSet<Uuid> selected;
    for (int i = 0; i < 200; ++i)
        selected.insert(layers[std::size_t(i)].id);
    // Only the nested child joins the selection, not its group, so the walk must reach into the
    // group to read its values.
    selected.insert(child);
    state.setSelectedLayerIDs(selected);
    panel.refreshNow();
    LayerEditor* editor = panel.layerEditor();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->numberRow("x")->field()->text(), "40");
    // 0.25 against the others' opacity leaves the field empty with the "Multiple" placeholder.
    EXPECT_EQ(editor->numberRow("opacity")->field()->text(), "");
    EXPECT_EQ(editor->numberRow("opacity")->field()->placeholderText(), "Multiple");
    EXPECT_EQ(editor->nameField()->text(), "Box");

    // The child now has opacity 1 like the boxes, so opacity shows "100", while x 41 and the name
    // "Other" now differ, so x empties and the name shows "Multiple".
    state.mutate("Edit", [&](TweenDocument& d) {
        d.modifyScene([&](TweenScene& s) {
            mutateLayer(s.layers, child, [](Layer& l) {
                l.opacity = 1;
                l.transform.x = 41;
                l.name = "Other";
            });
        });
    });
    panel.refreshNow();
    EXPECT_EQ(editor->numberRow("opacity")->field()->text(), "100");
    EXPECT_EQ(editor->numberRow("x")->field()->text(), "");
    EXPECT_EQ(editor->nameField()->placeholderText(), "Multiple");
    EXPECT_EQ(editor->nameField()->text(), "");

    // One layer less, the one that differs: shared again.
    selected.erase(child);
    // Without the child all 200 boxes agree again, so x reads "40" and the name "Box" on this
    // refresh.
    state.setSelectedLayerIDs(selected);
    panel.refreshNow();
    EXPECT_EQ(editor->numberRow("x")->field()->text(), "40");
    EXPECT_EQ(editor->nameField()->text(), "Box");
}

// X and Y are read-only for a layer its group lays out, however deep the group sits; a freeform
// group's children keep them.
TEST(InspectorPanel, AutoLayoutLocksPositionOfTheGroupsChildrenOnly)
{
    PreferencesFixture prefs;
    TweenDocument doc;
    Layer outer, row, inRow, loose;
    // row lays out its children horizontally; outer keeps the default layout, so its children
    // loose and row are placed by hand.
    outer.kind = row.kind = LayerKind::group;
    row.groupLayout = GroupLayout::horizontal;
    // row must hold inRow before row is copied into outer, and outer must be complete before it is
    // copied into the scene; each copy takes the children as they are at that moment.
    row.children = {inRow};
    outer.children = {row, loose};
    doc.scenes[0].layers = {Layer(), outer};
    EditorState state(doc, prefs.prefs);
    InspectorPanel panel(state);
    panel.resize(280, 900);
    panel.show();
    // Only inRow, the child of the horizontal row, is locked: loose and row sit in outer, which
    // lays nothing out, and the first layer is at the top level.
    const std::vector<std::pair<Uuid, bool>> cases{
        {inRow.id, true}, {loose.id, false}, {row.id, false}, {doc.scenes[0].layers[0].id, false}};
    for (const auto& [id, locked] : cases) {
        state.setSelectedLayerIDs({id});
        panel.refreshNow();
        // A locked row is disabled, so isEnabled false means locked for both x and y.
        EXPECT_EQ(!panel.layerEditor()->numberRow("x")->isEnabled(), locked);
        EXPECT_EQ(!panel.layerEditor()->numberRow("y")->isEnabled(), locked);
    }
    state.setSelectedLayerIDs({inRow.id});
    panel.refreshNow();
    // Once row is freeform nothing lays inRow out, so its x row is enabled again on the next
    // refresh.
    state.mutate("Layout", [&](TweenDocument& d) {
        d.modifyScene([&](TweenScene& s) {
            mutateLayer(s.layers, row.id, [](Layer& l) { l.groupLayout = GroupLayout::freeform; });
        });
    });
    panel.refreshNow();
    EXPECT_TRUE(panel.layerEditor()->numberRow("x")->isEnabled());
}

// In move-path mode a row whose key lies at the playhead is dimmed to 0.45 and refuses the edit: the
// pointer shown over any of its parts is the not-allowed one, and clicks, label drags and keys
// through the window change nothing. An auto-layout lock disables the row without that pointer.
TEST(InspectorPanel, MovePathLockDimsAndForbids)
{
    PreferencesFixture prefs;
    // Turning keyframe-at-playhead off puts the state in move-path mode.
    prefs.prefs.setValue(editorprefs::keyframeAtPlayhead, PreferenceValue(false));
    TweenDocument doc;
    Layer keyed;
    // A y key at time 0 lies at the playhead until the test moves it, so the y row starts locked.
    keyed.keyframes = {Keyframe(AnimatableProperty::y, 0, KeyValue::number(5))};
    Layer row, inRow;
    row.kind = LayerKind::group;
    row.groupLayout = GroupLayout::horizontal;
    row.children = {inRow};
    doc.scenes[0].layers = {keyed, row};
    EditorState state(doc, prefs.prefs);
    state.setPostHandler([](const QString&, const QVariantMap&) {});
    InspectorPanel panel(state);
    panel.resize(280, 900);
    panel.show();
    // Waits until the window is on screen, since widgetAt and the events sent to the window handle
    // need a mapped window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.activateWindow();
    QApplication::setActiveWindow(&panel);
    state.setSelectedLayerIDs({keyed.id});
    panel.refreshNow();
    NumberRow* y = panel.layerEditor()->numberRow("y");
    const QColor ink = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
    // The label's text colour keeps 0.45 of the palette's text alpha, to within 0.01.
    EXPECT_NEAR(y->label()->palette().color(QPalette::Active, QPalette::WindowText).alphaF(), 0.45 * ink.alphaF(),
                0.01);
    EXPECT_EQ(y->toolTip(), "Move-path mode is on. Switch to keyframe-at-playhead to edit this property.");
    QWindow* window = panel.windowHandle();
    // The panel is a top-level window here, so panel coordinates are the window coordinates QTest
    // sends through the window handle.
    auto inWindow = [&](QWidget* part, QPoint at) { return part->mapTo(&panel, at); };
    for (QWidget* part :
         {static_cast<QWidget*>(y->label()), static_cast<QWidget*>(y->field()), static_cast<QWidget*>(y->diamond())}) {
        // The widget under each part's centre stays enabled (unlike an auto-layout lock) yet shows
        // the forbidden pointer; the click then goes through the window as a real one would.
        QWidget* under = QApplication::widgetAt(part->mapToGlobal(part->rect().center()));
        ASSERT_TRUE(under);
        EXPECT_TRUE(under->isEnabled());
        EXPECT_EQ(under->cursor().shape(), Qt::ForbiddenCursor);
        QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(part, part->rect().center()));
    }
    // A label drag, a typed 9 and Return all go through the window; afterwards the field has no
    // focus, the undo stack is empty and the layer still has its single key.
    const QPoint from = inWindow(y->label(), QPoint(10, y->label()->height() / 2));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    QTest::mouseMove(window, from + QPoint(30, 0));
    QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(30, 0));
    QTest::keyClick(window, Qt::Key_9);
    QTest::keyClick(window, Qt::Key_Return);
    endTurn();
    EXPECT_FALSE(y->field()->hasFocus());
    EXPECT_EQ(state.undoStack().count(), 0);
    EXPECT_EQ(findLayerPtr(state.activeScene().layers, keyed.id)->keyframes.size(), 1u);

    // Off the key the row takes clicks again.
    state.setPlayhead(1);
    panel.refreshNow();
    y = panel.layerEditor()->numberRow("y");
    EXPECT_EQ(QApplication::widgetAt(y->field()->mapToGlobal(y->field()->rect().center())), y->field());
    EXPECT_EQ(y->label()->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseClick(window, Qt::LeftButton, {}, inWindow(y->field(), y->field()->rect().center()));
    EXPECT_TRUE(y->field()->hasFocus());
    y->field()->clearFocus();

    EXPECT_TRUE(panel.layerEditor()->numberRow("x")->isEnabled()); // x has no keys
    // inRow's y is locked by its auto-layout parent: the row is disabled, and its label keeps the
    // scrub pointer rather than the forbidden one.
    state.setSelectedLayerIDs({inRow.id});
    panel.refreshNow();
    y = panel.layerEditor()->numberRow("y");
    EXPECT_FALSE(y->isEnabled());
    EXPECT_EQ(y->label()->cursor().shape(), Qt::SizeHorCursor);
}

namespace {

// Stands in for the document window under the panel: it takes drags of files and keeps the paths
// dropped, as the window hands them to media import.
class DropHost : public QWidget {
public:
    // Accepts drags only when they carry URLs, so a plain text drag never reaches dropped.
    DropHost() { setAcceptDrops(true); }
    QStringList dropped;

protected:
    // Accepting the enter and move events only for URL data is what lets a drop of URLs land here
    // once a child field ignores it.
    void dragEnterEvent(QDragEnterEvent* e) override { e->setAccepted(e->mimeData()->hasUrls()); }
    void dragMoveEvent(QDragMoveEvent* e) override { e->setAccepted(e->mimeData()->hasUrls()); }
    void dropEvent(QDropEvent* e) override
    {
        for (const QUrl& url : e->mimeData()->urls())
            dropped << url.toLocalFile();
        // Accepting the proposed action marks the drop accepted, which is what dragAndDrop reports
        // back.
        e->acceptProposedAction();
    }
};

// A drag as the window delivers it: to the widget under the pointer that takes drops, from where
// the application passes what it ignores on to the parents. Returns whether anyone accepted the drop.
bool dragAndDrop(QWidget* target, const QMimeData& mime)
{
    // Enter, move and drop are all sent at the target's centre with a copy action; QApplication
    // hands each event the target ignores on to its parents that accept drops, as the window does.
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

} // namespace

// A file dropped on a field of the panel is imported, as anywhere in the window: the field keeps its
// text and the document its undo history. A text drag still drops into the field.
TEST(InspectorPanel, FilesDroppedOnFieldsGoToTheWindowNotIntoTheField)
{
    PreferencesFixture prefs;
    TweenDocument doc;
    Layer text;
    text.kind = LayerKind::text;
    text.name = "Title";
    text.text = "Hello";
    doc.scenes[0].layers = {text};
    // With two scenes the scene editor shows its name field, the first field checked below.
    doc.scenes.push_back(TweenScene{}); // the scene name field shows with two scenes
    EditorState state(doc, prefs.prefs);
    state.setPostHandler([](const QString&, const QVariantMap&) {});
    DropHost host;
    auto* box = new QVBoxLayout(&host);
    // The panel sits inside the host, so a drop a field ignores travels up through the panel to
    // the host.
    auto* panel = new InspectorPanel(state);
    box->addWidget(panel);
    host.resize(280, 900);
    host.show();
    QApplication::processEvents();

    const QString path = QStringLiteral("/tmp/clip.png");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(path)});
    files.setText(path); // file managers offer the path as text too
    // A field built on a scroll area, such as a plain text editor, takes drops on its viewport, so
    // the drop is sent there when the viewport accepts drops.
    auto dropTarget = [](QWidget* field) {
        auto* area = qobject_cast<QAbstractScrollArea*>(field);
        return area && area->viewport()->acceptDrops() ? area->viewport() : field;
    };
    // For each field the drop must be accepted, reach the host as exactly the one path, and leave
    // the text the field shows as it was, even though the data also carries the path as text.
    auto check = [&](QWidget* field, std::function<QString()> shown) {
        const QString before = shown();
        host.dropped.clear();
        EXPECT_TRUE(dragAndDrop(dropTarget(field), files));
        EXPECT_EQ(host.dropped, QStringList{path});
        EXPECT_EQ(shown(), before);
    };
    {
        SCOPED_TRACE("scene name");
        QLineEdit* name = panel->sceneEditor()->nameField();
        ASSERT_TRUE(name->isVisible());
        check(name, [name] { return name->text(); });
    }
    state.setSelectedLayerIDs({text.id});
    panel->refreshNow();
    LayerEditor* editor = panel->layerEditor();
    // Each entry reads its text back through the editor when called, so the check compares the
    // field's text before and after its own drop.
    const struct {
        const char* what;
        QWidget* field;
        std::function<QString()> shown;
    } fields[] = {
        {"layer name", editor->nameField(), [editor] { return editor->nameField()->text(); }},
        {"x", editor->numberRow("x")->field(), [editor] { return editor->numberRow("x")->field()->text(); }},
        {"text", editor->textEditor(), [editor] { return editor->textEditor()->toPlainText(); }},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.what);
        check(f.field, f.shown);
    }
    // No drop made an undo step and the text layer still reads "Hello".
    EXPECT_EQ(state.undoStack().count(), 0);
    EXPECT_EQ(state.activeScene().layers[0].text, "Hello");

    // Text dragged onto a field is the field's.
    QMimeData words;
    words.setText(QStringLiteral("Hi"));
    host.dropped.clear();
    // Data with text and no URLs is accepted by the field itself, so the host records nothing.
    EXPECT_TRUE(dragAndDrop(dropTarget(editor->nameField()), words));
    EXPECT_TRUE(host.dropped.isEmpty());
}

TEST(InspectorPanel, LabelDragMovesEverySelectedLayerAsOneStep)
{
    Harness h;
    h.select({h.a, h.b});
    NumberRow* x = h.panel->layerEditor()->numberRow("x");
    ASSERT_TRUE(x);
    // A 40-point drag adds 40 to each selected layer from its own start: A goes 10 to 50 and B 20
    // to 60, in a single "Scrub X" step.
    h.drag(x->label(), 40);
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 50);
    EXPECT_DOUBLE_EQ(h.layer(h.b).transform.x, 60);
    EXPECT_EQ(h.state->undoStack().count(), 1);
    EXPECT_EQ(h.undoText(), "Scrub X");
    // Shift: ten times; a drag back to the start restores the start exactly.
    h.drag(x->label(), 7, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 120);
    // Two undos take back the Shift scrub and the plain one, leaving A and B at their starting 10
    // and 20.
    h.state->undo();
    h.state->undo();
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 10);
    EXPECT_DOUBLE_EQ(h.layer(h.b).transform.x, 20);
}

TEST(InspectorPanel, FocusedFieldStepsAreOneStepAndEscapeThrowsThemAway)
{
    Harness h;
    h.select({h.a});
    NumberRow* x = h.panel->layerEditor()->numberRow("x");
    NumberRow* y = h.panel->layerEditor()->numberRow("y");
    h.focus(x->field());
    ASSERT_TRUE(x->field()->hasFocus());
    // With the field focused the state's gate is open, and the steps below stay in it instead of
    // going to the undo stack.
    ASSERT_TRUE(h.state->gateOpen());
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(x->field(), Qt::Key_Up);
    // Three Up presses add 1 each and Shift+Up adds 10: 10 + 3 + 10 = 23.
    QTest::keyClick(x->field(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 23);
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.y, 0); // only the focused field steps
    EXPECT_FALSE(h.state->undo());                 // held back while the field is edited
    EXPECT_EQ(h.state->undoStack().count(), 0);
    h.focus(y->field()); // Tab to the next field
    // Moving focus to y closes the x edit as one step holding all four presses.
    EXPECT_EQ(h.state->undoStack().count(), 1);
    EXPECT_EQ(h.undoText(), "Edit X");

    QTest::keyClick(y->field(), Qt::Key_Down);
    QTest::keyClick(y->field(), Qt::Key_Down);
    // Two Down presses move y from 0 to -2; Escape then puts back the 0 y had when it took focus,
    // drops the focus and adds no step.
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.y, -2);
    QTest::keyClick(y->field(), Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.y, 0);
    EXPECT_FALSE(y->field()->hasFocus());
    EXPECT_EQ(h.state->undoStack().count(), 1);
    // The one undo takes back the x step, restoring 10.
    h.state->undo();
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 10);
}

TEST(InspectorPanel, TypedNumbersAndOpacityPercent)
{
    Harness h;
    h.select({h.a, h.b});
    NumberRow* x = h.panel->layerEditor()->numberRow("x");
    // The typed value applies while typing, without Return, to both selected layers; the grouping
    // comma is accepted, giving 1250.
    QTest::keyClicks(x->field(), "1,250");
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 1250);
    EXPECT_DOUBLE_EQ(h.layer(h.b).transform.x, 1250);
    EXPECT_EQ(h.undoText(), "Edit X");
    endTurn();
    const int steps = h.state->undoStack().count();
    x->field()->clear();
    // endTurn after each key makes each typed key its own step: "1" then "12" add two steps.
    for (const char* key : {"1", "2"}) {
        QTest::keyClicks(x->field(), key);
        endTurn();
    }
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 12);
    EXPECT_EQ(h.state->undoStack().count(), steps + 2);
    // A unit after the digits: the whole typing since the field last showed a value is taken back.
    QTest::keyClicks(x->field(), "px");
    endTurn();
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 10);
    EXPECT_DOUBLE_EQ(h.layer(h.b).transform.x, 20);

    h.panel->refreshNow();
    NumberRow* op = h.panel->layerEditor()->numberRow("opacity");
    // A's opacity 0.5 against B's 1 shows as "Multiple".
    EXPECT_EQ(op->field()->placeholderText(), "Multiple"); // 0.5 and 1
    op->field()->clear();
    // Opacity is typed as a percent: 75 becomes 0.75 on both layers.
    QTest::keyClicks(op->field(), "75");
    EXPECT_DOUBLE_EQ(h.layer(h.a).opacity, 0.75);
    EXPECT_DOUBLE_EQ(h.layer(h.b).opacity, 0.75);
    EXPECT_EQ(h.undoText(), "Edit Opacity");
    op->field()->clear();
    // 150 percent is held to the top of the range, so opacity becomes 1.
    QTest::keyClicks(op->field(), "150");
    EXPECT_DOUBLE_EQ(h.layer(h.a).opacity, 1);
}

TEST(InspectorPanel, OpacityScrubFromTheStoredValue)
{
    Harness h;
    h.select({h.a});
    NumberRow* op = h.panel->layerEditor()->numberRow("opacity");
    // Each point of drag is one percent from the stored 0.5: 50 + 12 = 62, stored as 0.62 and
    // shown as "62".
    h.drag(op->label(), 12);
    EXPECT_NEAR(h.layer(h.a).opacity, 0.62, 1e-12);
    EXPECT_EQ(h.undoText(), "Scrub Opacity");
    EXPECT_EQ(op->field()->text(), "62");
}

TEST(InspectorPanel, DiamondKeysEachTargetWithItsOwnValue)
{
    Harness h;
    // The playhead at 2 appears in the diamond's tooltip as "2.00s".
    h.state->setPlayhead(2);
    h.select({h.a, h.b});
    NumberRow* x = h.panel->layerEditor()->numberRow("x");
    ASSERT_TRUE(x->diamond());
    EXPECT_EQ(x->diamond()->toolTip(), "Set keyframe at 2.00s");
    // One click keys every selected layer at its own current x, A at 10 and B at 20, in one step.
    x->diamond()->click();
    EXPECT_EQ(h.undoText(), "Add Keyframes");
    ASSERT_EQ(h.layer(h.a).keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(std::get<double>(h.layer(h.a).keyframes[0].value.value), 10);
    EXPECT_DOUBLE_EQ(std::get<double>(h.layer(h.b).keyframes[0].value.value), 20);
    h.panel->refreshNow();
    EXPECT_EQ(x->diamond()->status(), KeyframeDiamond::Status::keyed);
    // A typed value now keys at the playhead on both.
    QTest::keyClicks(x->field(), "5");
    EXPECT_DOUBLE_EQ(std::get<double>(h.layer(h.b).keyframes[0].value.value), 5);
    h.panel->refreshNow();
    // A click on a keyed diamond removes the keys at the playhead from both layers in one step.
    x->diamond()->click();
    EXPECT_EQ(h.undoText(), "Remove Keyframes");
    EXPECT_TRUE(h.layer(h.a).keyframes.empty());
}

TEST(InspectorPanel, RenameLayers)
{
    Harness h;
    h.select({h.a, h.b});
    QLineEdit* name = h.panel->layerEditor()->nameField();
    h.focus(name);
    // Return on the untouched field, which shows only the "Multiple" placeholder, makes no step.
    QTest::keyClick(name, Qt::Key_Return); // the untouched "Multiple" field renames nothing
    EXPECT_EQ(h.state->undoStack().count(), 0);
    h.focus(name);
    // Typing and Return rename both layers and turn off nameFollowsShape on them, in one "Rename
    // Layers" step.
    QTest::keyClicks(name, "Card");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(h.layer(h.a).name, "Card");
    EXPECT_EQ(h.layer(h.b).name, "Card");
    EXPECT_FALSE(h.layer(h.a).nameFollowsShape);
    EXPECT_EQ(h.undoText(), "Rename Layers");
}

TEST(InspectorPanel, WidgetsAndFocusSurviveDocumentChanges)
{
    Harness h;
    h.select({h.a});
    NumberRow* x = h.panel->layerEditor()->numberRow("x");
    h.focus(x->field());
    // The typed 3 is appended to the shown "10", so x becomes 103.
    QTest::keyClicks(x->field(), "3");
    for (int i = 0; i < 30; ++i) {
        // Thirty edits to B's y, each followed by a refresh, must neither rebuild the x row nor
        // take away its focus or its typed text.
        h.state->mutate("Other", [&](TweenDocument& d) { d.scenes[0].layers[1].transform.y += 1; });
        h.panel->refreshNow();
    }
    EXPECT_EQ(h.panel->layerEditor()->numberRow("x"), x);
    EXPECT_TRUE(x->field()->hasFocus());
    EXPECT_EQ(x->field()->text(), "103"); // the shown "10" and the typed "3"
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.x, 103);
}

// Tab walks the panel's text fields only: never a keyframe diamond or another button, where an
// arrow would go on to nudge the layer on the canvas.
TEST(InspectorPanel, TabGoesFromFieldToField)
{
    Harness h;
    h.select({h.a});
    NumberRow* x = h.panel->layerEditor()->numberRow("x");
    h.focus(x->field());
    ASSERT_TRUE(x->field()->hasFocus());
    // Twelve presses of Tab from x must each land on a line edit, or on the scroll area where
    // focus leaves the last field.
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now);
        // A field, or the panel's scroller where Tab leaves the panel (it is a window of its own here).
        EXPECT_TRUE(qobject_cast<QLineEdit*>(now) || qobject_cast<QScrollArea*>(now))
            << i << " " << now->metaObject()->className();
    }
    h.focus(x->field());
    // One Tab from x lands on y, the next field, with nothing in between.
    QTest::keyClick(x->field(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), h.panel->layerEditor()->numberRow("y")->field());
}

// Rows that do not fit the panel's height scroll, and the scroll bar shows it.
TEST(InspectorPanel, RowsPastThePanelsHeightScroll)
{
    Harness h;
    auto* scroll = h.panel->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // First with the scene editor (empty selection), then with the layer editor for two layers.
    for (const bool layer : {false, true}) {
        h.select(layer ? OrderedSet<Uuid>{h.a, h.b} : OrderedSet<Uuid>{});
        // At its own size hint the panel fits everything, so no scroll bar shows.
        h.panel->resize(280, h.panel->sizeHint().height());
        QApplication::processEvents();
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        // At 300 points high the rows do not fit, so the bar shows with a maximum above 0.
        h.panel->resize(280, 300);
        QApplication::processEvents();
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    }
}

TEST(InspectorScene, RowsMinimumsPresetAndFit)
{
    Harness h;
    SceneEditor* se = h.panel->sceneEditor();
    auto type = [&](const char* label, const char* text) {
        NumberEdit* f = se->row(QString::fromLatin1(label))->field();
        f->clear();
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return); // scene rows take the text when it is committed
        endTurn();
    };
    // The minimums hold: width 0 becomes 1, FPS 0 becomes 1, duration 0.05 becomes 0.1 and end
    // pause -2 becomes 0; width 100000 stays as typed.
    type("Width", "0");
    EXPECT_DOUBLE_EQ(h.state->activeScene().width, 1);
    EXPECT_EQ(h.undoText(), "Edit Scene Width");
    type("FPS", "0");
    EXPECT_EQ(h.state->activeScene().fps, 1);
    type("Duration (s)", "0.05");
    EXPECT_DOUBLE_EQ(h.state->activeScene().duration, 0.1);
    type("End Pause", "-2");
    EXPECT_DOUBLE_EQ(h.state->activeScene().endPause, 0);
    type("Width", "100000");
    EXPECT_DOUBLE_EQ(h.state->activeScene().width, 100000);

    h.panel->refreshNow();
    // 100000 wide matches no preset, so the pop-up reads "Custom".
    EXPECT_EQ(se->presetPopUp()->currentText(), "Custom");
    // Preset entry 3 sets 1080 by 1080 in one "Apply Canvas Preset" step, and the pop-up then
    // names it.
    emit se->presetPopUp()->activated(3);
    EXPECT_EQ(h.state->activeScene().width, 1080);
    EXPECT_EQ(h.state->activeScene().height, 1080);
    EXPECT_EQ(h.undoText(), "Apply Canvas Preset");
    h.panel->refreshNow();
    EXPECT_EQ(se->presetPopUp()->currentText(), QString::fromUtf8("Square \u2014 1080\u00D71080"));
    const int steps = h.state->undoStack().count();
    emit se->presetPopUp()->activated(8); // beyond the presets: nothing
    EXPECT_EQ(h.state->undoStack().count(), steps);
}

TEST(InspectorScene, TypedDurationCommitsOnceAndStretchesTheSpans)
{
    Harness h;
    h.state->mutate("Setup", [](TweenDocument& d) {
        // A span ending at 5 on the first layer shows whether a duration change stretches the
        // spans.
        d.scenes[0].layers[0].spans = {TimeSpan{}};
        d.scenes[0].layers[0].spans[0].end = 5;
    });
    endTurn();
    const int steps = h.state->undoStack().count();
    NumberEdit* f = h.panel->sceneEditor()->row("Duration (s)")->field();
    h.focus(f);
    f->selectAll();
    QTest::keyClicks(f, "12");
    // The scene duration stays at its starting 5 until the text is committed.
    EXPECT_DOUBLE_EQ(h.state->activeScene().duration, 5); // nothing while typing
    QTest::keyClick(f, Qt::Key_Return);
    endTurn();
    // On Return the duration becomes 12 and the span's end moves from 5 to 12 with it, both in one
    // "Edit Duration" step.
    EXPECT_DOUBLE_EQ(h.state->activeScene().duration, 12);
    EXPECT_DOUBLE_EQ(h.state->activeScene().layers[0].spans[0].end, 12);
    EXPECT_EQ(h.state->undoStack().count(), steps + 1);
    EXPECT_EQ(h.undoText(), "Edit Duration");
    // Focus loss commits too.
    h.focus(f);
    f->selectAll();
    QTest::keyClicks(f, "7");
    // Moving focus to FPS commits the typed 7 the same way Return does.
    h.focus(h.panel->sceneEditor()->row("FPS")->field());
    EXPECT_DOUBLE_EQ(h.state->activeScene().duration, 7);
}

TEST(InspectorScene, DurationDragThereAndBackChangesNothingAndIsOneStep)
{
    Harness h;
    h.state->mutate("Setup", [](TweenDocument& d) {
        d.scenes[0].layers[0].spans = {TimeSpan{}};
        d.scenes[0].layers[0].spans[0].end = 5;
    });
    endTurn();
    const int steps = h.state->undoStack().count();
    QWidget* label = h.panel->sceneEditor()->row("Duration (s)")->label();
    const QPoint start(10, label->height() / 2);
    QTest::mousePress(label, Qt::LeftButton, {}, start);
    // Three points of drag add three seconds: 5 + 3 = 8, and the span's end follows to 8.
    QTest::mouseMove(label, start + QPoint(3, 0));
    EXPECT_DOUBLE_EQ(h.state->activeScene().duration, 8);
    EXPECT_DOUBLE_EQ(h.state->activeScene().layers[0].spans[0].end, 8);
    QTest::mouseMove(label, start);
    QTest::mouseMove(label, start + QPoint(-1, 0)); // at least 1 point away to count as a move
    QTest::mouseMove(label, start);
    QTest::mouseRelease(label, Qt::LeftButton, {}, start);
    endTurn();
    // Back at the start the duration and span end are 5 again, yet the scrub still records one
    // step.
    EXPECT_DOUBLE_EQ(h.state->activeScene().duration, 5);
    EXPECT_DOUBLE_EQ(h.state->activeScene().layers[0].spans[0].end, 5);
    EXPECT_EQ(h.state->undoStack().count(), steps + 1);
    EXPECT_EQ(h.undoText(), "Edit Duration");
}

TEST(InspectorScene, NameFieldRenamesWithoutAStep)
{
    Harness h(2);
    h.state->setActiveSceneIndex(1);
    h.panel->refreshNow();
    QLineEdit* name = h.panel->sceneEditor()->nameField();
    ASSERT_TRUE(name->isVisible());
    // The second scene has no name set and shows "Scene 2".
    EXPECT_EQ(name->text(), "Scene 2");
    name->clear();
    // The name applies as typed, trimmed of surrounding spaces, and never makes an undo step.
    QTest::keyClicks(name, "  Intro  ");
    EXPECT_EQ(h.state->activeScene().name, std::optional<std::string>("Intro"));
    EXPECT_EQ(h.state->undoStack().count(), 0);
}

TEST(InspectorScene, BackgroundChangesBatchIntoOneStep)
{
    Harness h;
    ColorSwatch* swatch = h.panel->sceneEditor()->backgroundSwatch();
    const ColorRGBA before = h.state->activeScene().background;
    swatch->openPicker();
    // Each pick changes the background at once, but the three together stay one open batch with no
    // step yet.
    for (double r : {0.1, 0.2, 0.3})
        emit swatch->picker()->picked(ColorRGBA{r, 0, 0, 1});
    EXPECT_DOUBLE_EQ(h.state->activeScene().background.r, 0.3);
    EXPECT_EQ(h.state->undoStack().count(), 0);
    EXPECT_TRUE(h.panel->engine().batchTimerPending());
    // The commit turns the open batch into one "Edit Background" step, so one undo restores the
    // colour from before all three picks.
    h.panel->engine().commitColorBatch(); // the timer fires
    ASSERT_EQ(h.state->undoStack().count(), 1);
    EXPECT_EQ(h.undoText(), "Edit Background");
    h.state->undo();
    EXPECT_EQ(h.state->activeScene().background, before);
    swatch->picker()->close();
}

TEST(InspectorScene, FillBatchRenamesColourNamedShapes)
{
    Harness h;
    h.state->mutate("Setup", [](TweenDocument& d) { d.scenes[0].layers[0].name = "Blue Rectangle"; });
    h.select({h.a});
    ColorSwatch* fill = h.panel->layerEditor()->fillSwatch();
    ASSERT_TRUE(fill);
    fill->openPicker();
    // Picking red on a layer named "Blue Rectangle" changes the colour word in its name to "Red"
    // while the batch is still open.
    emit fill->picker()->picked(ColorRGBA{1, 0, 0, 1});
    EXPECT_EQ(h.layer(h.a).name, "Red Rectangle");
    h.panel->engine().commitColorBatch();
    EXPECT_EQ(h.undoText(), "Edit Fill");
    fill->picker()->close();
}

TEST(InspectorEngine, LocaleNumbersRoundTrip)
{
    TweenDocument doc;
    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    InspectorEngine engine(state);
    engine.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(engine.formatNumber(2.0), "2");
    // US English: whole numbers lose the decimals, six decimals at most are kept (0.1234567 rounds
    // to 0.123457), thousands are grouped and -0 shows as 0.
    EXPECT_EQ(engine.formatNumber(0.1234567), "0.123457");
    EXPECT_EQ(engine.formatNumber(1250), "1,250");
    EXPECT_EQ(engine.formatNumber(-0.0), "0");
    EXPECT_EQ(engine.parseNumber("1,250"), 1250.0);
    // A leading space makes the text fail to parse.
    EXPECT_FALSE(engine.parseNumber(" 12"));
    engine.setLocale(QLocale(QLocale::German, QLocale::Germany));
    // In German each value formats and parses back to itself, and "2,5" reads the comma as the
    // decimal mark.
    for (double v : {1234.5, 0.125, -2.0, 1e6, 2.5})
        EXPECT_EQ(engine.parseNumber(engine.formatNumber(v)), v) << engine.formatNumber(v).toStdString();
    EXPECT_EQ(engine.parseNumber("2,5"), 2.5);
}

TEST(InspectorEngine, BatchTakesTheFirstNameAndCommitsOnce)
{
    TweenDocument doc;
    MemoryPreferenceStore prefs;
    EditorState state(doc, prefs);
    InspectorEngine engine(state);
    engine.setManualBatchTimer(true);
    // Three edits under two names make one batch; its step takes the first name, "Edit Fill", and
    // r ends at 0.3.
    engine.colorEditBatch("Edit Fill", [](TweenDocument& d) { d.scenes[0].background.r = 0.1; });
    engine.colorEditBatch("Edit Stroke", [](TweenDocument& d) { d.scenes[0].background.r = 0.2; });
    engine.colorEditBatch("Edit Fill", [](TweenDocument& d) { d.scenes[0].background.r = 0.3; });
    engine.commitColorBatch();
    engine.commitColorBatch(); // a late timer finds nothing open
    QCoreApplication::processEvents();
    ASSERT_EQ(state.undoStack().count(), 1);
    EXPECT_EQ(state.undoStack().undoText(), "Edit Fill");
    // A scrub that ends unchanged still records its step; one without a change records none.
    engine.scrubBegin("Scrub X");
    engine.scrubBegin("Scrub Y");
    engine.scrubEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(state.undoStack().undoText(), "Scrub X");
    // This end finds no scrub open, so the count stays at 2: the colour batch and the scrub.
    engine.scrubEnd();
    EXPECT_EQ(state.undoStack().count(), 2);
}

TEST(InspectorPanel, ChoiceRowsAndOriginGrid)
{
    Harness h;
    h.state->mutate("Setup", [&](TweenDocument& d) {
        Layer cursor;
        cursor.kind = LayerKind::cursor;
        cursor.name = "Arrow";
        d.scenes[0].layers.push_back(cursor);
    });
    endTurn();
    h.select({h.a});
    LayerEditor* le = h.panel->layerEditor();
    ASSERT_TRUE(le->originCell(0, 0));
    // Cell (0, 0) puts the origin at anchor (0, 0).
    le->originCell(0, 0)->click();
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.anchorX, 0);
    EXPECT_DOUBLE_EQ(h.layer(h.a).transform.anchorY, 0);
    EXPECT_EQ(h.undoText(), "Edit Origin");
    endTurn();
    InspectorPopUp* hover = le->popUp("cursorOverride");
    ASSERT_TRUE(hover);
    // Entry 1 sets the hover override to the arrow cursor; entry 0 then clears the override.
    emit hover->activated(1);
    EXPECT_EQ(h.layer(h.a).cursorHoverOverride, std::optional<CursorVariant>(CursorVariant::arrow));
    EXPECT_EQ(h.undoText(), "Edit Hover Cursor");
    endTurn();
    emit hover->activated(0);
    EXPECT_FALSE(h.layer(h.a).cursorHoverOverride.has_value());

    const Uuid cursorID = h.state->activeScene().layers.back().id;
    h.select({cursorID});
    InspectorPopUp* variant = h.panel->layerEditor()->popUp("cursorVariant");
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->currentText(), "Arrow");
    // On a cursor layer the variant pop-up shows the current variant, and choosing entry 1 also
    // renames the layer to "Pointer".
    emit variant->activated(1);
    EXPECT_EQ(h.layer(cursorID).name, "Pointer");
    EXPECT_EQ(h.undoText(), "Edit Cursor");
}

TEST(InspectorPanel, LockedScaleTypedKeyByKeyKeepsTheRatioAtFocus)
{
    Harness h;
    Uuid g;
    h.state->mutate("Setup", [&](TweenDocument& d) {
        Layer group;
        group.kind = LayerKind::group;
        // The group's Y scale is 2 against the default X scale, so with the aspect lock on Y stays
        // twice X.
        group.transform.scaleY = 2;
        g = group.id;
        d.scenes[0].layers.push_back(group);
    });
    endTurn();
    h.appPrefs.setValue(QStringLiteral("kntScaleAspectLocked"), true);
    h.select({g});
    NumberRow* sx = h.panel->layerEditor()->numberRow("scaleX");
    ASSERT_TRUE(sx);
    h.focus(sx->field());
    sx->field()->selectAll();
    // The keys arrive as "0", "0." then "0.5"; the ratio taken when focus arrived gives Y = 0.5 ×
    // 2 = 1 when focus leaves, in one "Edit Scale X" step.
    QTest::keyClicks(sx->field(), "0.5");
    h.focus(h.panel->layerEditor()->nameField());
    EXPECT_DOUBLE_EQ(h.layer(g).transform.scaleX, 0.5);
    EXPECT_DOUBLE_EQ(h.layer(g).transform.scaleY, 1);
    EXPECT_EQ(h.undoText(), "Edit Scale X");
}

#include <QBuffer>
#include <QImage>

TEST(InspectorPanel, CroppedPositionAndOriginalSize)
{
    Harness h;
    Uuid img;
    h.state->mutate("Setup", [&](TweenDocument& d) {
        Layer l;
        l.kind = LayerKind::image;
        l.cropMode = CropMode::manual;
        // The crop keeps the middle half of the width, from 0.25 to 0.75.
        l.cropRect = {0.25, 0, 0.5, 1};
        l.transform.x = 100;
        l.size = {200, 100};
        // A real 64 by 48 PNG is stored so the image's own pixel size is known when the size is
        // reset.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        l.imageData = makeSharedBytes(std::vector<std::uint8_t>(png.begin(), png.end()));
        img = l.id;
        d.scenes[0].layers.push_back(l);
    });
    endTurn();
    h.select({img});
    NumberRow* x = h.panel->layerEditor()->numberRow("croppedX");
    ASSERT_TRUE(x);
    // The cropped position is x plus the cut-off left quarter of the 200-point width: 100 + 50 =
    // 150.
    EXPECT_EQ(x->field()->text(), "150");
    const int base = h.state->undoStack().count();
    h.focus(x->field());
    x->field()->selectAll();
    QTest::keyClicks(x->field(), "160");
    EXPECT_DOUBLE_EQ(h.layer(img).transform.x, 100); // nothing until Return
    QTest::keyClick(x->field(), Qt::Key_Return);
    endTurn();
    // Typing 160 and Return moves x to 160 - 50 = 110, keeping the 50-point offset; the next 170
    // gives 120.
    EXPECT_DOUBLE_EQ(h.layer(img).transform.x, 110);
    x->field()->selectAll();
    QTest::keyClicks(x->field(), "170");
    QTest::keyClick(x->field(), Qt::Key_Return);
    endTurn();
    EXPECT_DOUBLE_EQ(h.layer(img).transform.x, 120);
    h.focus(h.panel->layerEditor()->nameField());
    // Each Return made its own step, two in all, both named "Edit X".
    EXPECT_EQ(h.state->undoStack().count(), base + 2);
    EXPECT_EQ(h.undoText(), "Edit X");
    h.panel->layerEditor()->nameField()->clearFocus(); // the name field's gate closes
    endTurn();

    QToolButton* reset = h.panel->layerEditor()->resetSizeButton();
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->isEnabled());
    // Reset gives back the image's own 64 by 48 and removes the crop, in one "Reset Image Size"
    // step.
    reset->click();
    EXPECT_EQ(h.layer(img).size, (Size{64, 48}));
    EXPECT_EQ(h.layer(img).cropRect, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(h.undoText(), "Reset Image Size");
}

TEST(InspectorPanel, StrokeAndShadowRows)
{
    Harness h;
    h.state->mutate("Setup", [&](TweenDocument& d) {
        // A draws per-side strokes with right 2 and left 5 and the other sides at 0; B has a
        // uniform width of -1 and the high shadow.
        d.scenes[0].layers[0].perSideStroke = true;
        d.scenes[0].layers[0].strokeWidthRight = 2;
        d.scenes[0].layers[0].strokeWidthLeft = 5;
        d.scenes[0].layers[1].strokeWidth = -1;
        d.scenes[0].layers[1].shadow = ShadowPreset::high;
    });
    endTurn();
    h.select({h.a, h.b});
    LayerEditor* le = h.panel->layerEditor();
    ColorSwatch* stroke = le->swatch("stroke");
    ASSERT_TRUE(stroke);
    stroke->openPicker();
    emit stroke->picker()->picked(ColorRGBA{1, 0, 0, 0}); // clear: no width changes
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthTop, 0);
    // A visible stroke colour raises A's zero sides, top and bottom, to 1, keeps right 2 and left
    // 5 and leaves A's uniform width at 0 and B's at -1.
    emit stroke->picker()->picked(ColorRGBA{1, 0, 0, 1});
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthTop, 1);
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthRight, 2);
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthBottom, 1);
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthLeft, 5);
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidth, 0);
    EXPECT_DOUBLE_EQ(h.layer(h.b).strokeWidth, -1);
    h.panel->engine().commitColorBatch();
    EXPECT_EQ(h.undoText(), "Edit Stroke");
    stroke->picker()->close();
    endTurn();

    InspectorPopUp* shadow = le->popUp("shadow");
    ASSERT_TRUE(shadow);
    // None on A and high on B leave no entry chosen, and the pop-up still offers its four presets.
    EXPECT_EQ(shadow->currentText(), ""); // none and high: mixed, no option chosen …
    EXPECT_EQ(shadow->count(), 4);        // … and no blank fifth entry
    emit shadow->activated(0);
    EXPECT_EQ(h.layer(h.a).shadow, ShadowPreset::none);
    EXPECT_EQ(h.layer(h.b).shadow, ShadowPreset::none);
    EXPECT_EQ(h.undoText(), "Edit Shadow");
}

TEST(InspectorPanel, TextRowsEditOnlyTheShownLayerAsOneStep)
{
    Harness h;
    Uuid t1, t2;
    h.state->mutate("Setup", [&](TweenDocument& d) {
        Layer a, b;
        a.kind = b.kind = LayerKind::text;
        a.text = b.text = "";
        a.name = "Text";
        b.name = "Other";
        t1 = a.id;
        t2 = b.id;
        d.scenes[0].layers.push_back(a);
        d.scenes[0].layers.push_back(b);
    });
    endTurn();
    // Two text layers are selected; the text box edits only t1, the one the panel shows.
    h.select({t1, t2});
    QPlainTextEdit* text = h.panel->layerEditor()->textEditor();
    ASSERT_TRUE(text);
    const int base = h.state->undoStack().count();
    h.focus(text);
    QTest::keyClicks(text, "Hello");
    EXPECT_EQ(h.layer(t1).text, "Hello");
    EXPECT_EQ(h.layer(t1).name, "Hello"); // the name follows the text live
    EXPECT_EQ(h.layer(t2).text, "");
    h.focus(h.panel->layerEditor()->nameField());
    // The typed letters became one "Edit Text" step once focus moved to the name field.
    EXPECT_EQ(h.state->undoStack().count(), base + 1);
    EXPECT_EQ(h.undoText(), "Edit Text");
    h.panel->layerEditor()->nameField()->clearFocus();
    endTurn();

    h.panel->refreshNow();
    // Segment 2 of the text alignment control is right alignment, set on both layers in one step.
    QToolButton* right = h.panel->layerEditor()->alignmentSegment("textAlignment", 2);
    ASSERT_TRUE(right);
    right->click();
    EXPECT_EQ(h.layer(t1).textAlignment, TextAlignment::right);
    EXPECT_EQ(h.layer(t2).textAlignment, TextAlignment::right);
    EXPECT_EQ(h.undoText(), "Set Text Alignment");
    endTurn();
    // The blink switch applies to every selected layer, as t2 shows.
    h.panel->layerEditor()->cursorBlinkSwitch()->click();
    EXPECT_TRUE(h.layer(t2).textCursorBlinks);
    EXPECT_EQ(h.undoText(), "Toggle Cursor Blink");
}

TEST(InspectorPanel, PerSideStrokeWidthsKeyNothing)
{
    Harness h;
    h.state->mutate("Setup", [&](TweenDocument& d) {
        d.scenes[0].layers[0].strokeWidth = 3;
        d.scenes[0].layers[0].keyframes = {Keyframe(AnimatableProperty::strokeWidth, 0, KeyValue::number(3))};
    });
    endTurn();
    h.select({h.a});
    ASSERT_TRUE(h.panel->layerEditor()->perSideToggle());
    // Turning per-side strokes on copies the uniform width 3 onto the sides, as the left side
    // shows.
    h.panel->layerEditor()->perSideToggle()->click();
    EXPECT_TRUE(h.layer(h.a).perSideStroke);
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthLeft, 3);
    EXPECT_EQ(h.undoText(), "Edit Per-Side Stroke");
    endTurn();
    h.panel->refreshNow();
    NumberEdit* top = h.panel->layerEditor()->sideField("strokeTop");
    ASSERT_TRUE(top);
    // Both with keyframe-at-playhead on and in move-path mode, a side width sets the plain value
    // only: top becomes 6 and the one uniform-width key keeps its value 3.
    for (bool movePath : {false, true}) {
        h.prefs.setValue("kntKeyframeAtPlayhead", PreferenceValue(!movePath));
        top->clear();
        QTest::keyClicks(top, "6");
        endTurn();
        EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthTop, 6);
        ASSERT_EQ(h.layer(h.a).keyframes.size(), 1u);
        EXPECT_DOUBLE_EQ(std::get<double>(h.layer(h.a).keyframes[0].value.value), 3); // the uniform track untouched
    }
    top->clear();
    // A negative side width is held at 0, and the step is named after the side, "Edit T".
    QTest::keyClicks(top, "-3");
    EXPECT_DOUBLE_EQ(h.layer(h.a).strokeWidthTop, 0);
    EXPECT_EQ(h.undoText(), "Edit T");
}

TEST(InspectorPanel, OpenBatchIsCommittedBeforeUndoOrAnotherPress)
{
    Harness h;
    h.select({h.a});
    ColorSwatch* fill = h.panel->layerEditor()->fillSwatch();
    fill->openPicker();
    emit fill->picker()->picked(ColorRGBA{0, 1, 0, 1});
    // Closing the picker leaves the batch open; only a commit or the triggers below close it.
    fill->picker()->close();
    ASSERT_TRUE(h.panel->engine().batchOpen());
    // Ctrl+Z closes the open batch, and afterwards the top step is the "Edit Fill" it made.
    QTest::keyClick(h.panel.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(h.panel->engine().batchOpen());
    endTurn();
    EXPECT_EQ(h.undoText(), "Edit Fill");
    // A press elsewhere in the window ends a batch too.
    fill->openPicker();
    emit fill->picker()->picked(ColorRGBA{0, 0, 1, 1});
    fill->picker()->close();
    ASSERT_TRUE(h.panel->engine().batchOpen());
    // A click on the name field closes the open batch as well.
    QTest::mouseClick(h.panel->layerEditor()->nameField(), Qt::LeftButton);
    EXPECT_FALSE(h.panel->engine().batchOpen());
}

#include "inspector/shared/InfoTip.h"

TEST(InspectorControls, InfoTipShowsAfterTheDelayOnly)
{
    QWidget host;
    auto* tip = new InfoTip(QStringLiteral("Explains the row."), &host);
    host.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    // Entering only starts the show timer; the tip is not shown yet.
    QApplication::sendEvent(tip, &enter);
    EXPECT_TRUE(tip->showPending());
    EXPECT_FALSE(tip->tipShown());
    // Leaving stops the pending show, so firing the timer afterwards shows nothing.
    QApplication::sendEvent(tip, &leave); // left before 350 ms: nothing
    EXPECT_FALSE(tip->showPending());
    tip->fireShowTimer();
    EXPECT_FALSE(tip->tipShown());
    QApplication::sendEvent(tip, &enter);
    tip->fireShowTimer();
    EXPECT_TRUE(tip->tipShown());
    // Once shown the tip stays through a click and hides only on leave.
    tip->click(); // a click neither opens nor closes it
    EXPECT_TRUE(tip->tipShown());
    QApplication::sendEvent(tip, &leave);
    EXPECT_FALSE(tip->tipShown());
}
