// The item editors inside the panel on a real editor state: driven by QTest events, asserted on the
// document, the undo stack and the selections.

#include "core/Preferences.h"
#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/items/ItemEditors.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/LayerLookup.h"
#include "model/PreferenceStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::inspector;

namespace {

// Runs the item editors inside a live InspectorPanel, driven by real key and mouse events, and
// checks the document, the undo stack and the selections afterwards. Harness builds a two-layer
// scene: a text layer "Card" and a rectangle "Other". It installs a private shared Preferences for
// each test and restores the previous one on teardown. Each test sets a selection, calls
// editor<T>() so the panel rebuilds synchronously, then types, scrubs or clicks. endTurn flushes
// queued events so deferred commits and refreshes land before the next assertion.
void endTurn()
{
    QCoreApplication::processEvents();
}

// Sets up one scene with a 20 s default duration. Card has opacity keys at 1.5 and 5 and one span
// from 1 to 2.5. Other has an x key at 6, spans 0–2 and 3–6, and a pulse at 7.
struct Harness {
    MemoryPreferenceStore prefs;
    // Application-wide preferences backed by their own in-memory store, kept apart from prefs,
    // which feeds the editor state.
    Preferences appPrefs{std::make_unique<MemoryPreferenceStore>()};
    // Holds whatever Preferences::setShared returned so the destructor can put it back, which
    // keeps one test's settings out of the next.
    Preferences* previous = nullptr;
    std::unique_ptr<EditorState> state;
    std::unique_ptr<InspectorPanel> panel;
    Uuid card, other;

    explicit Harness(double duration = 20)
    {
        previous = Preferences::setShared(&appPrefs);
        TweenDocument doc;
        // The duration bounds every clamp the tests check, such as a pulse pushed to 20 or a wait
        // held at 0 in a 5 s scene.
        doc.scenes[0].duration = duration;
        Layer a;
        a.name = "Card";
        a.kind = LayerKind::text;
        a.keyframes = {Keyframe(AnimatableProperty::opacity, 1.5, KeyValue::number(1)),
                       Keyframe(AnimatableProperty::opacity, 5, KeyValue::number(0))};
        a.spans = {TimeSpan(1, 2.5)};
        Layer b;
        b.name = "Other";
        b.kind = LayerKind::rectangle;
        b.keyframes = {Keyframe(AnimatableProperty::x, 6, KeyValue::number(0))};
        b.spans = {TimeSpan(0, 2), TimeSpan(3, 6)};
        b.pulses = {Pulse(7)};
        card = a.id;
        other = b.id;
        doc.scenes[0].layers = {a, b};
        // The ids are read before the layers are copied into the document, so card and other can
        // find the stored layers again.
        state = std::make_unique<EditorState>(doc, prefs);
        state->setPostHandler([](const QString&, const QVariantMap&) {});
        panel = std::make_unique<InspectorPanel>(*state);
        // Makes the panel build real item editors from the harness's state and the panel's own
        // engine.
        panel->setItemEditorFactory([this](const InspectorTarget& t, QWidget* parent) {
            return makeItemEditor(t, *state, panel->engine(), parent);
        });
        panel->resize(300, 900);
        panel->show();
        state->followTextFocus(panel.get());
        QApplication::processEvents();
    }
    // Focus following is switched off before the panel is destroyed, so the state never points at
    // a deleted widget; the shared preferences are restored last.
    ~Harness()
    {
        state->followTextFocus(nullptr);
        panel.reset();
        Preferences::setShared(previous);
    }
    // Dereferences without a check, so the id must name a layer in the active scene.
    const Layer& layer(const Uuid& id) const { return *findLayerPtr(state->activeScene().layers, id); }
    template <typename T>
    T* editor()
    {
        // Forces any pending rebuild first, so the child found matches the selection just set
        // rather than a stale editor.
        panel->refreshNow();
        return panel->findChild<T*>();
    }
    // Sets the layer, the timeline item and the keyframe id together, the full selection a user
    // click would make, so the panel shows the KeyframeEditor for key i.
    void selectKey(const Uuid& l, std::size_t i)
    {
        state->setSelectedLayerIDs({l});
        state->setTimelineSelection({TimelineItemRef::keyframe(l, layer(l).keyframes[i].id)});
        state->setSelectedKeyframeID(layer(l).keyframes[i].id);
    }
    void focus(QWidget* w)
    {
        // The window is activated explicitly, because focus events reach a widget only in the
        // active window.
        panel->activateWindow();
        QApplication::setActiveWindow(panel.get());
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    void type(QWidget* field, const QString& text, int key = Qt::Key_Return)
    {
        focus(field);
        // selectAll makes the typed text replace the current value instead of being appended to
        // it; the final key (Return by default) commits the edit.
        static_cast<QLineEdit*>(field)->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key(key));
        endTurn();
    }
    void press(QWidget* label, Qt::KeyboardModifiers mods = {})
    {
        // Presses at x = 10, so each later dx is the drag distance in points from the press.
        QTest::mousePress(label, Qt::LeftButton, mods, QPoint(10, label->height() / 2));
    }
    void move(QWidget* label, int dx, Qt::KeyboardModifiers mods = {})
    {
        const QPointF at(10 + dx, label->height() / 2);
        // Built by hand so that the move carries the held left button and the modifiers, which the
        // label needs to treat the move as a drag.
        QMouseEvent e(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(label, &e);
    }
    void release(QWidget* label, int dx)
    {
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(10 + dx, label->height() / 2));
        endTurn();
    }
    // Counts commands on the undo stack, so "before + 1" means a whole interaction became exactly
    // one undo step.
    int steps() const { return state->undoStack().count(); }
    QString undoText() { return state->undoStack().undoText(); }
};

} // namespace

