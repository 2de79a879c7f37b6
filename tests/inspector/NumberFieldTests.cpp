// Every kind of number field (a layer row, scene rows, an item editor's row) driven through the same
// gestures as a person would: typed value then Tab and Escape in the next field, arrow steps then
// Tab or Escape, a label drag, and text that is not a number. Asserted on the document, the field's
// text and the undo stack.

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/SceneEditor.h"
#include "inspector/items/ItemEditors.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/LayerLookup.h"

#include "InspectorFixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <functional>

using namespace knt;
using namespace knt::inspector;

namespace {

// The document has a 10 s scene and one layer "Card" with y 640, a 0–10 span and an opacity key at
// 1.5. These are the `start` values listed in `fieldKinds`.
struct Harness : PreferencesFixture {
    std::unique_ptr<EditorState> state;
    std::unique_ptr<InspectorPanel> panel;
    Uuid card;

    Harness()
    {
        TweenDocument doc;
        doc.scenes[0].duration = 10;
        Layer l;
        l.name = "Card";
        l.transform.y = 640;
        l.spans = {TimeSpan(0, 10)};
        l.keyframes = {Keyframe(AnimatableProperty::opacity, 1.5, KeyValue::number(1))};
        card = l.id;
        doc.scenes[0].layers = {l};
        state = std::make_unique<EditorState>(doc, prefs);
        // Posted messages are swallowed so that edits made by the tests have nowhere to go outside
        // the panel.
        state->setPostHandler([](const QString&, const QVariantMap&) {});
        panel = std::make_unique<InspectorPanel>(*state);
        // Installs the item-editor factory, so selecting a keyframe shows a `KeyframeEditor`
        // inside the panel.
        panel->setItemEditorFactory([this](const InspectorTarget& t, QWidget* parent) {
            return makeItemEditor(t, *state, panel->engine(), parent);
        });
        panel->resize(300, 900);
        panel->show();
        state->followTextFocus(panel.get());
        endTurn();
    }
    ~Harness()
    {
        // Text-focus following is unhooked before the panel it points at is destroyed, the reverse
        // of the constructor's order.
        state->followTextFocus(nullptr);
        panel.reset();
    }
    // Dereferenced without a check: each test keeps the card in the active scene.
    const Layer& layer() const { return *findLayerPtr(state->activeScene().layers, card); }
    void focus(QWidget* w)
    {
        // The window is made active before focusing, so that `setFocus` leads to a real focus-in.
        // `endTurn` then lets the focus events run.
        panel->activateWindow();
        QApplication::setActiveWindow(panel.get());
        w->setFocus(Qt::TabFocusReason);
        endTurn();
    }
    // The drag presses at x=10 and makes four moves of `dx * step / 4` with integer division. For
    // dx=7 that is offsets 1, 3, 5 and 7, and the release lands on the full dx.
    void drag(QWidget* label, int dx)
    {
        const QPoint start(10, label->height() / 2);
        QTest::mousePress(label, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(label, start + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(label, Qt::LeftButton, {}, start + QPoint(dx, 0));
        endTurn();
    }
    QString undoText() { return state->undoStack().undoText(); }
    QString shown(double v) { return panel->engine().formatNumber(v); }
};

// One kind of field: how to reach it, the field after it, and what its gestures give.
struct FieldKind {
    const char* name;
    std::function<void(Harness&)> target; // makes the panel show the field's editor
    std::function<NumberRow*(Harness&)> row;
    std::function<NumberRow*(Harness&)> next;
    std::function<double(Harness&)> value; // what the document holds
    double start;                          // the value before any gesture
    double typed;                          // a typed value
    double step;                           // one Up press
    int dx;                                // a label drag of dx points …
    double scrubbed;                       // … gives this
    QString editName;                      // the step of typed values and arrow steps
    QString scrubName;                     // the step of a drag
    // Holds after every gesture (for the duration: spans that ended at the scene end follow it).
    std::function<void(Harness&)> invariant = [](Harness&) {};
};

// Index 3, the keyframe Time field, is also used directly by `KeyframeTimeField` below. The scrub
// numbers trace as 640+7=647 and 1080+7=1087, 10+3=13 for Duration, and 1.5+0.7=2.2 for Time at
// 0.1 per point.
std::vector<FieldKind> fieldKinds()
{
    auto layerRow = [](const char* id) { return [id](Harness& h) { return h.panel->layerEditor()->numberRow(id); }; };
    auto sceneRow = [](const char* label) {
        return [label](Harness& h) { return h.panel->sceneEditor()->row(QString::fromUtf8(label)); };
    };
    auto selectCard = [](Harness& h) {
        h.state->setSelectedLayerIDs({h.card});
        h.panel->refreshNow();
    };
    auto selectNothing = [](Harness& h) { h.panel->refreshNow(); };
    // The layer, the timeline item and the keyframe id are all set, so the panel resolves to the
    // keyframe editor.
    auto selectKey = [](Harness& h) {
        const Uuid key = h.layer().keyframes[0].id;
        h.state->setSelectedLayerIDs({h.card});
        h.state->setTimelineSelection({TimelineItemRef::keyframe(h.card, key)});
        h.state->setSelectedKeyframeID(key);
        h.panel->refreshNow();
    };
    auto keyRow = [](bool time) {
        return [time](Harness& h) {
            auto* editor = h.panel->findChild<KeyframeEditor*>();
            // Yields null while no `KeyframeEditor` is shown; `SetUp` asserts the rows are
            // non-null.
            return editor ? (time ? editor->timeRow() : editor->waitRow()) : nullptr;
        };
    };
    return {
        {"layer Y", selectCard, layerRow("y"), layerRow("rotation"), [](Harness& h) { return h.layer().transform.y; },
         640, 500, 1, 7, 647, "Edit Y", "Scrub Y"},
        {"scene Height", selectNothing, sceneRow("Height"), sceneRow("FPS"),
         [](Harness& h) { return h.state->activeScene().height; }, 1080, 500, 1, 7, 1087, "Edit Scene Height",
         "Edit Scene Height"},
        {"scene Duration", selectNothing, sceneRow("Duration (s)"), sceneRow("End Pause"),
         [](Harness& h) { return h.state->activeScene().duration; }, 10, 12, 0.1, 3, 13, "Edit Duration",
         "Edit Duration",
         [](Harness& h) { EXPECT_NEAR(h.layer().spans[0].end, h.state->activeScene().duration, 1e-9); }},
        {"keyframe Time", selectKey, keyRow(true), keyRow(false),
         [](Harness& h) { return h.layer().keyframes[0].time; }, 1.5, 3, 0.1, 7, 2.2, "Edit Keyframe Time",
         "Edit Keyframe Time"},
    };
}

// The test parameter is an index into `fieldKinds()`. `kind` is initialized before `h` because it
// is declared first, and it needs no harness.
class NumberFields : public ::testing::TestWithParam<std::size_t> {
protected:
    FieldKind kind = fieldKinds()[GetParam()];
    Harness h;
    NumberRow* row = nullptr;
    NumberRow* next = nullptr;

    void SetUp() override
    {
        kind.target(h);
        row = kind.row(h);
        next = kind.next(h);
        ASSERT_NE(row, nullptr);
        ASSERT_NE(next, nullptr);
        // Fails the setup if the document does not start from the value the gestures are measured
        // against.
        ASSERT_DOUBLE_EQ(kind.value(h), kind.start);
    }
    void type(const QString& text)
    {
        h.focus(row->field());
        // Selects all the text first, so the typed keys replace the old number instead of
        // appending to it.
        row->field()->selectAll();
        QTest::keyClicks(row->field(), text);
    }
    // Tab is simulated by focusing the next field with `Qt::TabFocusReason`, not by sending a key.
    void tab() { h.focus(next->field()); }
};

} // namespace

TEST_P(NumberFields, TypedValueSurvivesEscapeInTheNextField)
{
    type(h.shown(kind.typed));
    tab();
    EXPECT_DOUBLE_EQ(kind.value(h), kind.typed);
    // Escape in the next field must not undo the value already committed by leaving the first
    // field.
    QTest::keyClick(next->field(), Qt::Key_Escape);
    endTurn();
    EXPECT_DOUBLE_EQ(kind.value(h), kind.typed) << kind.name;
    kind.invariant(h);
    ASSERT_EQ(h.state->undoStack().count(), 1) << kind.name;
    EXPECT_EQ(h.undoText(), kind.editName);
    EXPECT_TRUE(h.state->undo());
    EXPECT_DOUBLE_EQ(kind.value(h), kind.start);
    kind.invariant(h);
}

TEST_P(NumberFields, StepsShowAtOnceAndTabKeepsThemAsOneStep)
{
    h.focus(row->field());
    for (int i = 1; i <= 2; ++i) {
        QTest::keyClick(row->field(), Qt::Key_Up);
        endTurn();
        EXPECT_NEAR(kind.value(h), kind.start + i * kind.step, 1e-9) << kind.name;
        // Each Up press is expected to reach both the document and the field's text before the
        // field loses focus.
        EXPECT_EQ(row->field()->text(), h.shown(kind.value(h))) << kind.name << " step " << i;
        kind.invariant(h);
    }
    tab();
    EXPECT_NEAR(kind.value(h), kind.start + 2 * kind.step, 1e-9) << kind.name;
    EXPECT_EQ(row->field()->text(), h.shown(kind.value(h)));
    kind.invariant(h);
    next->field()->clearFocus(); // Undo waits while a field is being edited
    ASSERT_EQ(h.state->undoStack().count(), 1) << kind.name;
    EXPECT_EQ(h.undoText(), kind.editName);
    EXPECT_TRUE(h.state->undo());
    EXPECT_DOUBLE_EQ(kind.value(h), kind.start);
    kind.invariant(h);
}

TEST_P(NumberFields, EscapeThrowsStepsAway)
{
    h.focus(row->field());
    QTest::keyClick(row->field(), Qt::Key_Up);
    QTest::keyClick(row->field(), Qt::Key_Up);
    endTurn();
    // Escape discards both uncommitted steps, restores the start value and text, removes focus and
    // records no undo entry.
    QTest::keyClick(row->field(), Qt::Key_Escape);
    endTurn();
    EXPECT_DOUBLE_EQ(kind.value(h), kind.start) << kind.name;
    EXPECT_FALSE(row->field()->hasFocus());
    EXPECT_EQ(row->field()->text(), h.shown(kind.start));
    EXPECT_EQ(h.state->undoStack().count(), 0);
    kind.invariant(h);
    // Focusing again and stepping works as before (Escape is not remembered).
    h.focus(row->field());
    QTest::keyClick(row->field(), Qt::Key_Up);
    tab();
    EXPECT_NEAR(kind.value(h), kind.start + kind.step, 1e-9);
    EXPECT_EQ(h.state->undoStack().count(), 1);
}

TEST_P(NumberFields, LabelDragIsOneStep)
{
    h.drag(row->label(), kind.dx);
    EXPECT_NEAR(kind.value(h), kind.scrubbed, 1e-9) << kind.name;
    kind.invariant(h);
    // The panel is refreshed before checking the text, because a drag leaves the field's text to
    // be re-read from the document.
    h.panel->refreshNow();
    EXPECT_EQ(row->field()->text(), h.shown(kind.value(h)));
    ASSERT_EQ(h.state->undoStack().count(), 1) << kind.name;
    EXPECT_EQ(h.undoText(), kind.scrubName);
    EXPECT_TRUE(h.state->undo());
    EXPECT_DOUBLE_EQ(kind.value(h), kind.start);
}

TEST_P(NumberFields, TextThatIsNoNumberChangesNothing)
{
    type(QStringLiteral("abc"));
    // Return and then Tab each try to commit "abc"; neither may change the value or push an undo
    // step, and the text reverts to the start value.
    QTest::keyClick(row->field(), Qt::Key_Return);
    tab();
    endTurn();
    EXPECT_DOUBLE_EQ(kind.value(h), kind.start) << kind.name;
    EXPECT_EQ(h.state->undoStack().count(), 0) << kind.name;
    EXPECT_EQ(row->field()->text(), h.shown(kind.start));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, NumberFields, ::testing::Range<std::size_t>(0, fieldKinds().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             std::string n = fieldKinds()[info.param].name;
                             // Spaces are removed because test names allow only letters, digits
                             // and underscores: "layer Y" becomes "layerY".
                             std::erase(n, ' ');
                             return n;
                         });

// A typed time beyond the scene's end is kept at the end first: typed at a key already there, it
// changes nothing and records no step.
TEST(KeyframeTimeField, ValueKeptAtTheEndChangesNothing)
{
    Harness h;
    // Moves the key to t=10, the scene's end, so the typed 12 is clamped back onto the key's own
    // time.
    h.state->liveWrite(
        [&](TweenDocument& doc) { doc.modifyScene([&](TweenScene& s) { s.layers[0].keyframes[0].time = 10; }); });
    fieldKinds()[3].target(h);
    auto* editor = h.panel->findChild<KeyframeEditor*>();
    ASSERT_TRUE(editor);
    NumberRow* time = editor->timeRow();
    h.focus(time->field());
    time->field()->selectAll();
    QTest::keyClicks(time->field(), QStringLiteral("12"));
    h.focus(editor->waitRow()->field());
    // Focus is cleared so the edit ends and no field is left mid-edit when the undo count is read.
    editor->waitRow()->field()->clearFocus();
    endTurn();
    EXPECT_DOUBLE_EQ(h.layer().keyframes[0].time, 10);
    EXPECT_EQ(h.state->undoStack().count(), 0);
    EXPECT_EQ(time->field()->text(), h.shown(10));
}
