/*
 * Opens editor windows through WindowTest and checks them end to end: where the floating panels,
 * scene strip and timeline sit and how they move when the zoom or the scene changes, and that the
 * stretched panel shadow matches a real blur. It also checks which window or control gets commands
 * and keys (the active editor, popovers, focused controls, the rename field, the numeric undo
 * gate), what closing announces, and which drops are taken. Commands travel through
 * CommandHub::shared()->post, so tests call activate on a window first to make it the one the
 * command acts in. The span sheets are modal, so onSheet finds them from a timer that fires while
 * post is still running the sheet.
 */
#include "WindowFixture.h"
#include "canvas/SceneCanvas.h"
#include "commands/Nudge.h"
#include "core/CommandHub.h"
#include "core/CommandInfo.h"
#include "core/CommandNames.h"
#include "core/PreferenceKeys.h"
#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/shared/InspectorControls.h"
#include "panels/LayerPanel.h"
#include "panels/SceneStrip.h"
#include "sheets/SpanSheets.h"
#include "sheets/SpansArrangePreview.h"
#include "timeline/TimelinePanel.h"
#include "timeline/TimelineSettingsPopover.h"
#include "timeline/tracks/aggregate/AggregatePopover.h"
#include "window/CommandRouting.h"
#include "window/EditorWindow.h"
#include "window/FloatingPanel.h"
#include "window/InspectorTabPicker.h"
#include "window/MenuStateHub.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <functional>

namespace knt {
namespace {

// The bar rectangle of the scene strip, the part the layout places 12 px above the timeline body.
QRect stripBar(EditorWindow* w)
{
    return qobject_cast<SceneStrip*>(w->sceneStrip())->barGeometry();
}

// The expected sizes match the insets EditorLayout gives for 1500 × 900: left 252 = 12 + 240 for
// the layers panel, right 292 = 12 + 280 for the inspector. The timeline sits 12 px above the
// bottom edge and the strip bar 12 px above the timeline.
TEST_F(WindowTest, PanelsTakeTheirPlaces)
{
    EditorWindow* w = open();
    const QWidget* root = w->centralWidget();
    ASSERT_EQ(root->width(), 1500);
    EXPECT_EQ(w->layersPanel()->bodyGeometry().topLeft(), QPoint(12, 12));
    EXPECT_EQ(w->layersPanel()->bodyGeometry().width(), 240);
    EXPECT_EQ(w->inspectorPanel()->bodyGeometry().right() + 1, root->width() - 12);
    EXPECT_EQ(w->inspectorPanel()->bodyGeometry().width(), 280);
    EXPECT_FALSE(w->inspectorTabRow()->isVisibleTo(w)); // assistant off
    EXPECT_EQ(w->timelinePanel()->bodyGeometry().bottom() + 1, root->height() - 12);
    EXPECT_EQ(stripBar(w).bottom() + 1, w->timelinePanel()->bodyGeometry().top() - 12);

    // Only the preference changes here, and the open window shows the tab row at once.
    prefs->setValue(QString::fromLatin1(prefkeys::assistantEnabled), true);
    EXPECT_TRUE(w->inspectorTabRow()->isVisibleTo(w));
    auto* picker = w->inspectorTabRow()->findChild<InspectorTabPicker*>();
    ASSERT_NE(picker, nullptr);
    // The picker splits its width between two tabs: a click at three quarters picks the assistant,
    // and one at a quarter picks properties. With the assistant tab chosen, the inspector body
    // grows to the layout's full side height.
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() * 3 / 4, picker->height() / 2));
    EXPECT_EQ(w->state().inspectorTab(), InspectorTab::assistant);
    EXPECT_EQ(w->inspectorPanel()->bodyGeometry().height(), int(w->currentLayout().sideMaxH)); // fills down
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() / 4, picker->height() / 2));
    EXPECT_EQ(w->state().inspectorTab(), InspectorTab::properties);

    // The window is activated so the posted toggle acts on it. The first post hides all four
    // chrome parts and the second shows them again.
    activate(w);
    CommandHub::shared()->post(QStringLiteral("KNTToggleAllChrome"));
    for (QWidget* part : {static_cast<QWidget*>(w->layersPanel()), static_cast<QWidget*>(w->inspectorPanel()),
                          static_cast<QWidget*>(w->timelinePanel()), w->sceneStrip()})
        EXPECT_FALSE(part->isVisibleTo(w));
    CommandHub::shared()->post(QStringLiteral("KNTToggleAllChrome"));
    for (QWidget* part : {static_cast<QWidget*>(w->layersPanel()), static_cast<QWidget*>(w->inspectorPanel()),
                          static_cast<QWidget*>(w->timelinePanel()), w->sceneStrip()})
        EXPECT_TRUE(part->isVisibleTo(w));
}