TEST(KeyframeEditor, HeaderTypedTimeRipplesOnceAndDeleteTakesOnlyTheShownKey)
{
    Harness h;
    // With push-after on, moving a key shifts the items that lie after it by the same delta.
    h.prefs.setValue("kntRipplePushAfter", PreferenceValue(true));
    h.selectKey(h.card, 0);
    auto* ed = h.editor<KeyframeEditor>();
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->header()->title(), "Opacity on Card");
    EXPECT_EQ(ed->header()->captionLabel()->text(), "1.50s");
    EXPECT_EQ(ed->easingPopUp()->currentText(), "Ease In/Out");

    // "15" typed over "1.5" is one edit on Return: the other layer's key at 6 moves by 13.5 once.
    const int before = h.steps();
    // Typing 15 over 1.5 gives a delta of 13.5. Other's key goes from 6 to 19.5, and its pulse
    // would go from 7 to 20.5.
    h.type(ed->timeRow()->field(), "15");
    EXPECT_EQ(h.steps(), before + 1);
    EXPECT_EQ(h.undoText(), "Edit Keyframe Time");
    EXPECT_DOUBLE_EQ(h.layer(h.card).keyframes[0].time, 15);
    EXPECT_DOUBLE_EQ(h.layer(h.other).keyframes[0].time, 19.5);
    EXPECT_DOUBLE_EQ(h.layer(h.other).pulses[0].time, 20); // clamped at the scene's end
    // A single undo restores the moved key and every rippled item, which shows the ripple was part
    // of the same command.
    h.state->undo();
    EXPECT_DOUBLE_EQ(h.layer(h.card).keyframes[0].time, 1.5);
    EXPECT_DOUBLE_EQ(h.layer(h.other).keyframes[0].time, 6);

    // Text that is no number changes nothing.
    h.type(ed->timeRow()->field(), "abc");
    EXPECT_DOUBLE_EQ(h.layer(h.card).keyframes[0].time, 1.5);

    h.selectKey(h.card, 1);
    auto* second = h.editor<KeyframeEditor>();
    ASSERT_TRUE(second);
    // Only key 1 (at 5) is deleted; key 0 keeps its time, and the keyframe selection is cleared
    // because it named the deleted key.
    QTest::mouseClick(second->deleteButton(), Qt::LeftButton);
    endTurn();
    EXPECT_EQ(h.undoText(), "Delete Keyframe");
    ASSERT_EQ(h.layer(h.card).keyframes.size(), 1u);
    EXPECT_DOUBLE_EQ(h.layer(h.card).keyframes[0].time, 1.5);
    EXPECT_FALSE(h.state->selectedKeyframeID());
}

