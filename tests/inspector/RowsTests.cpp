// The layer editor's font row and the shared font chooser (titles, picks on the layers selected at
// the click, keys only where animated, the preference, picks after the editor is gone) and the line
// rows (shape, points, reverse, arrows and curve, the bend and wave sliders) and the text trim row.

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/layer/FontChooser.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/layer/LayerEdits.h"
#include "inspector/layer/LineEdits.h"
#include "inspector/layer/TextTrim.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/LayerLookup.h"
#include "model/LayerNaming.h"
#include "render/text/FontResolver.h"
#include "render/text/TextLayout.h"

#include "InspectorFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::inspector;

namespace {

// Test rig built on PreferencesFixture. Its document's first scene holds two layers, A and B, of
// one kind and line shape. An editor state sits over that document, and a shown inspector panel
// sits over the state.
struct RowsHarness : PreferencesFixture {
    std::unique_ptr<EditorState> state;
    std::unique_ptr<InspectorPanel> panel;
    // IDs of layers A and B, read in the constructor before the layers are copied into the
    // document.
    Uuid a, b;

    // With the defaults, both layers are text layers with the arc shape. The line, gradient and
    // image tests pass their own kind, and the line tests also pass a shape.
    explicit RowsHarness(LayerKind kind = LayerKind::text, LineShape shape = LineShape::arc)
    {
        TweenDocument doc;
        Layer la;
        la.kind = kind;
        la.lineShape = shape;
        la.name = "A";
        la.text = "A";
        la.fontSize = 20;
        // B is copied from A so both share every field, including fontSize 20. It then gets a
        // fresh id and its own name; without the new id, both layers would carry A's id.
        Layer lb = la;
        lb.id = Uuid::random();
        lb.name = "B";
        a = la.id;
        b = lb.id;
        doc.scenes[0].layers = {la, lb};
        state = std::make_unique<EditorState>(doc, prefs);
        // A do-nothing post handler, so posts the editor sends during a test go nowhere. CropRows
        // replaces it with one that records them.
        state->setPostHandler([](const QString&, const QVariantMap&) {});
        panel = std::make_unique<InspectorPanel>(*state);
        // With the manual batch timer, a slider batch stays open until a test calls
        // commitColorBatch. This lets a test check the undo count both before and after the batch
        // becomes a step.
        panel->engine().setManualBatchTimer(true);
        panel->resize(280, 900);
        panel->show();
        // Lets the shown panel handle its pending events before any test clicks into it.
        QApplication::processEvents();
    }
    ~RowsHarness()
    {
        // The panel is destroyed first. Then the shared chooser, which outlives every harness, is
        // hidden so one test's open chooser is not left showing for the next.
        panel.reset();
        FontChooser::shared().hide();
    }
    // Looks the id up among the active scene's top-level layers on each call and dereferences the
    // result unchecked, so the id must be there. The reference holds only until the document next
    // changes.
    const Layer& layer(const Uuid& id) const { return *findLayerPtr(state->activeScene().layers, id); }
    // Sets the selection and refreshes right away, so the editor's rows match the new selection
    // before the test reads or clicks them.
    void select(OrderedSet<Uuid> ids)
    {
        state->setSelectedLayerIDs(ids);
        panel->refreshNow();
    }
};

// Returns the index of the first row whose text equals text exactly, or -1 when no row does.
// Callers assert the result is >= 0 before using it.
int rowOf(QListWidget* list, const QString& text)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    return -1;
}

} // namespace

TEST(FontRow, TitleNamesTheResolvedFaceOrTheStoredName)
{
    // An empty stored name titles as System. A name that resolves titles as family plus face. A
    // name that resolves to nothing is shown as stored.
    const std::pair<const char*, const char*> cases[] = {
        {"", "System"},
        {"DejaVuSans-Bold", "DejaVu Sans Bold"},
        {"DejaVuSans", "DejaVu Sans"},
        {"NoSuchFont-Bold", "NoSuchFont-Bold"},
    };
    for (const auto& [stored, title] : cases)
        EXPECT_EQ(fontRowTitle(stored), QString::fromUtf8(title)) << stored;
}