// The timeline panel follows its natural height when the zoom shows or hides the minimap row:
// every row stays in view zoomed in, and no empty band is left zoomed out.
TEST_F(WindowTest, TimelineTakesItsNaturalHeightThroughZoom)
{
    // The body is 2 px taller than the panel's size hint in both zoom states. After two toggles
    // the height is back to h0, and a scroll maximum of 0 shows that no row was pushed out of
    // view.
    EditorWindow* w = open();
    auto* panel = qobject_cast<TimelinePanel*>(w->timelinePanel()->content());
    ASSERT_NE(panel, nullptr);
    auto height = [&] { return w->timelinePanel()->bodyGeometry().height(); };
    const int h0 = height();
    ASSERT_EQ(h0, panel->sizeHint().height() + 2);
    for (int round = 0; round < 2; ++round) {
        panel->toggleZoom();
        QCoreApplication::processEvents();
        EXPECT_EQ(height(), panel->sizeHint().height() + 2) << round;
        EXPECT_EQ(height() > h0, panel->zoomedIn()) << round;
        EXPECT_EQ(panel->trackArea()->verticalScrollBar()->maximum(), 0) << round;
        EXPECT_EQ(w->timelinePanel()->bodyGeometry().bottom() + 1, w->centralWidget()->height() - 12);
        EXPECT_EQ(stripBar(w).bottom() + 1, w->timelinePanel()->bodyGeometry().top() - 12);
    }
    EXPECT_EQ(height(), h0);
}

// The scene strip keeps still under the pointer: the click that switches scenes (and so the
// timeline's height) leaves the chip where the second click of a double click lands; the timeline
// takes the room below the strip meanwhile.
TEST_F(WindowTest, SceneStripKeepsStillUnderThePointer)
{
    // The second scene is a copy of the first, so the two chips differ only in which scene is
    // active and what is selected.
    TweenDocument doc = threeLayers();
    doc.scenes.push_back(threeLayers().scenes.front());
    EditorWindow* w = open(doc);
    // A selected layer's timeline is not as tall as the next scene's, where nothing is selected.
    w->state().setSelectedLayerIDs(OrderedSet<Uuid>{doc.scenes[0].layers[0].id});
    QCoreApplication::processEvents();
    auto* strip = qobject_cast<SceneStrip*>(w->sceneStrip());
    auto* row = strip->chipRow();
    const QRect before = stripBar(w);
    // The pointer is moved onto the chip before the click, so the strip is held under it while the
    // scene switch changes the timeline's height.
    const QPoint chip = row->chipRect(1).center();
    QTest::mouseMove(row, chip);
    QTest::mouseClick(row, Qt::LeftButton, {}, chip);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->state().document().activeSceneIndex, 1);
    // The bar has not moved, and the timeline top now follows it (bar bottom + 1 + 12) rather than
    // the window's bottom edge.
    EXPECT_EQ(stripBar(w), before);
    EXPECT_EQ(w->timelinePanel()->bodyGeometry().top(), before.bottom() + 1 + 12);
    // The double click starts renaming scene 1, which it only can if the chip is still under the
    // pointer after the first click.
    QTest::mouseDClick(row, Qt::LeftButton, {}, chip);
    EXPECT_EQ(w->state().renamingSceneID(), w->state().document().scenes[1].id);
    // Once the pointer is off the strip, the strip and the timeline take their places again
    // (EditorLayout.BottomColumnAndAHeldStrip).
}

// The panel shadow stretched from its tile is the shadow blurred for the panel's own size, at
// every size a panel takes (the tile's own, odd, tall and wide ones) and below the tile.
TEST(FloatingPanelShadow, StretchedTileMatchesTheBlurAtEverySize)
{
    // Each size is painted from the tile and compared, alpha by alpha, with blurredShadow for the
    // panel rectangle inside the shadow margins, moved 6 px down. 60 × 70 is smaller than the
    // tile's own 96 × 98.
    const QMargins m = FloatingPanel::shadowMargins();
    for (const QSize size :
         {QSize(96, 98), QSize(97, 99), QSize(276, 657), QSize(318, 281), QSize(1476, 310), QSize(60, 70)}) {
        QImage stretched(size, QImage::Format_ARGB32_Premultiplied);
        stretched.fill(Qt::transparent);
        {
            QPainter p(&stretched);
            floatingpanel::paintShadow(p, size);
        }
        const QImage blurred = floatingpanel::blurredShadow(size, (QRect(QPoint(0, 0), size) - m).translated(0, 6), 14);
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(stretched.pixel(x, y)) - qAlpha(blurred.pixel(x, y))));
        // Zero means exact agreement; any rounding difference from stretching the tile fails the
        // size.
        EXPECT_EQ(worst, 0) << size.width() << " x " << size.height();
    }
}

