// One number field of each host of the shared field (an inspector layer row, the Dilate sheet's
// scale, the scene strip's transition duration) driven through the same gestures as a person would:
// a typed value, text with a unit after the digits, arrow steps, a drag of the scrub label, Escape,
// and text that is no number. Asserted on the value the host holds, the field's text and the undo
// stack.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/items/ItemEditors.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/LayerLookup.h"
#include "model/PreferenceStore.h"
#include "panels/SceneStrip.h"
#include "sheets/MoveDilateSheets.h"
#include "sheets/RetimeWidgets.h"
#include "sheets/SpanSheets.h"
#include "sheets/TimelineSheets.h"
#include "widgets/NumberField.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace knt;

namespace {

// Runs queued events so deferred commits and repaints land before the next assertion.
void settle()
{
    QCoreApplication::processEvents();
}

// Key clicks only reach the field once its window is active; the wait gives up after 500 ms and
// its result is ignored.
void activate(QWidget* window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    (void)QTest::qWaitForWindowActive(window, 500);
}

// One host with its field. The values are what the host holds; `steps` the undo steps recorded.
struct Host {
    // Handed to EditorState. appPrefs is declared before previousPrefs, so it exists when its
    // address is installed as the shared Preferences; the destructor restores the earlier
    // instance.
    MemoryPreferenceStore prefs;
    Preferences appPrefs{std::make_unique<MemoryPreferenceStore>()};
    Preferences* previousPrefs = Preferences::setShared(&appPrefs);
    std::unique_ptr<EditorState> state;

    virtual ~Host() { Preferences::setShared(previousPrefs); }
    virtual NumberField* field() = 0;
    virtual ScrubLabel* label() = 0;
    virtual double value() = 0;
    // Moves the focus away from the field.
    virtual void leave() = 0;
    virtual QString shown(double v) = 0;
    // Counts every command on the undo stack, so a gesture that commits once adds exactly 1.
    int steps() { return state->undoStack().count(); }
};

// Holds one layer, Card, at y = 640 with a span over the whole 10 s scene, edited through the
// inspector's y row.
struct InspectorHost final : Host {
    std::unique_ptr<inspector::InspectorPanel> panel;
    Uuid card;

    InspectorHost()
    {
        TweenDocument doc;
        doc.scenes[0].duration = 10;
        Layer l;
        l.name = "Card";
        l.transform.y = 640;
        l.spans = {TimeSpan(0, 10)};
        card = l.id;
        doc.scenes[0].layers = {l};
        state = std::make_unique<EditorState>(doc, prefs);
        // The no-op handler keeps posted notifications from going anywhere during tests.
        state->setPostHandler([](const QString&, const QVariantMap&) {});
        panel = std::make_unique<inspector::InspectorPanel>(*state);
        panel->setItemEditorFactory([this](const inspector::InspectorTarget& t, QWidget* parent) {
            return inspector::makeItemEditor(t, *state, panel->engine(), parent);
        });
        panel->resize(300, 900);
        panel->show();
        // Focus tracking is stopped in the destructor before the panel is destroyed.
        state->followTextFocus(panel.get());
        state->setSelectedLayerIDs({card});
        panel->refreshNow();
        activate(panel.get());
        settle();
    }
    ~InspectorHost() override
    {
        state->followTextFocus(nullptr);
        panel.reset();
    }
    inspector::NumberRow* row(const char* id) { return panel->layerEditor()->numberRow(id); }
    NumberField* field() override { return row("y")->field(); }
    ScrubLabel* label() override { return row("y")->label(); }
    double value() override { return findLayerPtr(state->activeScene().layers, card)->transform.y; }
    // Focuses the rotation row and then clears focus, so the y field loses focus and commits
    // whatever it holds.
    void leave() override
    {
        row("rotation")->field()->setFocus(Qt::TabFocusReason);
        settle();
        row("rotation")->field()->clearFocus();
        settle();
    }
    // Uses the engine's own formatting, so the expected text matches the field's text character
    // for character.
    QString shown(double v) override { return panel->engine().formatNumber(v); }
};

// The Dilate sheet over pulses at 2 and 5 and a span 3–8 of a 10 s scene (selection 2 … 8).
struct DilateHost final : Host {
    QWidget window;
    QPointer<DilateItemsSheet> sheet;