TEST(FontRow, PickKeysOnlyWhereAnimated)
{
    TweenScene scene;
    Layer keyed;
    keyed.kind = LayerKind::text;
    addKeyframe(keyed, AnimatableProperty::fontName, KeyValue::fontName("DejaVuSans"), 0);
    Layer plain;
    plain.kind = LayerKind::text;
    Layer other; // not selected
    scene.layers = {keyed, plain, other};
    // Passes the scene, the two selected ids, the font name, size 30 and playhead 2. The third
    // layer's id is left out, so it must keep its font.
    applyFontPick(scene, OrderedSet<Uuid>{keyed.id, plain.id}, "DejaVuSerif", 30, 2);
    const Layer& k = scene.layers[0];
    EXPECT_EQ(k.fontName, "DejaVuSerif");
    EXPECT_EQ(k.fontSize, 30);
    // The keyed layer already animates fontName, so the pick adds a fontName key at frame 2. Its
    // size had no keys, so 30 is stored as a plain value with no size key.
    EXPECT_TRUE(keyframeExistsAtPlayhead(k, AnimatableProperty::fontName, 2));
    EXPECT_FALSE(keyframeExistsAtPlayhead(k, AnimatableProperty::fontSize, 2));
    // A layer with no keys gets plain values only, and no key is created.
    EXPECT_TRUE(scene.layers[1].keyframes.empty());
    EXPECT_EQ(scene.layers[1].fontName, "DejaVuSerif");
    EXPECT_EQ(scene.layers[2].fontName, other.fontName);
}

TEST(FontRow, ChooserPicksAreOneStepEachOnTheLayersSelectedAtTheClick)
{
    RowsHarness h;
    h.select(OrderedSet<Uuid>{h.a, h.b});
    LayerEditor* editor = h.panel->layerEditor();
    ASSERT_NE(editor->fontButton(), nullptr);
    // Layers with an empty fontName show System, as in the title cases above.
    EXPECT_EQ(editor->fontButton()->toolTip(), QStringLiteral("System"));
    QTest::mouseClick(editor->fontButton(), Qt::LeftButton);
    FontChooser& chooser = FontChooser::shared();
    EXPECT_TRUE(chooser.isVisible());
    // The size box opens with the selected layers' size, which is 20 from the harness.
    EXPECT_EQ(chooser.sizeBox()->value(), 20);
    // After the click, the selection narrows to A alone. The checks on B below show that picks
    // still reach both layers selected at the click.
    h.select(OrderedSet<Uuid>{h.a}); // the chooser stays bound to the click's selection

    const int family = rowOf(chooser.familyList(), QStringLiteral("DejaVu Serif"));
    ASSERT_GE(family, 0);
    // Undo count before any pick. Together with the count check after the size pick, it shows each
    // pick is exactly one step.
    const int before = h.state->undoStack().count();
    chooser.familyList()->setCurrentRow(family);
    QApplication::processEvents();
    // The chooser picks some face in the family. The test reads its PostScript name back rather
    // than assuming one, then checks that it resolves to that family.
    const std::string ps = chooser.currentPostScriptName().toStdString();
    EXPECT_EQ(FontResolver::shared().resolve(ps).family, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(h.layer(h.a).fontName, ps);
    EXPECT_EQ(h.layer(h.b).fontName, ps);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Font"));

    chooser.sizeBox()->setValue(48);
    QApplication::processEvents();
    EXPECT_EQ(h.layer(h.b).fontSize, 48);
    // Two steps in total: one for the family pick and one for the size pick.
    EXPECT_EQ(h.state->undoStack().count(), before + 2);
    // A pick stores the chosen name in the preferences under kntLastUsedFontName.
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("kntLastUsedFontName")), QString::fromStdString(ps));

    h.state->undoStack().undo();
    EXPECT_EQ(h.layer(h.b).fontSize, 20);
    // Undo restores B's size to 20 but leaves the preference alone, because the stored last font
    // is not part of the undo stack.
    EXPECT_EQ(Preferences::shared().stringValue(QStringLiteral("kntLastUsedFontName")), QString::fromStdString(ps));
    h.panel->refreshNow();
    // After a refresh, the button's tooltip is fontRowTitle of the picked name.
    EXPECT_EQ(editor->fontButton()->toolTip(), fontRowTitle(ps));
}