TEST(KeyframeEditor, WaitIsBoundedByTheSceneAndArrowsInAFocusAreOneStep)
{
    // A 5 s scene, so a key at 5 has no room left for any wait.
    Harness h(5);
    h.selectKey(h.card, 0);
    auto* ed = h.editor<KeyframeEditor>();
    ASSERT_TRUE(ed);
    h.selectKey(h.card, 1); // key at 5 in a 5-s scene: wait at most 0
    ed = h.editor<KeyframeEditor>();
    h.type(ed->waitRow()->field(), "3");
    // The typed 3 is clamped to the room left in the scene, which is 0.
    EXPECT_DOUBLE_EQ(h.layer(h.card).keyframes[1].wait, 0);

    h.selectKey(h.card, 0);
    ed = h.editor<KeyframeEditor>();
    const int before = h.steps();
    h.focus(ed->timeRow()->field());
    // Each Up adds 0.1, so three presses take 1.5 to 1.8. Nothing is pushed as a separate step
    // while focus stays in the field.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(ed->timeRow()->field(), Qt::Key_Up);
        endTurn();
    }
    // Tab and then focusing the delete button end the focus session. The three arrow steps commit
    // as one "Edit Keyframe Time".
    QTest::keyClick(ed->timeRow()->field(), Qt::Key_Tab);
    h.focus(ed->deleteButton());
    endTurn();
    EXPECT_NEAR(h.layer(h.card).keyframes[0].time, 1.8, 1e-9);
    EXPECT_EQ(h.steps(), before + 1);
    EXPECT_EQ(h.undoText(), "Edit Keyframe Time");

    // Escape puts back the scene held at focus.
    h.focus(ed->timeRow()->field());
    QTest::keyClick(ed->timeRow()->field(), Qt::Key_Up);
    endTurn();
    QTest::keyClick(ed->timeRow()->field(), Qt::Key_Escape);
    endTurn();
    // The Up moved the time to 1.9; Escape restores the 1.8 captured when focus entered.
    EXPECT_NEAR(h.layer(h.card).keyframes[0].time, 1.8, 1e-9);
}

TEST(KeyframeEditor, LabelDragsFromTheSnapshotAreOneStep)
{
    Harness h;
    // Push-before moves the items that lie before the key when it travels toward 0.
    h.prefs.setValue("kntRipplePushBefore", PreferenceValue(true));
    h.selectKey(h.card, 1); // key at 5; the span at 3–6 of "Other" lies before it
    auto* ed = h.editor<KeyframeEditor>();
    ASSERT_TRUE(ed);
    // The scene is copied before the drag so the end state can be compared layer by layer.
    const TweenScene start = h.state->activeScene();
    const int before = h.steps();
    ScrubLabel* label = ed->timeRow()->label();
    h.press(label);
    // Without Alt each point adds 0.1 s: 5 + 7 × 0.1 = 5.7. With Alt each point adds 0.01 s: 5 +
    // 0.07 = 5.07.
    h.move(label, 7);
    EXPECT_NEAR(h.layer(h.card).keyframes[1].time, 5.7, 1e-9);
    h.move(label, 7, Qt::AltModifier);
    EXPECT_NEAR(h.layer(h.card).keyframes[1].time, 5.07, 1e-9);
    h.move(label, 3.4); // whole steps without Alt
    EXPECT_NEAR(h.layer(h.card).keyframes[1].time, 5.3, 1e-9);
    // −60 points would reach 5 − 6 = −1, so the key stops at 0.
    h.move(label, -60); // to 0: the items before are pushed against 0 ...
    EXPECT_DOUBLE_EQ(h.layer(h.card).keyframes[1].time, 0);
    h.move(label, 0); // ... and back: all as it was
    // Every move is computed from the press snapshot, not from the last move, so returning to dx 0
    // restores all layers and the release records one step.
    h.release(label, 0);
    for (std::size_t i = 0; i < start.layers.size(); ++i) {
        EXPECT_EQ(h.state->activeScene().layers[i].keyframes, start.layers[i].keyframes);
        EXPECT_EQ(h.state->activeScene().layers[i].spans, start.layers[i].spans);
        EXPECT_EQ(h.state->activeScene().layers[i].pulses, start.layers[i].pulses);
    }
    EXPECT_EQ(h.steps(), before + 1);
    EXPECT_EQ(h.undoText(), "Edit Keyframe Time");

    // Only wait edits hide the timeline's ripple pills.
    int hidden = 0;
    // The suppressor counts calls, so this section checks which drags try to hide the ripple
    // pills.
    setWaitEditPillSuppressor([&] { ++hidden; });
    h.press(label);
    // A time drag of 5 points moves the key to 5.5 and must leave hidden at 0.
    h.move(label, 5);
    h.release(label, 5);
    EXPECT_EQ(hidden, 0);
    // The wait drag of 25 points ends at a wait of 0.25 and is the only drag here that calls the
    // suppressor.
    h.press(ed->waitRow()->label());
    h.move(ed->waitRow()->label(), 25);
    h.release(ed->waitRow()->label(), 25);
    setWaitEditPillSuppressor({});
    EXPECT_GT(hidden, 0);
    EXPECT_NEAR(h.layer(h.card).keyframes[1].wait, 0.25, 1e-9);
    EXPECT_EQ(h.undoText(), "Edit Keyframe Wait");
}