    DilateHost()
    {
        TweenDocument doc;
        doc.scenes[0].duration = 10;
        Layer a;
        a.name = "A";
        a.pulses = {Pulse(2), Pulse(5)};
        a.spans = {TimeSpan(3, 8)};
        doc.scenes[0].layers = {a};
        state = std::make_unique<EditorState>(doc, prefs);
        const Layer& l = state->activeScene().layers[0];
        state->setTimelineSelection(OrderedSet<TimelineItemRef>(
            {TimelineItemRef::pulse(l.id, l.pulses[0].id), TimelineItemRef::span(l.id, l.spans[0].id)}));
        window.resize(900, 700);
        window.show();
        sheet = presentDilateSheet(*state, &window);
        settle();
        activate(sheet);
    }
    ~DilateHost() override
    {
        // The sheet may already have been closed by a test; the QPointer is null if it was
        // deleted.
        if (sheet)
            sheet->reject();
        settle();
    }
    NumberField* field() override { return sheet->valueField(); }
    ScrubLabel* label() override { return sheet->grip(); }
    // Falls back to 1.0 once the sheet is gone, for example after Escape closed it.
    double value() override { return sheet ? sheet->scale() : 1.0; }
    void leave() override
    {
        sheet->ripplePicker()->setFocus(Qt::TabFocusReason);
        settle();
    }
    QString shown(double v) override { return formatNumberText(v, QLocale(), 2); }
};

// The transition of the first of two scenes, a push of 0.5 s.
struct StripHost final : Host {
    std::unique_ptr<SceneStrip> strip;
    QPointer<TransitionPopover> popover;

    StripHost()
    {
        TweenDocument doc;
        doc.scenes = {TweenScene(), TweenScene()};
        SceneTransition t;
        t.kind = SceneTransitionKind::push;
        t.duration = 0.5;
        doc.scenes[0].transition = t;
        state = std::make_unique<EditorState>(doc, prefs);
        strip = std::make_unique<SceneStrip>(*state);
        strip->resize(900, strip->preferredHeight());
        strip->show();
        popover = strip->openTransitionPopover(0);
        settle();
        activate(popover);
    }
    ~StripHost() override
    {
        if (popover)
            popover->close();
    }
    NumberField* field() override { return popover->durationField(); }
    // Has no scrub label, so LabelDragIsOneStep is skipped for this host.
    ScrubLabel* label() override { return nullptr; }
    // The value is read back from the document, so only edits that reach the document count.
    double value() override { return state->document().scenes[0].transition->duration; }
    void leave() override
    {
        field()->clearFocus();
        settle();
    }
    QString shown(double v) override { return formatNumberText(v, QLocale(), 2); }
};

// In the inspector a typed 500 gives 1 step, each Up adds 1, and a drag of 7 points gives 647. In
// the dilate sheet Up adds 0.05, a 10-point drag gives 1.1, and nothing reaches the undo stack
// until the sheet is confirmed. The strip's drag fields are unused.
struct HostKind {
    const char* name;
    std::function<std::unique_ptr<Host>()> make;
    double start;
    double typed;      // a typed value …
    int typedSteps;    // … and the undo steps it leaves once the focus moved on
    double step;       // one Up press
    int dx;            // a drag of the scrub label of dx points …
    double scrubbed;   // … gives this
    bool escapeCloses; // Escape also closes the host (a sheet)
};

std::vector<HostKind> hostKinds()
{
    return {
        {"inspector", [] { return std::make_unique<InspectorHost>(); }, 640, 500, 1, 1, 7, 647, false},
        {"dilate", [] { return std::make_unique<DilateHost>(); }, 1, 1.2, 0, 0.05, 10, 1.1, true},
        {"strip", [] { return std::make_unique<StripHost>(); }, 0.5, 1.2, 1, 0.1, 0, 0, false},
    };
}

// Members start in declaration order: kind first, then host built from it, then field taken from
// host.
class HostFields : public ::testing::TestWithParam<std::size_t> {
protected:
    HostKind kind = hostKinds()[GetParam()];
    std::unique_ptr<Host> host = kind.make();
    NumberField* field = host->field();

    void SetUp() override
    {
        ASSERT_NE(field, nullptr);
        ASSERT_DOUBLE_EQ(host->value(), kind.start);
        ASSERT_EQ(field->text(), host->shown(kind.start));
    }
    void focus()
    {
        field->setFocus(Qt::TabFocusReason);
        settle();
    }
    // Selecting all first makes the typed text replace the current text instead of adding to it.
    void type(const QString& text)
    {
        focus();
        field->selectAll();
        QTest::keyClicks(field, text);
        settle();
    }
    void press(Qt::Key key)
    {
        QTest::keyClick(field, key);
        settle();
    }
};

} // namespace

// A typed value commits when focus leaves: one undo step, or none for the dilate sheet.
TEST_P(HostFields, TypedValueIsOneStep)
{
    type(host->shown(kind.typed));
    host->leave();
    EXPECT_NEAR(host->value(), kind.typed, 1e-9) << kind.name;
    EXPECT_EQ(field->text(), host->shown(kind.typed));
    EXPECT_EQ(host->steps(), kind.typedSteps) << kind.name;
}

// Text such as "500px" is never applied, neither while typing nor on Return, and the field shows
// the start value again.
TEST_P(HostFields, TextWithAUnitChangesNothing)
{
    type(host->shown(kind.typed) + QStringLiteral("px"));
    EXPECT_DOUBLE_EQ(host->value(), kind.start) << kind.name << " while typing";
    press(Qt::Key_Return);
    host->leave();
    EXPECT_DOUBLE_EQ(host->value(), kind.start) << kind.name;
    EXPECT_EQ(host->steps(), 0) << kind.name;
    EXPECT_EQ(field->text(), host->shown(kind.start));
}

