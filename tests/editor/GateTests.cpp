/*
 * Tests the numeric undo gate of EditorState: while it is open, edits to a scene collect into one
 * undo step named after the last edit, which is pushed on confirm or written back away on cancel.
 * Both operations always address the scene the gate opened on, even after the active scene
 * changes. A two-scene fixture edits the background red channel through setX, and the last test
 * drives the gate from real widget focus through followTextFocus.
 */
#include "EditorTestSupport.h"

#include "editor/EditorState.h"

#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace knt {
namespace {

using test::endTurn;

// Members are built in declaration order and destroyed in reverse, so the fake output factory is
// installed before state exists and removed only after it is gone.
class GateFixture : public ::testing::Test {
protected:
    GateFixture() : state(test::documentWithScenes({5, 5}), prefs) { }

    // Stores x scaled into the red channel (20 becomes 0.2, read back by x() as 20). It then ends
    // the turn so each call stays apart from the next one in undo grouping.
    void setX(const std::string& name, double x)
    {
        state.mutateScene(name, [x](TweenScene& s) { s.background.r = x / 100; });
        endTurn();
    }
    double x() const { return state.activeScene().background.r * 100; }

    test::FakeAudioDevice device;
    MemoryPreferenceStore prefs;
    EditorState state;
};

TEST_F(GateFixture, CommitsWhileOpenBecomeOneStepNamedAfterTheLast)
{
    setX("Start", 10);
    const int base = state.undoStack().count();
    state.openNumericUndoGate();
    state.openNumericUndoGate(); // text editing begins after focus: a clean gate takes a fresh copy
    setX("Width", 20);
    setX("Height", 30);
    // Both edits are held by the open gate, so nothing has reached the undo stack yet.
    EXPECT_EQ(state.undoStack().count(), base);
    EXPECT_EQ(state.gateActionName(), "Height");
    EXPECT_FALSE(state.undo()); // undo is held back while a field is edited
    state.confirmNumericUndoGate();
    state.confirmNumericUndoGate(); // the second of focus-out and end-editing finds it closed
    endTurn();
    // Only confirm plus the end of the turn produces the single merged step.
    ASSERT_EQ(state.undoStack().count(), base + 1);
    EXPECT_EQ(state.undoStack().undoText(), "Height");
    state.undo();
    EXPECT_DOUBLE_EQ(x(), 10);
}

TEST_F(GateFixture, FocusWithoutAnEditRecordsNothing)
{
    state.openNumericUndoGate();
    state.confirmNumericUndoGate();
    EXPECT_EQ(state.undoStack().count(), 0);
    state.openNumericUndoGate();
    state.mutate("", [](TweenDocument&) {}); // a blank name leaves the gate clean
    state.confirmNumericUndoGate();
    EXPECT_EQ(state.undoStack().count(), 0);
}

TEST_F(GateFixture, EscapeWritesTheKeptSceneBackWithoutAStep)
{
    setX("Start", 10);
    const int base = state.undoStack().count();
    state.openNumericUndoGate();
    setX("Width", 50);
    state.cancelNumericUndoGate();
    state.confirmNumericUndoGate();
    EXPECT_DOUBLE_EQ(x(), 10);
    EXPECT_EQ(state.undoStack().count(), base);
    EXPECT_FALSE(state.gateOpen());
}

TEST_F(GateFixture, MovingFromFieldToFieldGivesAStepEach)
{
    state.openNumericUndoGate();
    setX("Width", 20);
    // Reopening while dirty pushes the Width step first, so one undo returns to 20 rather than to
    // the default.
    state.openNumericUndoGate();
    setX("Height", 30);
    state.confirmNumericUndoGate();
    endTurn();
    EXPECT_EQ(state.undoStack().count(), 2);
    state.undo();
    EXPECT_DOUBLE_EQ(x(), 20);
}

TEST_F(GateFixture, ConfirmAndCancelAddressTheSceneTheGateOpenedOn)
{
    state.openNumericUndoGate();
    setX("Width", 20);
    state.setActiveSceneIndex(1);
    state.cancelNumericUndoGate();
    // Scene 0 is restored to its default even though scene 1 is active, and the active index is
    // not moved back.
    EXPECT_DOUBLE_EQ(state.document().scenes[0].background.r, TweenScene{}.background.r);
    EXPECT_EQ(state.activeSceneIndex(), 1);

    state.setActiveSceneIndex(0);
    state.openNumericUndoGate();
    setX("Width", 40);
    state.setActiveSceneIndex(1);
    const Json second = state.document().scenes[1].toJson();
    state.confirmNumericUndoGate();
    endTurn();
    state.undo();
    EXPECT_DOUBLE_EQ(state.document().scenes[0].background.r, TweenScene{}.background.r);
    // Undo touches only scene 0; the JSON taken before confirm shows scene 1 unchanged.
    EXPECT_EQ(state.document().scenes[1].toJson(), second);
}

// ---- following focus ----

struct Window {
    // A shown window with two text-like fields and one plain widget that can hold focus but is not
    // a text field.
    Window()
    {
        auto* layout = new QVBoxLayout(&widget);
        first = new QLineEdit;
        second = new QSpinBox;
        plain = new QWidget;
        plain->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(plain);
        widget.show();
    }
    void focus(QWidget* target)
    {
        // Focus changes only take effect in an active window; processEvents then delivers the
        // focus events the gate listens to.
        widget.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        target->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }
    QWidget widget;
    QLineEdit* first;
    QSpinBox* second;
    QWidget* plain;
};

TEST_F(GateFixture, FollowsFocusIntoAndOutOfTheTextFieldsOfItsOwnWindow)
{
    Window own;
    Window other;
    state.followTextFocus(&own.widget);

    own.focus(own.plain);
    EXPECT_FALSE(state.gateOpen());
    own.focus(own.first);
    EXPECT_TRUE(state.gateOpen());
    setX("Width", 20);
    own.focus(own.second); // field to field: the first field's step
    EXPECT_TRUE(state.gateOpen());
    EXPECT_EQ(state.undoStack().count(), 1);
    setX("Height", 30);
    own.focus(own.plain);
    EXPECT_FALSE(state.gateOpen());
    EXPECT_EQ(state.undoStack().count(), 2);

    own.focus(own.first);
    own.focus(own.plain); // in and out without an edit
    EXPECT_EQ(state.undoStack().count(), 2);

    // With the gate closed, setX commits straight away as its own step, taking the count from 2 to
    // 3.
    other.focus(other.first); // another window's field leaves this gate closed
    EXPECT_FALSE(state.gateOpen());
    setX("Menu", 40);
    EXPECT_EQ(state.undoStack().count(), 3);

    // A null window stops following focus, so later field focus opens no gate.
    state.followTextFocus(nullptr);
    own.focus(own.first);
    EXPECT_FALSE(state.gateOpen());
}

} // namespace
} // namespace knt