TEST_F(WindowTest, CommandsActInTheKeyEditor)
{
    // Both windows select the same two of their three layers, so grouping turns 3 layers into 2
    // only in the window the command reached.
    EditorWindow* a = open();
    EditorWindow* b = open();
    for (auto* w : {a, b}) {
        const auto& layers = w->state().activeScene().layers;
        w->state().setSelectedLayerIDs({layers[0].id, layers[1].id});
    }
    activate(a);
    CommandHub::shared()->post(QStringLiteral("KNTGroup"));
    EXPECT_EQ(a->state().activeScene().layers.size(), 2u);
    EXPECT_EQ(b->state().activeScene().layers.size(), 3u);

    // A, B, A: the primary follows.
    activate(b);
    // The primary editor is the most recently activated one, checked in both directions.
    EXPECT_EQ(PrimaryEditorRegistry::shared().primaryID(), b->state().editorId());
    activate(a);
    EXPECT_EQ(PrimaryEditorRegistry::shared().primaryID(), a->state().editorId());

    // No document window key: the ripple toast shows in the primary only, "KNTGroup" nowhere.
    MenuStateHub::shared().setActiveWindowOverride(nullptr);
    int toasts = 0;
    a->setToastScheduler([&](int, std::function<void()>) { ++toasts; });
    b->setToastScheduler([&](int, std::function<void()>) { ++toasts; });
    CommandHub::shared()->post(QStringLiteral("KNTRippleApplied"), cmd::rippleAppliedInfo(2));
    EXPECT_EQ(a->rippleToastText(), QStringLiteral("Ripple moved 2 other items"));
    EXPECT_TRUE(b->rippleToastText().isEmpty());
    EXPECT_EQ(toasts, 1);
    CommandHub::shared()->post(QStringLiteral("KNTGroup"));
    EXPECT_EQ(b->state().activeScene().layers.size(), 3u);
}

TEST_F(WindowTest, RippleToastHidesAfterTheLatestPost)
{
    // The scheduler is replaced so the test runs each hide callback by hand, in order, instead of
    // waiting on real timers.
    EditorWindow* w = open();
    activate(w);
    std::vector<std::function<void()>> pending;
    w->setToastScheduler([&](int ms, std::function<void()> f) {
        EXPECT_EQ(ms, 1600);
        pending.push_back(std::move(f));
    });
    CommandHub::shared()->post(QStringLiteral("KNTRippleApplied"), cmd::rippleAppliedInfo(1));
    CommandHub::shared()->post(QStringLiteral("KNTRippleApplied"), cmd::rippleAppliedInfo(12)); // 1 s later
    EXPECT_EQ(w->rippleToastText(), QStringLiteral("Ripple moved 12 other items"));
    // This callback belongs to the first post. The text it would hide has been replaced, so the
    // newer toast stays.
    pending[0](); // the first timer: a newer toast is showing
    EXPECT_EQ(w->rippleToastText(), QStringLiteral("Ripple moved 12 other items"));
    pending[1]();
    EXPECT_TRUE(w->rippleToastText().isEmpty());
}