TEST(KeyframeEditor, EasingAndBack)
{
    Harness h;
    h.selectKey(h.card, 0);
    // Two keys on Card plus one span on Other: the easing edit must touch both keys.
    const Uuid k0 = h.layer(h.card).keyframes[0].id, k1 = h.layer(h.card).keyframes[1].id;
    const Uuid span = h.layer(h.other).spans[0].id;
    h.state->setTimelineSelection({TimelineItemRef::keyframe(h.card, k0), TimelineItemRef::keyframe(h.card, k1),
                                   TimelineItemRef::span(h.other, span)});
    // The panel shows a mixed notice for keys and a span; the editor itself serves the case.
    auto owned = std::make_unique<KeyframeEditor>(*h.state, h.panel->engine(), h.card, 0);
    // Declared after h, so the editor is destroyed before the state and engine it refers to.
    KeyframeEditor* ed = owned.get();
    EXPECT_EQ(ed->easingPopUp()->currentText(), "Ease In/Out");
    // Emitting activated stands in for a user pick and goes through the same handler.
    Q_EMIT ed->easingPopUp()->activated(2); // "Ease Out"
    endTurn();
    // The "(2)" in the undo text counts the two selected keyframes the easing was applied to.
    EXPECT_EQ(h.undoText(), "Change Easing (2)");
    for (const Keyframe& k : h.layer(h.card).keyframes)
        EXPECT_EQ(k.easing, Easing::easeOut());
    // Back drops the keyframe refs and keeps the span ref. The undo text stays the same, since
    // only the selection changed.
    QTest::mouseClick(ed->header()->backButton(), Qt::LeftButton);
    endTurn();
    EXPECT_EQ(h.state->timelineSelection(), (OrderedSet<TimelineItemRef>{TimelineItemRef::span(h.other, span)}));
    EXPECT_FALSE(h.state->selectedKeyframeID());
    EXPECT_EQ(h.undoText(), "Change Easing (2)");
}