// A family or face picked for several layers changes their font and keeps each one's own size
// (also a keyed size); only a size picked in the chooser sets one size on all of them.
TEST(FontRow, FacePickKeepsEachLayersSizeAndASizePickSetsAll)
{
    // A fixture of its own instead of RowsHarness, because this test needs four layers with
    // differing sizes.
    PreferencesFixture prefs;
    TweenDocument doc;
    OrderedSet<Uuid> ids;
    // Three layers at size 34, and one at 84 whose size is also keyed at frame 0.
    for (double size : {34.0, 34.0, 34.0, 84.0}) {
        Layer l;
        l.kind = LayerKind::text;
        l.text = "Hi";
        l.fontSize = size;
        if (size == 84)
            l.keyframes = {Keyframe(AnimatableProperty::fontSize, 0, KeyValue::number(84))};
        ids.insert(l.id);
        doc.scenes[0].layers.push_back(l);
    }
    EditorState state(doc, prefs.prefs);
    state.setPostHandler([](const QString&, const QVariantMap&) {});
    InspectorPanel panel(state);
    panel.resize(280, 900);
    panel.show();
    state.setSelectedLayerIDs(ids);
    panel.refreshNow();
    auto sizes = [&] {
        std::vector<double> out;
        for (const Layer& l : state.activeScene().layers)
            out.push_back(l.fontSize);
        return out;
    };
    // The chooser is opened with all four layers selected.
    QTest::mouseClick(panel.layerEditor()->fontButton(), Qt::LeftButton);
    FontChooser& chooser = FontChooser::shared();
    const int family = rowOf(chooser.familyList(), QStringLiteral("DejaVu Serif"));
    ASSERT_GE(family, 0);
    chooser.familyList()->setCurrentRow(family);
    QApplication::processEvents();
    const std::string serif = chooser.currentPostScriptName().toStdString();
    // The family pick changes every font but leaves each size as it was: 34, 34, 34 and 84.
    EXPECT_EQ(sizes(), (std::vector<double>{34, 34, 34, 84}));
    const Layer& keyed = state.activeScene().layers[3];
    EXPECT_EQ(keyed.fontName, serif);
    ASSERT_EQ(keyed.keyframes.size(), 1u); // the size keyframe alone, untouched
    EXPECT_EQ(*keyed.keyframes[0].value.asNumber(), 84);
    EXPECT_EQ(state.undoStack().undoText(), QStringLiteral("Edit Font"));
    endTurn();

    // Picks another face only when the family lists more than one: row 1 if row 0 is current,
    // otherwise row 0. With a single face, the face step is skipped.
    const int face = chooser.faceList()->count() > 1 ? (chooser.faceList()->currentRow() == 0 ? 1 : 0) : -1;
    if (face >= 0) {
        chooser.faceList()->setCurrentRow(face);
        QApplication::processEvents();
        EXPECT_EQ(sizes(), (std::vector<double>{34, 34, 34, 84}));
        endTurn();
    }

    chooser.sizeBox()->setValue(48);
    QApplication::processEvents();
    // Only a size pick writes one size, here 48, to all four layers.
    EXPECT_EQ(sizes(), (std::vector<double>{48, 48, 48, 48}));
    // The keyed layer ends with one key whose value is now 48, not a second key beside the old
    // one.
    ASSERT_EQ(state.activeScene().layers[3].keyframes.size(), 1u); // keyed where animated
    EXPECT_EQ(*state.activeScene().layers[3].keyframes[0].value.asNumber(), 48);
    chooser.hide();
}

TEST(FontRow, PickAfterTheEditorIsGoneDoesNothing)
{
    // Declared outside the inner scope so it outlives the harness. The final check reads its
    // appPrefs.
    PreferencesFixture outer; // the preferences in force once the editor and its window are gone
    FontChooser* chooser = nullptr;
    {
        RowsHarness h;
        h.select(OrderedSet<Uuid>{h.a});
        QTest::mouseClick(h.panel->layerEditor()->fontButton(), Qt::LeftButton);
        // Only a pointer is kept. The chooser is shared and outlives the harness, which hides it
        // when destroyed.
        chooser = &FontChooser::shared();
    }
    // A new size and a new face reach no handler: nothing records a last used font.
    const double size = chooser->sizeBox()->value() + 7;
    chooser->sizeBox()->setValue(size);
    const QString serif = QStringLiteral("DejaVu Serif");
    // Chooses a family other than the current row: DejaVu Sans when DejaVu Serif is current,
    // otherwise DejaVu Serif. This way setCurrentRow is a change.
    const bool onSerif = chooser->familyList()->currentItem() && chooser->familyList()->currentItem()->text() == serif;
    const int family = rowOf(chooser->familyList(), onSerif ? QStringLiteral("DejaVu Sans") : serif);
    ASSERT_GE(family, 0);
    chooser->familyList()->setCurrentRow(family);
    QApplication::processEvents();
    // The chooser still moves its own selection and face. Only the edit to the document and the
    // preference is dropped.
    EXPECT_FALSE(chooser->currentPostScriptName().isEmpty());
    EXPECT_TRUE(outer.appPrefs.stringValue(QStringLiteral("kntLastUsedFontName")).isEmpty());
    // The size box keeps the new value even though no layer receives it.
    EXPECT_EQ(chooser->sizeBox()->value(), size);
}

// ---- line rows ----