TEST_F(WindowTest, ArrowNudgesInItsOwnWindowAndUndoes)
{
    // Both windows start with the first layer at x 100 and select it, so a nudge in the wrong
    // window would show up in the other one's x.
    EditorWindow* a = open();
    EditorWindow* b = open();
    QTest::qWait(350); // the open sequence turns undo recording on
    const Uuid id = a->state().activeScene().layers[0].id;
    a->state().setSelectedLayerIDs({id});
    b->state().setSelectedLayerIDs({b->state().activeScene().layers[0].id});

    activate(a);
    a->canvas()->setFocus();
    // Left moves the selected layer 1 px, 100 to 99, as one undo step named "Nudge".
    QTest::keyClick(a->canvas(), Qt::Key_Left);
    EXPECT_EQ(a->state().activeScene().layers[0].transform.x, 99);
    EXPECT_EQ(a->state().undoStack().undoText(), QStringLiteral("Nudge"));
    EXPECT_EQ(b->state().activeScene().layers[0].transform.x, 100);

    activate(b);
    b->canvas()->setFocus();
    QTest::keyClick(b->canvas(), Qt::Key_Left);
    EXPECT_EQ(a->state().activeScene().layers[0].transform.x, 99); // A left alone
    EXPECT_EQ(b->state().activeScene().layers[0].transform.x, 99);

    activate(a);
    a->canvas()->setFocus();
    // Undo in a brings its layer back to 100 and leaves b's own nudge in place.
    QTest::keyClick(a->canvas(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(a->state().activeScene().layers[0].transform.x, 100);
}

// Escape during a canvas drag puts the layer back; it is not the Rewind shortcut then.
TEST_F(WindowTest, EscapeCancelsACanvasDragBeforeRewindSeesIt)
{
    // The playhead is set to 0.5 so that a rewind would show up as 0.
    EditorWindow* w = open();
    QTest::qWait(350); // the open sequence turns undo recording on
    activate(w);
    const Layer before = w->state().activeScene().layers[0];
    w->state().setSelectedLayerIDs({before.id});
    w->state().setPlayhead(0.5);
    w->canvas()->setFocus();
    // The press goes on the selected layer's pivot so that it starts a move gesture on that layer.
    const std::optional<Point> pivot = w->sceneCanvas()->selectedLayerPivot();
    ASSERT_TRUE(pivot);
    const QPoint at(static_cast<int>(pivot->x), static_cast<int>(pivot->y));
    // The step count is taken before the drag, so an Escape that committed the move would leave
    // one step more.
    const int steps = w->state().undoStack().count();
    QTest::mousePress(w->canvas(), Qt::LeftButton, {}, at);
    QTest::mouseMove(w->canvas(), at + QPoint(60, 30));
    ASSERT_TRUE(w->sceneCanvas()->gestureRunning());
    ASSERT_NE(w->state().activeScene().layers[0].transform.x, before.transform.x);

    // Escape arrives while the button is still down. The release afterwards must not commit
    // anything, and the position, undo count and playhead all stay as before.
    QTest::keyClick(w->canvas(), Qt::Key_Escape);
    QTest::mouseRelease(w->canvas(), Qt::LeftButton, {}, at + QPoint(60, 30));
    EXPECT_FALSE(w->sceneCanvas()->gestureRunning());
    EXPECT_EQ(w->state().activeScene().layers[0].transform.x, before.transform.x);
    EXPECT_EQ(w->state().activeScene().layers[0].transform.y, before.transform.y);
    EXPECT_EQ(w->state().undoStack().count(), steps);
    EXPECT_EQ(w->state().playhead(), 0.5);

    // With no drag under way, Escape rewinds.
    QTest::keyClick(w->canvas(), Qt::Key_Escape);
    EXPECT_EQ(w->state().playhead(), 0);
}

// Every popover of the window takes the keyboard while it is open; the window's keys still work
// through it: the bare keys of the key monitor, and the menu shortcuts (which close the popover
// first). Escape stays the popover's: it closes it and does not rewind.
TEST_F(WindowTest, KeysReachTheWindowThroughEveryPopover)
{
    // Each popover is tried with each key in turn, so every popover sees every key.
    EditorWindow* w = open();
    QTest::qWait(350);
    activate(w);
    const Uuid first = w->state().activeScene().layers[0].id;
    QStringList posted;
    const auto connection = QObject::connect(CommandHub::shared(), &CommandHub::posted,
                                             [&](const QString& name, const QVariantMap&) { posted << name; });
    using Make = std::function<QWidget*()>;
    // Each entry builds a fresh popover parented inside the window, so every key case starts with
    // a popover that has not been closed yet.
    const std::vector<std::pair<const char*, Make>> popovers = {
        {"contributing layers",
         [&] {
             return new AggregateLayerPopover(
                 {first}, w->state().activeScene().layers, [](const Uuid&) {}, std::nullopt,
                 w->timelinePanel()->content());
         }},
        {"timeline settings",
         [&] {
             return new TimelineSettingsPopover(
                 *prefs, [] { return 1; }, w->timelinePanel()->content());
         }},
        {"transition",
         [&] { return new TransitionPopover(*qobject_cast<SceneStrip*>(w->sceneStrip()), 0, w->sceneStrip()); }},
        {"colour", [&] { return new inspector::ColorPicker(ColorRGBA{}, w->inspectorPanel()->content()); }},
    };
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* posts; // nullptr: undo
        bool closes;
    };
    // R posts its command and leaves the popover open. Space, Backspace and Ctrl+Z close it;
    // Ctrl+Z is checked by its effect, not by a posted name.
    const KeyCase keys[] = {
        {Qt::Key_R, Qt::NoModifier, "KNTCycleRipple", false},
        {Qt::Key_Space, Qt::NoModifier, "KNTTogglePlay", true},
        {Qt::Key_Backspace, Qt::NoModifier, "KNTDelete", true},
        {Qt::Key_Z, Qt::ControlModifier, nullptr, true},
    };
    for (const auto& [name, make] : popovers) {
        for (const KeyCase& k : keys) {
            SCOPED_TRACE(std::string(name) + " / " + QKeySequence(k.key | k.mods).toString().toStdString());
            // Each round restores the selection and stops playback, then nudges by 5 after x was
            // read, so the undo case has a step to undo that brings x back.
            w->state().setSelectedLayerIDs({first});
            w->state().setPlaying(false);
            const double x = w->state().activeScene().layers[0].transform.x;
            nudgeSelected(w->state(), 5, 0);
            // The QPointer becomes null if the popover is destroyed when it closes, which is why
            // the checks below test it before use.
            QPointer<QWidget> popover = make();
            popover->show();
            ASSERT_EQ(QApplication::activePopupWidget(), popover.data());
            posted.clear();
            QTest::keyClick(popover.data(), k.key, k.mods);
            if (k.posts) {
                EXPECT_TRUE(posted.contains(QLatin1String(k.posts))) << posted.join(u' ').toStdString();
            } else {
                EXPECT_EQ(w->state().activeScene().layers[0].transform.x, x);
            }
            // Keys that close the popover must hide it, and the others must leave it showing.
            EXPECT_EQ(popover && popover->isVisible(), !k.closes);
            if (popover && popover->isVisible())
                QTest::keyClick(popover.data(), Qt::Key_Escape);
            EXPECT_FALSE(popover && popover->isVisible());
            // Escape, whether sent to close the popover or not sent at all, never reaches the
            // window as Rewind.
            EXPECT_FALSE(posted.contains(QLatin1String("KNTRewind")));
            delete popover.data();
            // Going back to index 0 undoes the nudge and any delete, so the next round starts with
            // three layers again.
            w->state().undoStack().setIndex(0);
            ASSERT_EQ(w->state().activeScene().layers.size(), 3u);
        }
    }
    QObject::disconnect(connection);
}

// Keys a focused control uses stay with it: the arrows move the Bend slider (not the layer), and
// Escape closes the open Shadow list (without rewinding).
TEST_F(WindowTest, FocusedControlsKeepTheirKeys)
{
    // An arc line at x 1680, y 500 is the only layer, so both the Bend slider and the Shadow list
    // appear in the inspector.
    TweenDocument doc;
    Layer line = rect(1680, 500);
    line.kind = LayerKind::line;
    line.lineShape = LineShape::arc;
    doc.scenes.front().layers = {line};
    EditorWindow* w = open(doc);
    QTest::qWait(350);
    activate(w);
    EditorState& s = w->state();
    s.setSelectedLayerIDs({line.id});
    // The playhead is set to 1 so that any rewind would be seen as 0.
    s.setPlayhead(1);
    QCoreApplication::processEvents();
    QSlider* bend = nullptr;
    for (auto* slider : w->inspectorPanel()->findChildren<QSlider*>())
        if (slider->accessibleName() == QLatin1String("Bend") && slider->isVisible())
            bend = slider;
    ASSERT_NE(bend, nullptr);
    bend->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(bend->hasFocus());
    const int before = bend->value();
    // Left lowers the slider and changes the arc's bend, while x stays at 1680.
    QTest::keyClick(bend, Qt::Key_Left);
    EXPECT_EQ(s.activeScene().layers[0].transform.x, 1680);
    EXPECT_LT(bend->value(), before);
    EXPECT_NE(s.activeScene().layers[0].lineArcBend, line.lineArcBend);

    QComboBox* shadow = nullptr;
    for (auto* combo : w->inspectorPanel()->findChildren<QComboBox*>())
        if (combo->accessibleName() == QLatin1String("Shadow") && combo->isVisible())
            shadow = combo;
    ASSERT_NE(shadow, nullptr);
    shadow->setFocus(Qt::MouseFocusReason);
    // The layer's y stays 500, so Down went to the list and not to a nudge.
    QTest::keyClick(shadow, Qt::Key_Down); // a closed pop-up button picks the next entry
    EXPECT_EQ(shadow->currentIndex(), 1);
    EXPECT_EQ(s.activeScene().layers[0].transform.y, 500);
    // With the list open it is the active pop-up, and its focus widget is the second place a key
    // can arrive.
    shadow->showPopup();
    QWidget* list = QApplication::activePopupWidget();
    ASSERT_NE(list, nullptr);
    // The key goes where the window system sends it: the window's focus (the pop-up button), or
    // the open list.
    for (QWidget* target : {static_cast<QWidget*>(shadow), list->focusWidget() ? list->focusWidget() : list}) {
        // The first Escape closed the list, so it is opened again before the second target gets
        // its key.
        if (!shadow->view()->isVisible())
            shadow->showPopup();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(s.playhead(), 1) << target->metaObject()->className();
    }
    // Escape closed the list without changing the picked entry and without rewinding.
    EXPECT_FALSE(shadow->view()->isVisible());
    EXPECT_EQ(shadow->currentIndex(), 1);
}

// Renaming a row in the window: Return commits the name and hands the keys back to the list, so
// the arrows walk the rows again instead of nudging the layer.
TEST_F(WindowTest, ReturnInTheRenameFieldHandsTheKeysBackToTheList)
{
    EditorWindow* w = open();
    QTest::qWait(350);
    auto* panel = w->findChild<LayerPanel*>();
    ASSERT_NE(panel, nullptr);
    // The list shows layers front first, so layers[2] is its top row and Down from it reaches
    // layers[1].
    const auto& layers = w->state().activeScene().layers; // rows front first: [2], [1], [0]
    const Uuid front = layers[2].id;
    activate(w);
    w->state().setSelectedLayerIDs({front});
    panel->startRename(front);
    ASSERT_TRUE(panel->renameField()->hasFocus());
    panel->renameField()->setText(QStringLiteral("Front"));
    // Return commits the name and moves the focus to the list view.
    QTest::keyClick(panel->renameField(), Qt::Key_Return);
    EXPECT_EQ(w->state().activeScene().layers[2].name, "Front");
    EXPECT_TRUE(panel->listView()->hasFocus());
    const double y = w->state().activeScene().layers[2].transform.y;
    // Down selects the next row, and the renamed layer's y is unchanged, so the key did not nudge
    // it.
    QTest::keyClick(panel->listView(), Qt::Key_Down);
    EXPECT_EQ(w->state().selectedLayerIDs(), OrderedSet<Uuid>{layers[1].id});
    EXPECT_EQ(w->state().activeScene().layers[2].transform.y, y);
}

TEST_F(WindowTest, UndoHeldBackWhileTheGateIsOpen)
{
    EditorWindow* w = open();
    QTest::qWait(350);
    const Uuid id = w->state().activeScene().layers[0].id;
    w->state().setSelectedLayerIDs({id});
    activate(w);
    w->canvas()->setFocus();
    QTest::keyClick(w->canvas(), Qt::Key_Right);
    ASSERT_EQ(w->state().activeScene().layers[0].transform.x, 101);
    // The gate opens after a real nudge, so undo or redo would move x away from 101 if either went
    // through.
    w->state().openNumericUndoGate();
    ASSERT_TRUE(w->state().gateOpen());
    QTest::keyClick(w->canvas(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w->canvas(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->state().activeScene().layers[0].transform.x, 101);
    // The gate is cancelled so that it is not left open past the end of the test.
    w->state().cancelNumericUndoGate();
}

TEST_F(WindowTest, ClosingAnnouncesItsOwnEditorOnce)
{
    EditorWindow* a = open();
    open();
    std::vector<QVariantMap> closing;
    auto c =
        QObject::connect(CommandHub::shared(), &CommandHub::posted, [&](const QString& name, const QVariantMap& info) {
            if (name == QLatin1String("KNTEditorWindowClosing"))
                closing.push_back(info);
        });
    // Closing stops a window that is playing.
    a->state().setPlaying(true);
    a->close();
    EXPECT_FALSE(a->state().isPlaying());
    // Destroying the window after its close must add no second notice, so exactly one is counted,
    // carrying a's editor ID.
    windows.front().reset(); // destroying the window after its close does not announce it again
    QObject::disconnect(c);
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(cmd::readUuid(closing[0], "editorID"), states.front()->editorId());
}

TEST_F(WindowTest, TextDropsAreRefused)
{
    EditorWindow* w = open();
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // Plain text is turned away at the drag's enter, so no drop can follow.
    QDragEnterEvent enterText(QPoint(700, 400), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->centralWidget(), &enterText);
    EXPECT_FALSE(enterText.isAccepted());
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
    // A local file URL is taken; the check is made on entry, with no file read.
    QDragEnterEvent enterFile(QPoint(700, 400), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w->centralWidget(), &enterFile);
    EXPECT_TRUE(enterFile.isAccepted());
}

// ---- the span sheets, opened as the menu opens them -----------------------------------------------

// Posts `name` and runs `interact` on the `Sheet` it opens, once active; a sheet left open is
// cancelled. False when no such sheet opened.
template <typename Sheet>
bool onSheet(const char* name, const std::function<void(Sheet*)>& interact)
{
    // seen is read once post returns. A sheet opened modally is found, used and closed inside that
    // call; if none opens, the result is false.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<Sheet*>(QApplication::activeModalWidget());
        // seen keeps the interaction to a single run even if the timer fires again before it
        // stops.
        if (!sheet || seen)
            return;
        seen = true;
        poll.stop();
        QApplication::setActiveWindow(sheet);
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        interact(sheet);
        // Rejecting any sheet still open ends the modal loop, so post can return.
        if (sheet->isVisible())
            sheet->reject();
    });
    poll.start();
    CommandHub::shared()->post(QString::fromLatin1(name));
    return seen;
}

void postArrow(bool up, bool shift = false)
{
    // Posts the arrow command the menu sends, with the Shift flag in its info, as a key would
    // reach a sheet field.
    CommandHub::shared()->post(QString::fromLatin1(up ? cmd::arrowStepUp : cmd::arrowStepDown),
                               cmd::arrowStepInfo(shift));
}

class SpanSheetTest : public WindowTest {
protected:
    // The span order in the vector is not time order: [0,1], [2,3], [1,1.5] in a 4 s scene, and
    // all three are selected.
    void SetUp() override
    {
        WindowTest::SetUp();
        layer.spans = {TimeSpan(0, 1), TimeSpan(2, 3), TimeSpan(1, 1.5)};
        TweenDocument doc;
        doc.scenes.front().duration = 4;
        doc.scenes.front().layers = {layer};
        w = open(doc);
        // After this pause, applying a sheet adds an undo step that the tests can read.
        QTest::qWait(350); // the open sequence turns undo recording on
        activate(w);
        select(3);
    }
    void select(std::size_t count)
    {
        // Selects the first count spans in vector order, by the layer's ID and each span's ID.
        OrderedSet<TimelineItemRef> items;
        for (std::size_t i = 0; i < count; ++i)
            items.insert(TimelineItemRef::span(layer.id, layer.spans[i].id));
        w->state().setTimelineSelection(items);
    }
    // Reads the document as it is now, not the copied layer, whose spans keep their first times.
    const TimeSpan& span(std::size_t i) const { return w->state().activeScene().layers[0].spans[i]; }
    SpanSheetInputs& inputs() { return w->state().sheetInputs().spanSheets; }

    Layer layer = rect(0, 0);
    EditorWindow* w = nullptr;
};

TEST_F(SpanSheetTest, FewerThanTwoSpansOpenNoSheet)
{
    // With one span selected, neither command opens a sheet, so onSheet reports false for both.
    select(1);
    for (const char* name : {cmd::distributeSpans, cmd::staggerSpans})
        EXPECT_FALSE(onSheet<QDialog>(name, [](QDialog*) {})) << name;
}

// The gap field has the keys when the sheet opens, its kept text selected; typing, arrows and
// Escape keep the gap for the next opening; Return applies it.
TEST_F(SpanSheetTest, DistributeStepsCancelsAndApplies)
{
    // The undo count is taken first so that cancelling can be shown to leave no step.
    const int steps = w->state().undoStack().count();
    ASSERT_TRUE(onSheet<DistributeSpansSheet>(cmd::distributeSpans, [&](DistributeSpansSheet* sheet) {
        EXPECT_EQ(sheet->width(), 460);
        EXPECT_EQ(sheet->preview()->plan().size(), 3u);
        NumberField* field = sheet->gapField();
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->selectedText(), "0.0");
        // Up steps the gap 0.0 to 0.1, and Shift+Up adds ten steps more, 1.0, giving 1.10.
        QTest::keyClick(field, Qt::Key_Up);
        QTest::keyClick(field, Qt::Key_Up, Qt::ShiftModifier);
        EXPECT_EQ(field->text(), "1.10");
        EXPECT_EQ(inputs().distributeGap, "1.10");
        // In start order [0,1], [1,1.5], [2,3]: the first ends at 1, then gap 1.1, the 0.5 span,
        // and gap 1.1 again, so the last starts at 3.7.
        EXPECT_EQ(sheet->preview()->plan().back().start, 1 + 1.1 + 0.5 + 1.1);
        // Once the focus is on the button, a posted arrow no longer changes the gap.
        sheet->confirmButton()->setFocus(); // the field has lost focus: arrows change nothing
        postArrow(true);
        EXPECT_EQ(inputs().distributeGap, "1.10");
        // Escape cancels the sheet, but the gap text it holds stays for the next opening.
        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_FALSE(sheet->isVisible());
    }));
    EXPECT_EQ(w->state().undoStack().count(), steps);
    EXPECT_EQ(inputs().distributeGap, "1.10");

    ASSERT_TRUE(onSheet<DistributeSpansSheet>(cmd::distributeSpans, [&](DistributeSpansSheet* sheet) {
        EXPECT_EQ(sheet->gapField()->selectedText(), "1.10");
        // The kept text is selected, so this replaces it, and the spaces around 0.5 are trimmed.
        QTest::keyClicks(sheet->gapField(), " 0.5 ");
        QTest::keyClick(sheet->gapField(), Qt::Key_Return);
        EXPECT_FALSE(sheet->isVisible());
    }));
    // With a gap of 0.5, span(2) moves to 1 + 0.5 = 1.5 and ends at 2, so span(1) starts at 2 +
    // 0.5 = 2.5.
    EXPECT_EQ(w->state().undoStack().undoText(), "Distribute Spans");
    EXPECT_DOUBLE_EQ(span(2).start, 1.5);
    EXPECT_DOUBLE_EQ(span(1).start, 2.5);
}