TEST(SpanEditor, HeaderBannerAndRowsKeyedById)
{
    Harness h;
    const Uuid s0 = h.layer(h.card).spans[0].id;
    h.state->setSelectedLayerIDs({h.card});
    h.state->setSelectedSpanID(s0);
    auto* ed = h.editor<SpanEditor>();
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->header()->title(), "Span on Card");
    // The caption shows the span's start and end with two decimals.
    EXPECT_EQ(ed->header()->captionLabel()->text(), "1.00s \u2013 2.50s");
    EXPECT_TRUE(ed->emptyNote(0)->isVisible());
    // Index 2 is the "Cursor" section a text layer adds; before any effect is added, both 0 and 2
    // show empty notes.
    EXPECT_TRUE(ed->emptyNote(2)->isVisible()); // a text layer's "Cursor" section

    // "Fade In" from the menu: one row; then "Fade Out": the intro row keeps its widgets.
    auto trigger = [&](bool intro, const QString& text) {
        for (QAction* a : ed->addButton(intro)->menu()->actions())
            if (a->text() == text)
                a->trigger();
        endTurn();
    };
    trigger(true, "Fade In");
    EXPECT_EQ(h.undoText(), "Add Span Effect");
    const Uuid fade = h.layer(h.card).spans[0].effects[0].id;
    SpanEffectRow* row = ed->effectRow(fade);
    ASSERT_TRUE(row);
    NumberEdit* field = row->durationField();
    // A newly added fade-in starts at 0.40 s.
    EXPECT_EQ(field->text(), "0.40");
    trigger(false, "Fade Out");
    // Rows are keyed by effect id, so adding the outro reuses the intro's row and field rather
    // than rebuilding them.
    EXPECT_EQ(ed->effectRow(fade), row);
    EXPECT_EQ(row->durationField(), field);
    EXPECT_FALSE(ed->emptyNote(1)->isVisible());

    // Three spans selected: the count title and the banner; edits reach all of them.
    h.state->setTimelineSelection({TimelineItemRef::span(h.card, s0),
                                   TimelineItemRef::span(h.other, h.layer(h.other).spans[0].id),
                                   TimelineItemRef::span(h.other, h.layer(h.other).spans[1].id)});
    ed = h.editor<SpanEditor>();
    EXPECT_EQ(ed->header()->title(), "3 Spans");
    EXPECT_EQ(ed->header()->bannerLabel()->text(), "3 spans selected \u00B7 edits apply to all");
    trigger(true, "Fade In");
    EXPECT_EQ(h.layer(h.other).spans[0].effects.size(), 1u);
    EXPECT_EQ(h.layer(h.other).spans[1].effects.size(), 1u);
    // Card's span already holds a fade-in and the fade-out, so adding "Fade In" again leaves it at
    // two effects, while each Other span gains one.
    EXPECT_EQ(h.layer(h.card).spans[0].effects.size(), 2u); // already held its fade-in

    // The "s" label: 13 points → +0.65 to every slot, back to the start → the baseline; one step.
    const int before = h.steps();
    row = ed->effectRow(fade);
    h.press(row->scrubLabel());
    h.move(row->scrubLabel(), 13);
    // Without Alt each point adds 0.05 s: 0.4 + 13 × 0.05 = 1.05 in every selected span's slot.
    EXPECT_NEAR(h.layer(h.other).spans[1].effects[0].duration, 1.05, 1e-9);
    EXPECT_NEAR(h.layer(h.card).spans[0].effects[0].duration, 1.05, 1e-9);
    h.move(row->scrubLabel(), 13, Qt::AltModifier);
    // With Alt each point adds 0.005 s: 0.4 + 0.065 = 0.465.
    EXPECT_NEAR(h.layer(h.card).spans[0].effects[0].duration, 0.465, 1e-9);
    h.move(row->scrubLabel(), 0);
    h.release(row->scrubLabel(), 0);
    // Moving back to dx 0 restores the 0.4 baseline taken at the press, and the drag commits as
    // one "Scrub Effect Duration" step.
    EXPECT_NEAR(h.layer(h.card).spans[0].effects[0].duration, 0.4, 1e-9);
    EXPECT_EQ(h.steps(), before + 1);
    EXPECT_EQ(h.undoText(), "Scrub Effect Duration");

    // Remove the first intro across the spans; back clears the span items.
    QTest::mouseClick(ed->effectRow(fade)->removeButton(), Qt::LeftButton);
    endTurn();
    EXPECT_EQ(h.undoText(), "Remove Effect");
    EXPECT_TRUE(h.layer(h.other).spans[0].effects.empty());
    // Back on a span editor clears the timeline selection and the selected span id.
    QTest::mouseClick(ed->header()->backButton(), Qt::LeftButton);
    endTurn();
    EXPECT_TRUE(h.state->timelineSelection().empty());
    EXPECT_FALSE(h.state->selectedSpanID());
}

TEST(SpanEditor, MixedKindEntryAndTypedDurationPerSpan)
{
    Harness h;
    TweenScene s = h.state->activeScene();
    // liveWrite sets mixed effects directly. Slot 0 is a fade-in everywhere, while slot 1 is a pop
    // on Card and a bounce on Other.
    h.state->liveWrite([&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& scene) {
            scene.layers[0].spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn), SpanEffect(SpanEffectKind::popIn)};
            scene.layers[1].spans[0].effects = {SpanEffect(SpanEffectKind::fadeIn),
                                                SpanEffect(SpanEffectKind::bounceIn)};
        });
    });
    const Uuid s0 = h.layer(h.card).spans[0].id, s1 = h.layer(h.other).spans[0].id;
    h.state->setSelectedLayerIDs({h.card});
    h.state->setTimelineSelection({TimelineItemRef::span(h.card, s0), TimelineItemRef::span(h.other, s1)});
    auto* ed = h.editor<SpanEditor>();
    ASSERT_TRUE(ed);
    SpanEffectRow* row = ed->effectRow(h.layer(h.card).spans[0].effects[1].id);
    ASSERT_TRUE(row);
    // The kinds differ, so the pop-up shows no current option, and no placeholder item is added to
    // show the mixed state.
    EXPECT_EQ(row->kindPopUp()->currentText(), ""); // pop vs bounce: no option chosen …
    EXPECT_EQ(row->kindPopUp()->currentIndex(), -1);
    EXPECT_EQ(row->kindPopUp()->count(), row->kindPopUp()->optionCount()); // … and no blank entry
    // A typed 3 s lands clamped per span: 2.5 − 1 = 1.5 s... the card span is 1.5 s long, no outro.
    h.type(row->durationField(), "3");
    EXPECT_EQ(h.undoText(), "Edit Effect Duration");
    // Each span clamps the typed 3 s to its own length: Card's span (1 to 2.5) gives 1.5, and
    // Other's span (0 to 2) gives 2.
    EXPECT_DOUBLE_EQ(h.layer(h.card).spans[0].effects[1].duration, 1.5);
    EXPECT_DOUBLE_EQ(h.layer(h.other).spans[0].effects[1].duration, 2);
}