TEST(LineRows, ShapeSeedsAndNames)
{
    // Each case gives the layer's width and height, its points before applyLineShape, and the
    // points expected after switching from arc to freeform.
    struct Case {
        double w, h;
        std::vector<Point> before;
        std::vector<Point> after;
    };
    // A 100 by 40 layer with no points gets two points spanning its width at half its height:
    // (0,20) and (100,20). A 4 by 4 layer expects (0,4) and (8,4), not points inside its own size.
    // Points already present are kept unchanged.
    const Case cases[] = {
        {100, 40, {}, {{0, 20}, {100, 20}}},
        {4, 4, {}, {{0, 4}, {8, 4}}},
        {100, 40, {{1, 1}, {2, 2}}, {{1, 1}, {2, 2}}},
    };
    for (const Case& c : cases) {
        Layer l;
        l.kind = LayerKind::line;
        l.lineShape = LineShape::arc;
        l.size = {c.w, c.h};
        l.linePoints = c.before;
        applyLineShape(l, LineShape::freeform);
        EXPECT_EQ(l.lineShape, LineShape::freeform);
        EXPECT_EQ(l.linePoints, c.after) << c.w;
    }
    Layer named;
    named.kind = LayerKind::line;
    // When nameFollowsLineShape is true, the name is rederived from the new shape. When it is
    // false, the user's own name stays.
    named.nameFollowsLineShape = true;
    applyLineShape(named, LineShape::wave);
    EXPECT_EQ(named.name, derivedLineLayerName(named));
    Layer own;
    own.kind = LayerKind::line;
    own.name = "Mine";
    own.nameFollowsLineShape = false;
    applyLineShape(own, LineShape::wave);
    EXPECT_EQ(own.name, "Mine");
}

TEST(LineRows, PointCountsAndReverse)
{
    Layer l;
    l.kind = LayerKind::line;
    l.linePoints = {{0, 0}, {100, 0}};
    // Going from two points to five spaces the new points evenly between the ends: 100 / 4 = 25
    // apart.
    setLinePointCount(l, 5);
    EXPECT_EQ(l.linePoints, (std::vector<Point>{{0, 0}, {25, 0}, {50, 0}, {75, 0}, {100, 0}}));
    Layer six;
    six.kind = LayerKind::line;
    for (int i = 0; i < 6; ++i)
        six.linePoints.push_back({double(i), double(i * i)});
    const auto p = six.linePoints;
    // Asking for the count the line already has changes nothing.
    setLinePointCount(six, 6);
    EXPECT_EQ(six.linePoints, p);
    // Going from six points to four keeps the first three and the last one (p[0], p[1], p[2],
    // p[5]), so the end point survives.
    setLinePointCount(six, 4);
    EXPECT_EQ(six.linePoints, (std::vector<Point>{p[0], p[1], p[2], p[5]}));
    Layer one = l;
    one.linePoints = {{1, 1}};
    // A single point is left as it is, not grown to four.
    setLinePointCount(one, 4);
    EXPECT_EQ(one.linePoints.size(), 1u);
    Layer rect = l;
    rect.kind = LayerKind::rectangle;
    // A rectangle's points are left untouched whatever count is asked for.
    setLinePointCount(rect, 9);
    EXPECT_EQ(rect.linePoints, l.linePoints);

    Layer f;
    f.linePoints = {{1, 0}, {2, 0}, {3, 0}};
    f.lineArrowStart = true;
    // A freeform reverse flips the point order and swaps the arrow flags, so an arrow at the start
    // becomes an arrow at the end.
    reverseLine(f, LineShape::freeform);
    EXPECT_EQ(f.linePoints, (std::vector<Point>{{3, 0}, {2, 0}, {1, 0}}));
    EXPECT_FALSE(f.lineArrowStart);
    EXPECT_TRUE(f.lineArrowEnd);
    Layer arc = f;
    // An arc reverse only toggles lineArcReversed and leaves the points alone. The second call
    // toggles it back, and the arrows are as before.
    reverseLine(arc, LineShape::arc);
    EXPECT_TRUE(arc.lineArcReversed);
    EXPECT_EQ(arc.linePoints, f.linePoints);
    reverseLine(arc, LineShape::arc);
    EXPECT_FALSE(arc.lineArcReversed);
    EXPECT_EQ(arc.lineArrowStart, f.lineArrowStart);
}

