/*
 * Drives the move, dilate and retime sheets as real widgets over an EditorState backed by an
 * in-memory preference store. The tests send keys and mouse events with QTest and check the scene,
 * the undo stack and the preferences. The move and dilate sheets write ripple choices into the
 * preferences while open and restore them when closed without confirming. The retime sheet applies
 * cell edits to the scene at once, keeps its own undo history, and pushes one "Retime" step on
 * closing only if something changed.
 */
#include "SheetsFixtures.h"

#include "editor/EditorState.h"
#include "sheets/MoveDilateSheets.h"
#include "sheets/RetimeSheet.h"
#include "sheets/RetimeWidgets.h"
#include "sheets/TimelineSheets.h"
#include "widgets/NumberField.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

namespace knt::test {
namespace {

// Runs queued events so that updates posted by the sheets and by state changes are applied before
// the next check.
void settle()
{
    QCoreApplication::processEvents();
}

// QTest key events reach a widget only if its window is active. The wait is capped at 500 ms and
// its result is ignored, since later checks fail anyway if activation did not happen.
void activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window, 500);
}

// A window with an editor state over one 10 s scene: layer A with pulses at 2 and 5, a span
// 3–8; pulses 2 and the span selected (selection 2 … 8).
struct WindowFixture : ::testing::Test {
    // Preferences live in memory so the tests can set and read the ripple flags directly.
    MemoryPreferenceStore prefs;
    std::unique_ptr<EditorState> state;
    QWidget window;
    Uuid layer;