TEST(SpanEditor, BlinkRangesAddEditAndRemove)
{
    Harness h;
    const Uuid s0 = h.layer(h.card).spans[0].id;
    h.state->setSelectedLayerIDs({h.card});
    h.state->setSelectedSpanID(s0);
    auto* ed = h.editor<SpanEditor>();
    ASSERT_TRUE(ed && ed->addBlinkButton());
    QTest::mouseClick(ed->addBlinkButton(), Qt::LeftButton);
    endTurn();
    EXPECT_EQ(h.undoText(), "Add Cursor Blink Range");
    ASSERT_EQ(h.layer(h.card).spans[0].cursorBlinkRanges.size(), 1u);
    const Uuid r = h.layer(h.card).spans[0].cursorBlinkRanges[0].id;
    BlinkRangeRow* row = ed->blinkRow(r);
    ASSERT_TRUE(row);
    // The typed 10 is clamped to the span end of 2.5. The range end also sits at 2.5, so the start
    // cannot pass it.
    h.type(row->startField(), "10");
    EXPECT_DOUBLE_EQ(h.layer(h.card).spans[0].cursorBlinkRanges[0].start, 2.5);
    EXPECT_DOUBLE_EQ(h.layer(h.card).spans[0].cursorBlinkRanges[0].end, 2.5);
    EXPECT_EQ(h.undoText(), "Edit Cursor Blink Range");
    // The Alt drag of −7 points at 0.005 s per point takes the start from 2.5 to 2.465.
    h.press(row->scrubLabel(0), Qt::AltModifier);
    h.move(row->scrubLabel(0), -7, Qt::AltModifier);
    h.release(row->scrubLabel(0), -7);
    EXPECT_NEAR(h.layer(h.card).spans[0].cursorBlinkRanges[0].start, 2.465, 1e-9);
    EXPECT_EQ(h.undoText(), "Scrub Cursor Blink Range");
    QTest::mouseClick(row->removeButton(), Qt::LeftButton);
    endTurn();
    EXPECT_EQ(h.undoText(), "Remove Cursor Blink Range");
    EXPECT_TRUE(h.layer(h.card).spans[0].cursorBlinkRanges.empty());
    // Once the last range is removed, the "Cursor" empty note shows again; isVisibleTo is used
    // because it ignores window state.
    EXPECT_TRUE(ed->emptyNote(2)->isVisibleTo(ed));
}