TEST(LineRows, SliderLimits)
{
    struct Case {
        LineSlider slider;
        double in, out;
    };
    // Wave frequency rounds to the nearest 0.5 and is capped at 60. For example, 2.3 gives 2.5,
    // 2.2 gives 2.0, 2.25 rounds up to 2.5, 2.74 gives 2.5 and 0.6 gives 0.5. Arc bend is capped
    // at 10 but keeps -3.25 unrounded. Wave amplitude is held at 0 or above. NaN becomes 0, except
    // for frequency, where it becomes 0.5.
    const Case cases[] = {
        {LineSlider::waveFrequency, 2.3, 2.5},  {LineSlider::waveFrequency, 2.2, 2.0},
        {LineSlider::waveFrequency, 2.25, 2.5}, {LineSlider::waveFrequency, 2.74, 2.5},
        {LineSlider::waveFrequency, 0.6, 0.5},  {LineSlider::waveFrequency, 75, 60},
        {LineSlider::arcBend, 12, 10},          {LineSlider::arcBend, -3.25, -3.25},
        {LineSlider::waveAmplitude, -1, 0},     {LineSlider::waveAmplitude, std::nan(""), 0},
        {LineSlider::arcBend, std::nan(""), 0}, {LineSlider::waveFrequency, std::nan(""), 0.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limitLineValue(c.slider, c.in), c.out) << int(c.slider) << " " << c.in;
}

TEST(LineRows, ArrowsOnEverySelectedLineAndCurveOnThePrimary)
{
    RowsHarness h(LayerKind::line, LineShape::freeform);
    Layer rect;
    rect.kind = LayerKind::rectangle;
    h.state->mutate("setup", [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            for (Layer& l : s.layers)
                l.linePoints = {{0, 0}, {100, 0}};
            // Only B starts with a start arrow, so the selected lines disagree.
            s.layers[1].lineArrowStart = true;
            s.layers.push_back(rect);
        });
    });
    // The rectangle is selected too. It has no line cells of its own, and the checks only look at
    // A and B.
    h.select(OrderedSet<Uuid>{h.a, h.b, rect.id});
    LayerEditor* editor = h.panel->layerEditor();
    ASSERT_NE(editor->lineCell(3), nullptr); // freeform: two arrow cells and two curve cells
    // Cell 0 shows the primary A's start arrow, which is off, even though B's is on.
    EXPECT_FALSE(editor->lineCell(0)->isChecked());
    EXPECT_TRUE(editor->lineCell(2)->isChecked());

    // One click turns the start arrow on for both lines, whatever each had before. After a
    // refresh, a second click turns it off for both.
    QTest::mouseClick(editor->lineCell(0), Qt::LeftButton);
    EXPECT_TRUE(h.layer(h.a).lineArrowStart);
    EXPECT_TRUE(h.layer(h.b).lineArrowStart);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Line Arrows"));
    h.panel->refreshNow();
    QTest::mouseClick(editor->lineCell(0), Qt::LeftButton);
    EXPECT_FALSE(h.layer(h.a).lineArrowStart);
    EXPECT_FALSE(h.layer(h.b).lineArrowStart);

    // The curve cell changes only the primary A, leaving B straight.
    QTest::mouseClick(editor->lineCell(3), Qt::LeftButton);
    EXPECT_TRUE(h.layer(h.a).lineCurved);
    EXPECT_FALSE(h.layer(h.b).lineCurved);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Line Curve"));
    h.panel->refreshNow();
    EXPECT_TRUE(editor->lineCell(3)->isChecked());
}

TEST(LineRows, ShapePointsAndReverseChangeThePrimaryOnly)
{
    RowsHarness h(LayerKind::line, LineShape::arc);
    h.select(OrderedSet<Uuid>{h.a, h.b});
    LayerEditor* editor = h.panel->layerEditor();
    ASSERT_NE(editor->reverseButton(), nullptr);
    // Reverse acts on the primary A only. For an arc, that means toggling lineArcReversed.
    QTest::mouseClick(editor->reverseButton(), Qt::LeftButton);
    EXPECT_TRUE(h.layer(h.a).lineArcReversed);
    EXPECT_FALSE(h.layer(h.b).lineArcReversed);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Reverse Line"));

    InspectorPopUp* shape = editor->popUp("lineShape");
    ASSERT_NE(shape, nullptr);
    // Four shape options, with option 0 being Freeform.
    EXPECT_EQ(shape->optionCount(), 4);
    emit shape->chosen(0); // "Freeform"
    EXPECT_EQ(h.layer(h.a).lineShape, LineShape::freeform);
    EXPECT_EQ(h.layer(h.b).lineShape, LineShape::arc);
    // Switching A from arc to freeform leaves it with two points.
    EXPECT_EQ(h.layer(h.a).linePoints.size(), 2u);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Line Shape"));
    h.panel->refreshNow();

    InspectorPopUp* points = editor->popUp("linePointCount");
    ASSERT_NE(points, nullptr);
    emit points->chosen(2); // "4"
    EXPECT_EQ(h.layer(h.a).linePoints.size(), 4u);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Line Points"));
    const int steps = h.state->undoStack().count();
    // An index outside the list adds no undo step.
    emit points->chosen(42); // outside the list: nothing
    EXPECT_EQ(h.state->undoStack().count(), steps);
}