TEST_F(SpanSheetTest, StaggerSliderResetOrderAndApply)
{
    // The amount starts at 0.5 with the curve at 0, which the label calls even spacing.
    ASSERT_TRUE(onSheet<StaggerSpansSheet>(cmd::staggerSpans, [&](StaggerSpansSheet* sheet) {
        EXPECT_EQ(sheet->width(), 540);
        EXPECT_TRUE(sheet->amountField()->hasFocus());
        EXPECT_EQ(sheet->amountField()->selectedText(), "0.5");
        EXPECT_EQ(sheet->orderPicker()->currentText(), "By start time");
        EXPECT_EQ(sheet->descriptionLabel()->text(), "Even spacing");

        // The slider runs in hundredths: 25 is kept as "0.25", and the label reads a 25% growth
        // per gap.
        sheet->curveSlider()->setValue(25);
        EXPECT_EQ(inputs().staggerCurve, "0.25");
        EXPECT_EQ(sheet->descriptionLabel()->text(), "Each gap grows by 25% (spread)");
        // Reset puts the stored curve, the slider and the label back to even spacing.
        sheet->resetButton()->click();
        EXPECT_EQ(inputs().staggerCurve, "0");
        EXPECT_EQ(sheet->curveSlider()->value(), 0);
        EXPECT_EQ(sheet->descriptionLabel()->text(), "Even spacing");

        // Shift+Down takes ten steps of 0.1 off 0.5, giving -0.50.
        QTest::keyClick(sheet->amountField(), Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(sheet->amountField()->text(), "-0.50");
        sheet->amountField()->selectAll();
        QTest::keyClicks(sheet->amountField(), "0.3");
        EXPECT_EQ(sheet->preview()->plan().size(), 3u);
        // In start order, each span starts 0.3 after the previous one: span(0) at 0, span(2) at
        // 0.3, span(1) at 0.6.
        sheet->confirmButton()->click();
    }));
    EXPECT_EQ(w->state().undoStack().undoText(), "Stagger Spans");
    EXPECT_DOUBLE_EQ(span(0).start, 0);
    EXPECT_DOUBLE_EQ(span(2).start, 0.3);
    EXPECT_DOUBLE_EQ(span(1).start, 0.6);
}

} // namespace
} // namespace knt