    WindowFixture()
    {
        TweenDocument doc;
        TweenScene scene;
        scene.duration = 10;
        scene.fps = 30;
        Layer a = layerNamed("A");
        a.pulses = {Pulse(2), Pulse(5)};
        a.spans = {TimeSpan(3, 8)};
        // The layer id is kept before the layer is copied into the scene, and is used to build the
        // selection references.
        layer = a.id;
        scene.layers = {a};
        doc.scenes = {scene};
        state = std::make_unique<EditorState>(doc, prefs);
        const Layer& l = state->activeScene().layers[0];
        // Selecting the pulse at 2 and the span 3–8 makes the selection 2 … 8, the bounds behind
        // the clamps checked below.
        state->setTimelineSelection(OrderedSet<TimelineItemRef>(
            {TimelineItemRef::pulse(layer, l.pulses[0].id), TimelineItemRef::span(layer, l.spans[0].id)}));
        window.resize(900, 700);
        window.show();
        settle();
    }
    // Always reads the current scene, because commands replace the layers.
    const Layer& A() const { return state->activeScene().layers[0]; }
    // Select-all before typing makes the keystrokes replace the field's text instead of appending
    // to it.
    void type(QLineEdit* field, const QString& text)
    {
        activate(field->window());
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST_F(WindowFixture, MoveSheetRipplePreferencesFollowAndComeBack)
{
    prefs.setValue(editorprefs::ripplePushBefore, PreferenceValue(true));
    prefs.setValue(editorprefs::ripplePushAfter, PreferenceValue(false));
    QPointer<MoveItemsSheet> sheet = presentMoveSheet(*state, &window);
    ASSERT_TRUE(sheet);
    // The picker opens on the stored preferences: push-before alone shows as "Push Before".
    EXPECT_EQ(sheet->ripplePicker()->currentText(), QStringLiteral("Push Before"));
    // Choosing a ripple writes both flags at once, before any confirmation.
    sheet->setRipple(RetimeRipple::both);
    EXPECT_TRUE(prefs.boolValue(editorprefs::ripplePushBefore));
    EXPECT_TRUE(prefs.boolValue(editorprefs::ripplePushAfter));
    // Cancelling puts back the flags as they were when the sheet opened.
    sheet->cancelButton()->click();
    settle();
    EXPECT_TRUE(prefs.boolValue(editorprefs::ripplePushBefore));
    EXPECT_FALSE(prefs.boolValue(editorprefs::ripplePushAfter));

    // Closing by other means (the window going away) restores them as well.
    sheet = presentMoveSheet(*state, &window);
    sheet->setRipple(RetimeRipple::after);
    delete sheet.data();
    EXPECT_TRUE(prefs.boolValue(editorprefs::ripplePushBefore));
    EXPECT_FALSE(prefs.boolValue(editorprefs::ripplePushAfter));
    // Destroying the sheet also committed no move, so the pulse is still at 2.
    EXPECT_EQ(state->document().scene().layers[0].pulses[0].time, 2);
}

TEST_F(WindowFixture, MoveSheetClampsStepsAndMoves)
{
    QPointer<MoveItemsSheet> sheet = presentMoveSheet(*state, &window);
    // The move sheet leaves the numeric-field gate closed from the moment it opens.
    EXPECT_FALSE(state->gateOpen());
    type(sheet->valueField(), QStringLiteral("5"));
    // The typed 5 is clamped to +2 for the preview, so the pulse at 2 previews at 4.
    EXPECT_DOUBLE_EQ(sheet->afterTimeline()->rows()[0].start, 4); // the typed value previews, clamped
    EXPECT_DOUBLE_EQ(sheet->deltaSeconds(), 2);                   // selection 2 … 8 in 10 s
    // Tab commits the clamped value and rewrites the field in the locale with two decimals.
    QTest::keyClick(sheet->valueField(), Qt::Key_Tab);
    EXPECT_DOUBLE_EQ(sheet->deltaSeconds(), 2);
    EXPECT_EQ(sheet->valueField()->text(), formatNumberText(2, QLocale(), 2));
    sheet->valueField()->setFocus();
    // Shift+Down steps by 0.5 (2 → 1.5), and a plain Down steps by 0.05 (1.5 → 1.45).
    QTest::keyClick(sheet->valueField(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(sheet->deltaSeconds(), 1.5);
    QTest::keyClick(sheet->valueField(), Qt::Key_Down);
    EXPECT_NEAR(sheet->deltaSeconds(), 1.45, 1e-12);
    EXPECT_FALSE(state->gateOpen()); // sheet fields never open the numeric-field gate

    sheet->setMode(MoveMode::absolute);
    // In absolute mode the value is the earliest selected start, and ripple is switched off and
    // disabled.
    EXPECT_DOUBLE_EQ(sheet->value(), 2); // the earliest selected start
    EXPECT_FALSE(sheet->ripplePicker()->isEnabled());
    EXPECT_EQ(sheet->rippleMode(), TimelineRippleMode::none);
    // 2 s at the scene's 30 fps is frame 60.
    EXPECT_EQ(sheet->readoutLabel()->text(), QStringLiteral("s \u00B7 frame 60"));
    sheet->setMode(MoveMode::delta);

    // Return in the field commits the typed value, then confirms.
    type(sheet->valueField(), QStringLiteral("0.5"));
    QTest::keyClick(sheet->valueField(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    // A delta of 0.5 moves every selected item: the pulse 2 → 2.5 and the span start 3 → 3.5.
    EXPECT_DOUBLE_EQ(A().pulses[0].time, 2.5);
    EXPECT_DOUBLE_EQ(A().spans[0].start, 3.5);
    EXPECT_EQ(state->undoStack().text(state->undoStack().index() - 1), QStringLiteral("Move Selection"));
}

TEST_F(WindowFixture, MoveSheetWithNothingSelected)
{
    state->setTimelineSelection({});
    QPointer<MoveItemsSheet> sheet = presentMoveSheet(*state, &window);
    EXPECT_FALSE(sheet->messageLabel()->isHidden());
    EXPECT_TRUE(sheet->messageLabel()->isVisible());
    EXPECT_EQ(sheet->messageLabel()->text(), QStringLiteral("No timeline items are selected."));
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    // With nothing selected, no targets bound the value, so stepping stops only at the scene
    // duration of 10.
    sheet->stepBy(50);
    EXPECT_DOUBLE_EQ(sheet->value(), 10);
    sheet->reject();
}

// A change of anchor clamps the scale at once: field, button, preview and Dilate agree.
TEST_F(WindowFixture, DilateAnchorChangeClampsTheScaleEverywhere)
{
    // Selection 2 … 8 would allow 2.0 from start (8 / 6 → 1.33); use 2 … 6.
    state->mutateScene("Shorter", [](TweenScene& s) { s.layers[0].spans[0].end = 6; });
    settle();
    QPointer<DilateItemsSheet> sheet = presentDilateSheet(*state, &window);
    // Scale 2 is allowed here because the start anchor's cap for 2 … 6 is (10 − 2) / 4 = 2.
    sheet->setScale(2);
    EXPECT_DOUBLE_EQ(sheet->scale(), 2);
    sheet->anchorButton(DilateAnchor::end)->click();
    // The end anchor's cap is 6 / 4 = 1.5, so switching anchors lowers the scale immediately.
    EXPECT_DOUBLE_EQ(sheet->scale(), 1.5);
    EXPECT_EQ(sheet->valueField()->text(), formatNumberText(1.5, QLocale(), 2));
    EXPECT_EQ(sheet->readoutLabel()->text(), QStringLiteral("\u00D7 \u00B7 cap 1.50"));
    // The preview row for the pulse at 2 lands at 6 + 1.5 × (2 − 6) = 0.
    EXPECT_DOUBLE_EQ(sheet->shiftedRows()[0].start, 6 + 1.5 * (2 - 6));
    sheet->confirmButton()->click();
    settle();
    // About the end (6): the pulse at 2 goes to 0, the span's start 3 to 1.5.
    EXPECT_NEAR(A().pulses[0].time, 0, 1e-9);
    EXPECT_NEAR(A().spans[0].start, 1.5, 1e-9);
    EXPECT_EQ(state->undoStack().text(state->undoStack().index() - 1), QStringLiteral("Dilate Selection"));
}

TEST_F(WindowFixture, DilateRippleChoicesFollowTheAnchor)
{
    prefs.setValue(editorprefs::ripplePushBefore, PreferenceValue(true));
    QPointer<DilateItemsSheet> sheet = presentDilateSheet(*state, &window);
    // Only push-before is stored, so the dilate sheet opens with ripple "before".
    EXPECT_EQ(sheet->ripple(), RetimeRipple::before);
    sheet->setAnchor(DilateAnchor::end);
    EXPECT_EQ(sheet->ripple(), RetimeRipple::before);
    sheet->setAnchor(DilateAnchor::start);
    // A start anchor does not allow "before", so ripple drops to off and the change is written to
    // the preferences.
    EXPECT_EQ(sheet->ripple(), RetimeRipple::off);
    EXPECT_FALSE(prefs.boolValue(editorprefs::ripplePushBefore));
    // At scale 1.00 there is nothing to dilate, so confirm is disabled.
    EXPECT_FALSE(sheet->confirmButton()->isEnabled()); // scale 1.00
    activate(sheet);
    sheet->valueField()->setFocus();
    // Up steps the scale by 0.05.
    QTest::keyClick(sheet->valueField(), Qt::Key_Up);
    EXPECT_NEAR(sheet->scale(), 1.05, 1e-12);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    // Escape cancels, which restores the flags saved when the sheet opened.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(prefs.boolValue(editorprefs::ripplePushBefore));
    EXPECT_FALSE(prefs.boolValue(editorprefs::ripplePushAfter));
}

// ---- Retime ---------------------------------------------------------------------------------------

TEST_F(WindowFixture, RetimeSheetOpensOnceWithItsOwnDefaults)
{
    QPointer<RetimeSheet> sheet = presentRetimeSheet(*state, &window);
    ASSERT_TRUE(sheet);
    settle();
    // The sheet opens at a minimum size of 800 × 480 points.
    EXPECT_GE(sheet->width(), 800);
    EXPECT_GE(sheet->height(), 480);
    // Asking again while the sheet is open returns the same sheet instead of a second one.
    EXPECT_EQ(presentRetimeSheet(*state, &window), sheet.data());
    // The retime picker starts at "Off" regardless of the stored ripple preferences.
    EXPECT_EQ(sheet->ripplePicker()->currentText(), QStringLiteral("Off"));
    EXPECT_FALSE(sheet->undoButton()->isEnabled());
    EXPECT_FALSE(sheet->redoButton()->isEnabled());
    EXPECT_FALSE(sheet->showsEmptyState());
    // One row each for the pulses at 2 and 5 and for the span.
    EXPECT_EQ(sheet->model()->rowCount(), 3);
    // The choice made here is not carried over: after Done, the sheet reopens at "Off".
    sheet->ripplePicker()->setCurrentIndex(3);
    sheet->doneButton()->click();
    settle();
    // Done destroys the sheet, so the guarded pointer becomes null.
    EXPECT_FALSE(sheet);
    EXPECT_EQ(state->undoStack().count(), 0); // nothing committed, no step
    sheet = presentRetimeSheet(*state, &window);
    EXPECT_EQ(sheet->ripplePicker()->currentText(), QStringLiteral("Off"));
    sheet->reject();
}

TEST_F(WindowFixture, RetimeEmptyScene)
{
    state->mutateScene("Clear", [](TweenScene& s) { s.layers.clear(); });
    settle();
    QPointer<RetimeSheet> sheet = presentRetimeSheet(*state, &window);
    // With no layers there are no rows, so the empty state is shown instead of the table.
    EXPECT_TRUE(sheet->showsEmptyState());
    EXPECT_EQ(sheet->emptyTitle()->text(), QStringLiteral("Nothing to retime yet."));
    sheet->reject();
}

TEST_F(WindowFixture, RetimeCellsStepUndoInsideAndCloseAsOneStep)
{
    // Shortening the span to 3–3.3 makes its duration cell read 0.300.
    state->mutateScene("Span", [](TweenScene& s) { s.layers[0].spans[0].end = 3.3; });
    settle();
    // Sheet edits are measured against this undo index, taken before the sheet opens.
    const int base = state->undoStack().index();
    QPointer<RetimeSheet> sheet = presentRetimeSheet(*state, &window);
    settle();
    const QString spanId = QString::fromStdString("span:" + A().spans[0].id.toString());
    RetimeCellEditor* cell = sheet->openCell(spanId, RetimeTableModel::DurationColumn);
    ASSERT_TRUE(cell);
    cell->field()->setFocus();
    settle();
    EXPECT_EQ(cell->field()->text(), QStringLiteral("0.300"));
    // Shift+Up adds 1 s to the duration, and the scene changes at once: end 3.3 → 4.3.
    QTest::keyClick(cell->field(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_NEAR(A().spans[0].end, 4.3, 1e-9);
    EXPECT_EQ(cell->field()->text(), QStringLiteral("1.300")); // shown while focused
    QTest::keyClick(cell->field(), Qt::Key_Return);            // the shown text commits nothing new
    EXPECT_NEAR(A().spans[0].end, 4.3, 1e-9);
    EXPECT_TRUE(sheet->isVisible()); // Return in a cell keeps the sheet
    EXPECT_TRUE(sheet->undoButton()->isEnabled());

    // Ctrl+Z in the focused cell is the sheet's undo, never the editor's.
    QTest::keyClick(cell->field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NEAR(A().spans[0].end, 3.3, 1e-9);
    EXPECT_EQ(state->undoStack().index(), base);
    EXPECT_TRUE(sheet->redoButton()->isEnabled());
    EXPECT_EQ(cell->field()->text(), QStringLiteral("0.300")); // the focused cell shows the restored value
    // Ctrl+Shift+Z redoes within the sheet.
    QTest::keyClick(cell->field(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NEAR(A().spans[0].end, 4.3, 1e-9);

    // Typing commits on Return; the text stays as typed.
    cell = sheet->openCell(spanId, RetimeTableModel::StartColumn);
    ASSERT_TRUE(cell);
    cell->field()->setFocus();
    cell->field()->selectAll();
    QTest::keyClicks(cell->field(), QStringLiteral("3.25"));
    QTest::keyClick(cell->field(), Qt::Key_Return);
    EXPECT_NEAR(A().spans[0].start, 3.25, 1e-9);
    cell->field()->selectAll();
    // "nan" does not parse, so Return leaves the start at 3.25 and the field falls back to the
    // current value in three decimals.
    QTest::keyClicks(cell->field(), QStringLiteral("nan"));
    QTest::keyClick(cell->field(), Qt::Key_Return);
    EXPECT_NEAR(A().spans[0].start, 3.25, 1e-9);
    EXPECT_EQ(cell->field()->text(), QStringLiteral("3.250"));

    // Escape closes: one step "Retime" whose undo restores the scene from before the opening.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet && sheet->isVisible());
    EXPECT_EQ(state->undoStack().index(), base + 1);
    EXPECT_EQ(state->undoStack().text(base), QStringLiteral("Retime"));
    // Undoing the single step restores both the start and the end that the span had before the
    // sheet opened.
    state->undo();
    EXPECT_NEAR(A().spans[0].start, 3, 1e-9);
    EXPECT_NEAR(A().spans[0].end, 3.3, 1e-9);
}

// Focus passing through a cell whose value shows rounded commits nothing.
TEST_F(WindowFixture, RetimeFocusThroughARoundedValueChangesNothing)
{
    state->mutateScene("Exact", [](TweenScene& s) { s.layers[0].pulses[1].time = 1.23456; });
    settle();
    const int base = state->undoStack().index();
    QPointer<RetimeSheet> sheet = presentRetimeSheet(*state, &window);
    settle();
    RetimeCellEditor* cell =
        sheet->openCell(QString::fromStdString("pulse:" + A().pulses[1].id.toString()), RetimeTableModel::StartColumn);
    ASSERT_TRUE(cell);
    cell->field()->setFocus();
    QTest::keyClick(cell->field(), Qt::Key_Return);
    sheet->doneButton()->setFocus();
    settle();
    EXPECT_DOUBLE_EQ(A().pulses[1].time, 1.23456);
    EXPECT_FALSE(sheet->undoButton()->isEnabled());
    sheet->doneButton()->click();
    settle();
    EXPECT_EQ(state->undoStack().index(), base);
}

} // namespace
} // namespace knt::test

namespace knt::test {
namespace {

// The grip scrubs from the value it had when the drag began; a duration never goes below 0.
TEST_F(WindowFixture, RetimeGripScrubsADurationFromItsBaseline)
{
    state->mutateScene("Span", [](TweenScene& s) { s.layers[0].spans[0].end = 3.3; });
    settle();
    QPointer<RetimeSheet> sheet = presentRetimeSheet(*state, &window);
    settle();
    const QString spanId = QString::fromStdString("span:" + A().spans[0].id.toString());
    RetimeCellEditor* cell = sheet->openCell(spanId, RetimeTableModel::DurationColumn);
    ASSERT_TRUE(cell);
    // The grip scrubs at 0.01 s per point, measured from the press position.
    RetimeScrubGrip* grip = cell->grip();
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, QPoint(8, 11));
    // Dragging 50 points left asks for 0.3 − 0.5. The duration stops at 0, so the end sits on the
    // start at 3.0.
    QTest::mouseMove(grip, QPoint(8 - 50, 11));
    EXPECT_DOUBLE_EQ(A().spans[0].end, 3.0); // 0.3 − 0.5 → 0
    // The offset is taken from the press against the duration the drag began with. So +20 points
    // gives 0.3 + 0.2 = 0.5, not 0 + 0.2.
    QTest::mouseMove(grip, QPoint(8 + 20, 11));
    EXPECT_NEAR(A().spans[0].end, 3.5, 1e-9); // 0.3 + 0.2, from the baseline
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, QPoint(8 + 20, 11));
    EXPECT_FALSE(grip->scrubbing());
    // The scrubbed edit counts as a change, so Done pushes one "Retime" step.
    sheet->doneButton()->click();
    settle();
    EXPECT_EQ(state->undoStack().text(state->undoStack().index() - 1), QStringLiteral("Retime"));
}

} // namespace
} // namespace knt::test