TEST(LineRows, SliderChangesAreLiveAndOneBatchedStep)
{
    RowsHarness h(LayerKind::line, LineShape::wave);
    h.state->mutate("setup", [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            // A animates wave frequency with a key at frame 0; B has no keys.
            addKeyframe(s.layers[0], AnimatableProperty::lineWaveFrequency, KeyValue::number(3), 0);
        });
    });
    // Playhead at frame 1, so a write to A's animated frequency must add a key there.
    h.state->setPlayhead(1);
    h.select(OrderedSet<Uuid>{h.a, h.b});
    LayerEditor* editor = h.panel->layerEditor();
    QSlider* slider = editor->lineSlider("lineWaveFrequency");
    ASSERT_NE(slider, nullptr);
    const int before = h.state->undoStack().count();
    // 0.5 … 12 over 1000 steps: step 157 is about 2.3, which stores 2.5.
    for (int step : {100, 130, 157}) {
        slider->setValue(step);
        QApplication::processEvents();
    }
    EXPECT_EQ(h.layer(h.a).lineWaveFrequency, 2.5);
    EXPECT_EQ(h.layer(h.b).lineWaveFrequency, 2.5);
    // A gets a key at frame 1 because it already animates the property. B gets a plain value and
    // stays without keys.
    EXPECT_TRUE(keyframeExistsAtPlayhead(h.layer(h.a), AnimatableProperty::lineWaveFrequency, 1));
    EXPECT_TRUE(h.layer(h.b).keyframes.empty());
    // Still no new step: the manual timer keeps the batch open.
    EXPECT_EQ(h.state->undoStack().count(), before);
    EXPECT_TRUE(h.panel->engine().batchOpen());
    h.panel->engine().commitColorBatch(); // the timer fires
    EXPECT_EQ(h.state->undoStack().count(), before + 1);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Wave Frequency"));
    h.panel->refreshNow();
    // After the refresh, the value label shows the stored 2.5 with two decimals.
    EXPECT_EQ(editor->lineSliderValue("lineWaveFrequency")->text(), QStringLiteral("2.50"));
    h.state->undoStack().undo();
    // Undoing that single step returns B to a default Layer's frequency, reverting all three
    // slider moves together.
    EXPECT_EQ(h.layer(h.b).lineWaveFrequency, Layer().lineWaveFrequency);
}

// ---- trim ----

namespace {

// A DejaVuSans size-20 text layer of the given width and height 40, with auto-fit off.
// frozenTextLines and setTextTrim see it as fixed-width text.
Layer dejaVuText(const std::string& text, double width)
{
    Layer l;
    l.kind = LayerKind::text;
    l.text = text;
    l.fontName = "DejaVuSans";
    l.fontSize = 20;
    l.size = {width, 40};
    l.textAutoFit = false;
    return l;
}

} // namespace

TEST(TextTrim, FreezesTheDrawnLines)
{
    // Width of the whole string on one line. The layers below are sized as fractions or multiples
    // of it.
    const double full = text::measureText("Hello world", "DejaVuSans", 20).width();
    // Three quarters of the full width forces exactly one wrap.
    Layer wraps = dejaVuText("Hello world", full * 0.75);
    EXPECT_EQ(frozenTextLines(wraps), "Hello \nworld"); // the space ending line 1 stays
    // The frozen breaks are the painter's own: the same lines, no further wrap.
    const text::SceneTextLayout drawn(text::layoutString(wraps.text),
                                      FontResolver::shared().font(wraps.fontName, wraps.fontSize), wraps.size.width);
    EXPECT_EQ(drawn.lineCount(), 2);

    // Cases returned unchanged: text that fits, a width of 0, and empty text.
    const std::pair<Layer, std::string> unchanged[] = {
        {dejaVuText("Hello world", full * 3), "fits"},
        {dejaVuText("Hello world", 0), "width 0"},
        {dejaVuText("", 10), "empty"},
    };
    for (const auto& [layer, why] : unchanged)
        EXPECT_EQ(frozenTextLines(layer), layer.text) << why;
    // Text that already has a break and fits comes back with that break unchanged.
    EXPECT_EQ(frozenTextLines(dejaVuText("a\nb", full * 3)), "a\nb");
}