TEST(ItemEditors, PulseTogglesAndClipEndBehavior)
{
    Harness h;
    h.state->setSelectedLayerIDs({h.other});
    h.state->setTimelineSelection({TimelineItemRef::pulse(h.other, h.layer(h.other).pulses[0].id)});
    auto* pulse = h.editor<PulseEditor>();
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->header()->title(), "Pulse on Other");
    EXPECT_EQ(pulse->header()->captionLabel()->text(), "7.00s");
    // Toggles 0 and 1 start checked and toggle 2 starts unchecked; clicking toggle 2 adds radiate
    // to the existing scale and glow.
    EXPECT_TRUE(pulse->toggle(0)->isChecked() && pulse->toggle(1)->isChecked() && !pulse->toggle(2)->isChecked());
    pulse->toggle(2)->click();
    endTurn();
    EXPECT_EQ(h.undoText(), "Enable Pulse Effect");
    EXPECT_EQ(h.layer(h.other).pulses[0].effects,
              (PulseEffectSet{PulseEffect::scale, PulseEffect::glow, PulseEffect::radiate}));

    // liveWrite turns Other into a video layer with a clip so the clip editor can be selected.
    h.state->liveWrite([&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            s.layers[1].kind = LayerKind::video;
            s.layers[1].videoDuration = 10;
            s.layers[1].videoClip = VideoClip(1, 4, 0);
        });
    });
    h.state->setTimelineSelection({TimelineItemRef::videoClip(h.other)});
    auto* clip = h.editor<VideoClipEditor>();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->header()->captionLabel()->text(), "1.00s \u2192 4.00s");
    // The trim row stays hidden until the end behavior is changed to one that uses it.
    EXPECT_FALSE(clip->trimRow()->isVisibleTo(clip));
    Q_EMIT clip->behaviorPopUp()->activated(1); // Loop
    endTurn();
    EXPECT_EQ(h.undoText(), "Edit End Behavior");
    // Choosing Loop moves the clip's scene end to 4.5 and shows the trim row at 3.00.
    EXPECT_DOUBLE_EQ(h.layer(h.other).videoClip.sceneEnd, 4.5);
    EXPECT_TRUE(clip->trimRow()->isVisibleTo(clip));
    EXPECT_EQ(clip->trimField()->text(), "3.00");
    h.press(clip->trimLabel());
    // Twenty points at 0.05 s each add 1 to the trim, taking it from 3 to 4.
    h.move(clip->trimLabel(), 20);
    h.release(clip->trimLabel(), 20);
    EXPECT_DOUBLE_EQ(*h.layer(h.other).videoClip.sourceTrimLength, 4);
    EXPECT_EQ(h.undoText(), "Edit Trim");
    // After the locale is switched, the field parses and shows a comma as the decimal separator.
    h.panel->engine().setLocale(QLocale(QLocale::German, QLocale::Germany));
    h.type(clip->trimField(), "2,5");
    EXPECT_DOUBLE_EQ(*h.layer(h.other).videoClip.sourceTrimLength, 2.5);
    EXPECT_EQ(clip->trimField()->text(), "2,50");
}

TEST(SpanEditor, ZoomSpansShowTransitionsOnly)
{
    Harness h;
    // Both layers become zoom layers. Only Other's first span gets zoomStart none, so the start
    // value is mixed and the end value is shared.
    h.state->liveWrite([&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            for (Layer& l : s.layers)
                l.kind = LayerKind::zoom;
            s.layers[1].spans[0].zoomStart = ZoomTransition::none;
        });
    });
    const Uuid s0 = h.layer(h.card).spans[0].id, s1 = h.layer(h.other).spans[0].id;
    h.state->setSelectedLayerIDs({h.card});
    h.state->setTimelineSelection({TimelineItemRef::span(h.card, s0), TimelineItemRef::span(h.other, s1)});
    auto* ed = h.editor<SpanEditor>();
    ASSERT_TRUE(ed && ed->zoomPopUp(true) && ed->zoomPopUp(false));
    // Zoom spans show only transition pop-ups: no effect menus and no blink button.
    EXPECT_FALSE(ed->addButton(true));
    EXPECT_FALSE(ed->addBlinkButton());
    EXPECT_EQ(ed->zoomPopUp(true)->currentText(), "");
    EXPECT_EQ(ed->zoomPopUp(false)->currentText(), "Zoom");
    const int before = h.steps();
    // Index 3 is the blank entry shown for the mixed value; choosing it adds no undo step.
    Q_EMIT ed->zoomPopUp(true)->activated(3); // the blank entry of the mixed value
    endTurn();
    EXPECT_EQ(h.steps(), before);
    // "Fade" writes to both selected spans in one step, and the pop-up then shows the shared
    // value.
    Q_EMIT ed->zoomPopUp(true)->activated(2); // "Fade"
    endTurn();
    EXPECT_EQ(h.steps(), before + 1);
    EXPECT_EQ(h.undoText(), "Edit Zoom Transition");
    EXPECT_EQ(h.layer(h.card).spans[0].zoomStart, ZoomTransition::fade);
    EXPECT_EQ(h.layer(h.other).spans[0].zoomStart, ZoomTransition::fade);
    EXPECT_EQ(ed->zoomPopUp(true)->currentText(), "Fade");
}