// Each Up applies at once, yet the two presses still leave only typedSteps undo entries once focus
// leaves.
TEST_P(HostFields, StepsShowAtOnceAndMakeOneStep)
{
    focus();
    for (int i = 1; i <= 2; ++i) {
        press(Qt::Key_Up);
        EXPECT_NEAR(host->value(), kind.start + i * kind.step, 1e-9) << kind.name << " step " << i;
        EXPECT_EQ(field->text(), host->shown(host->value())) << kind.name;
    }
    host->leave();
    EXPECT_NEAR(host->value(), kind.start + 2 * kind.step, 1e-9) << kind.name;
    EXPECT_EQ(host->steps(), kind.typedSteps) << kind.name;
}

// Escape after two steps leaves no undo step. The window and field are watched through QPointer
// because for a sheet Escape may destroy them.
TEST_P(HostFields, EscapePutsBackTheValueHeldAtFocus)
{
    focus();
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    QPointer<QWidget> window = field->window();
    QPointer<NumberField> guard = field;
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_EQ(host->steps(), 0) << kind.name;
    if (kind.escapeCloses) {
        // The sheet closes and applies nothing.
        EXPECT_TRUE(!window || !window->isVisible()) << kind.name;
        return;
    }
    EXPECT_DOUBLE_EQ(host->value(), kind.start) << kind.name;
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(field->text(), host->shown(kind.start));
}

// The drag arrives as four moves and one release, and must still collapse into a single undo step.
TEST_P(HostFields, LabelDragIsOneStep)
{
    ScrubLabel* label = host->label();
    if (!label)
        GTEST_SKIP() << kind.name << " has no scrub label";
    const QPoint start(4, label->height() / 2);
    QTest::mousePress(label, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(label, start + QPoint(kind.dx * step / 4, 0));
    QTest::mouseRelease(label, Qt::LeftButton, {}, start + QPoint(kind.dx, 0));
    settle();
    EXPECT_NEAR(host->value(), kind.scrubbed, 1e-9) << kind.name;
    EXPECT_EQ(field->text(), host->shown(host->value()));
    EXPECT_EQ(host->steps(), kind.typedSteps) << kind.name;
}

TEST_P(HostFields, TextThatIsNoNumberChangesNothing)
{
    type(QStringLiteral("abc"));
    press(Qt::Key_Return);
    host->leave();
    EXPECT_DOUBLE_EQ(host->value(), kind.start) << kind.name;
    EXPECT_EQ(host->steps(), 0) << kind.name;
    EXPECT_EQ(field->text(), host->shown(kind.start));
}

// Each test runs once per row of hostKinds, named after the row.
INSTANTIATE_TEST_SUITE_P(EveryHost, HostFields, ::testing::Range<std::size_t>(0, hostKinds().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return hostKinds()[info.param].name;
                         });

// The Dilate button follows a typed scale at once, as the preview does: no Return needed.
TEST(DilateSheetField, ButtonFollowsTypedScale)
{
    // At the starting scale of 1 the confirm button is off; typing 1.2 turns it on without Return,
    // and appending "x" makes the text invalid, so the scale falls back to 1 and the button turns
    // off.
    DilateHost host;
    NumberField* field = host.field();
    EXPECT_FALSE(host.sheet->confirmButton()->isEnabled());
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, host.shown(1.2));
    settle();
    EXPECT_DOUBLE_EQ(host.sheet->scale(), 1.2);
    EXPECT_TRUE(host.sheet->confirmButton()->isEnabled());
    QTest::keyClicks(field, QStringLiteral("x"));
    settle();
    EXPECT_DOUBLE_EQ(host.sheet->scale(), 1);
    EXPECT_FALSE(host.sheet->confirmButton()->isEnabled());
}

// The span sheets keep their texts in the window: Escape cancels the sheet and keeps what was
// typed; a step rewrites the text with two decimals; text that is no number is taken back.
TEST(DistributeSheetField, EscapeKeepsTheTypedGap)
{
    // The sheet writes its text straight into inputs: 0.75 as typed, 0.85 after one Up, with the
    // invalid "0.85s" not taken. Escape hides the sheet and keeps 0.85.
    SpanSheetInputs inputs;
    QWidget window;
    window.show();
    auto* sheet = new DistributeSpansSheet(inputs, {}, 10, {}, &window);
    sheet->show();
    activate(sheet);
    NumberField* field = sheet->gapField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0.75"));
    EXPECT_EQ(inputs.distributeGap, QStringLiteral("0.75"));
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(inputs.distributeGap, QStringLiteral("0.85"));
    QTest::keyClicks(field, QStringLiteral("s"));
    EXPECT_EQ(inputs.distributeGap, QStringLiteral("0.85"));
    QTest::keyClick(field, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(inputs.distributeGap, QStringLiteral("0.85"));
    // The sheet is deleted before window goes out of scope, so the parent never deletes it a
    // second time.
    delete sheet;
}