TEST(TextTrim, SwitchesSelectedTextAtAnyDepthAndOffKeepsBreaks)
{
    const double full = text::measureText("Hello world", "DejaVuSans", 20).width();
    Layer top = dejaVuText("Hello world", full * 0.75);
    Layer zero = dejaVuText("Hello world", 0);
    Layer image;
    image.kind = LayerKind::image;
    image.textAutoFit = false;
    Layer group;
    group.kind = LayerKind::group;
    Layer inner = dejaVuText("Hello world", full * 0.75);
    group.children = {inner};
    std::vector<Layer> layers = {top, zero, image, group};
    // The selection holds wrapping top-level text, width-0 text, an image, and a text layer nested
    // in a group. The group itself is not selected.
    const OrderedSet<Uuid> selected{top.id, zero.id, image.id, inner.id};
    // Turning trim on sets textAutoFit on each selected text layer, at any depth. It freezes the
    // drawn lines of wrapping text into its text and leaves width-0 text as it was.
    setTextTrim(layers, selected, true);
    EXPECT_TRUE(layers[0].textAutoFit);
    EXPECT_EQ(layers[0].text, "Hello \nworld");
    EXPECT_TRUE(layers[1].textAutoFit);
    EXPECT_EQ(layers[1].text, "Hello world");
    // The image is selected but is not switched on.
    EXPECT_FALSE(layers[2].textAutoFit);
    EXPECT_TRUE(layers[3].children[0].textAutoFit);
    EXPECT_EQ(layers[3].children[0].text, "Hello \nworld");
    // Turning trim off clears textAutoFit but keeps the breaks that were written when it went on.
    setTextTrim(layers, selected, false);
    EXPECT_FALSE(layers[0].textAutoFit);
    EXPECT_EQ(layers[0].text, "Hello \nworld");
}

TEST(TextTrim, RowSwitchesAndPaddingsAreTyped)
{
    RowsHarness h;
    h.state->mutate("setup", [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            for (Layer& l : s.layers)
                l.textAutoFit = false;
            // B's vertical padding differs from A's, so once padding shows, the vertical field
            // reads Multiple.
            s.layers[1].textPadY = 3;
        });
    });
    h.select(OrderedSet<Uuid>{h.a, h.b});
    LayerEditor* editor = h.panel->layerEditor();
    ASSERT_NE(editor->trimSwitch(), nullptr);
    // The padding line stays hidden while trim is off.
    EXPECT_FALSE(editor->paddingLine()->isVisible());
    QTest::mouseClick(editor->trimSwitch(), Qt::LeftButton);
    EXPECT_TRUE(h.layer(h.a).textAutoFit);
    EXPECT_TRUE(h.layer(h.b).textAutoFit);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Trim Text"));
    h.panel->refreshNow();
    EXPECT_TRUE(editor->paddingLine()->isVisible());
    EXPECT_EQ(editor->padField(true)->placeholderText(), QStringLiteral("Multiple"));
    const double width = h.layer(h.a).size.width;
    // Typing -4 into the horizontal field stores a negative padding. The width is expected to end
    // 8 smaller, which ties it to the padding on both sides.
    emit editor->padField(false)->typed(QStringLiteral("-4"));
    EXPECT_EQ(h.layer(h.a).textPadX, -4);
    EXPECT_EQ(h.layer(h.a).size.width, width - 8);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Pad H"));

    QApplication::processEvents();
    QTest::mouseClick(editor->trimSwitch(), Qt::LeftButton);
    EXPECT_FALSE(h.layer(h.a).textAutoFit);
    // The off click is its own step, with a name distinct from Trim Text.
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Free-Size Text"));
    h.panel->refreshNow();
    EXPECT_FALSE(editor->paddingLine()->isVisible());
}

// ---- gradient field sliders ----

TEST(GradientRows, WarpAndPulseWriteEverySelectedLayer)
{
    RowsHarness h(LayerKind::gradientField);
    Layer third;
    third.kind = LayerKind::gradientField;
    h.state->mutate("setup", [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            // Only A has warp speed 2, and the warp label shows that primary value with one
            // decimal.
            s.layers[0].gradientWarpSpeed = 2;
            s.layers.push_back(third);
        });
    });
    QApplication::processEvents(); // the setup is a step of its own
    h.select(OrderedSet<Uuid>{h.a, h.b, third.id});
    LayerEditor* editor = h.panel->layerEditor();
    ASSERT_NE(editor->lineSlider("warp"), nullptr);
    EXPECT_EQ(editor->lineSliderValue("warp")->text(), QStringLiteral("2.0"));
    // The pulse label uses two decimals, against one for warp.
    EXPECT_EQ(editor->lineSliderValue("pulse")->text(), QStringLiteral("0.50"));
    EXPECT_EQ(editor->lineSlider("warp")->accessibleName(),
              QStringLiteral("How fast the gradient warps. 0 = frozen, 4 = lively."));
    const int before = h.state->undoStack().count();
    // Unlike the wave slider, this single change is one step right away, with no commit of the
    // manual batch.
    editor->lineSlider("warp")->setValue(750); // 3 of 0…4
    QApplication::processEvents();
    // Every selected gradient layer gets the new speed, not just the primary.
    for (const Uuid& id : {h.a, h.b, third.id})
        EXPECT_EQ(h.layer(id).gradientWarpSpeed, 3);
    EXPECT_EQ(h.state->undoStack().count(), before + 1);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Warp Speed"));
    // 250 stores a pulse amount of 0.25.
    editor->lineSlider("pulse")->setValue(250);
    QApplication::processEvents();
    EXPECT_EQ(h.layer(third.id).gradientPulseAmount, 0.25);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Pulse Depth"));
}

// ---- crop and black-key insets ----

TEST(CropRows, SwitchPostsTheEditorAndFollowsTheDocument)
{
    RowsHarness h(LayerKind::image);
    QStringList posted;
    QVariantMap lastInfo;
    // Records each posted name and keeps the last info map.
    h.state->setPostHandler([&](const QString& name, const QVariantMap& info) {
        posted << name;
        lastInfo = info;
    });
    h.select(OrderedSet<Uuid>{h.a, h.b});
    LayerEditor* editor = h.panel->layerEditor();
    ASSERT_NE(editor->cropSwitch(), nullptr);
    const int before = h.state->undoStack().count();
    // The click posts KNTShowCropEditor for the primary A, with freshToggle true. It adds no step
    // and does not turn the switch on.
    QTest::mouseClick(editor->cropSwitch(), Qt::LeftButton);
    EXPECT_EQ(posted, QStringList{QStringLiteral("KNTShowCropEditor")});
    EXPECT_EQ(lastInfo.value(QStringLiteral("layerID")).value<Uuid>(), h.a);
    EXPECT_EQ(lastInfo.value(QStringLiteral("freshToggle")), QVariant(true));
    EXPECT_FALSE(editor->cropSwitch()->isChecked()); // the editor was not committed: still off
    EXPECT_EQ(h.state->undoStack().count(), before);

    // Puts both layers into manual crop with a partial rect, so the switch reads on and the edit
    // button appears.
    h.state->mutate("setup", [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            for (Layer& l : s.layers) {
                l.cropMode = CropMode::manual;
                l.cropRect = Rect{0.1, 0.1, 0.5, 0.5};
            }
        });
    });
    QApplication::processEvents();
    h.panel->refreshNow();
    // The editor is fetched again after the refresh rather than reusing the old pointer.
    editor = h.panel->layerEditor();
    ASSERT_NE(editor->editCropButton(), nullptr);
    QTest::mouseClick(editor->editCropButton(), Qt::LeftButton);
    // A post from the edit button carries no freshToggle.
    EXPECT_FALSE(lastInfo.contains(QStringLiteral("freshToggle")));
    EXPECT_TRUE(editor->cropSwitch()->isChecked());
    // Switching off resets both layers' crop mode to none and their rect to the full unit rect, in
    // one Edit Crop step.
    QTest::mouseClick(editor->cropSwitch(), Qt::LeftButton);
    for (const Uuid& id : {h.a, h.b}) {
        EXPECT_EQ(h.layer(id).cropMode, CropMode::none);
        EXPECT_EQ(h.layer(id).cropRect, (Rect{0, 0, 1, 1}));
    }
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Crop"));
}

TEST(CropRows, InsetDragIsOneStepFromThePrimaryValue)
{
    RowsHarness h(LayerKind::image);
    h.state->mutate("setup", [&](TweenDocument& doc) {
        doc.modifyScene([&](TweenScene& s) {
            for (Layer& l : s.layers)
                l.cropMode = CropMode::automatic;
            // Only A has inset X 5, so the field shows the primary's 5.
            s.layers[0].blackKeyInsetX = 5;
        });
    });
    QApplication::processEvents();
    h.select(OrderedSet<Uuid>{h.a, h.b});
    LayerEditor* editor = h.panel->layerEditor();
    ScrubLabel* label = editor->insetLabel(false);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(editor->insetField(false)->text(), QStringLiteral("5"));
    const int before = h.state->undoStack().count();
    // Each scrubbed value is the drag's total so far, not a delta. The last one, 7 with Shift,
    // becomes 70. That is added to the primary's starting 5 to give 75, written to both layers.
    emit label->scrubbed(3, Qt::NoModifier);
    emit label->scrubbed(7, Qt::ShiftModifier); // the whole drag so far, ×10
    emit label->scrubEnded();
    QApplication::processEvents();
    EXPECT_EQ(h.layer(h.a).blackKeyInsetX, 75);
    EXPECT_EQ(h.layer(h.b).blackKeyInsetX, 75);
    // The whole drag, ended by scrubEnded, is a single undo step.
    EXPECT_EQ(h.state->undoStack().count(), before + 1);
    EXPECT_EQ(h.state->undoStack().undoText(), QStringLiteral("Edit Inset X"));
    // Typing -12 into the vertical field stores it as-is on both layers.
    emit editor->insetField(true)->typed(QStringLiteral("-12"));
    EXPECT_EQ(h.layer(h.b).blackKeyInsetY, -12); // neither rounded nor clamped
}
