// The colour picker (its own hue on greys, the hex field, the preset chips), the colour rows'
// keyframe buttons, the text colour's Harmonize switch, the cursor row's keyframe button, the
// pop-ups of a mixed selection and the text box.

#include "editor/EditorState.h"
#include "inspector/InspectorPanel.h"
#include "inspector/layer/LayerEditor.h"
#include "inspector/shared/InfoTip.h"
#include "inspector/shared/InspectorControls.h"
#include "inspector/shared/InspectorEngine.h"
#include "model/Interpolation.h"
#include "model/LayerLookup.h"

#include "InspectorFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextOption>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace knt;
using namespace knt::inspector;

namespace {

// Presses at a point of the picker and drags to another, as the pointer would.
void dragIn(ColorPicker& picker, QPoint from, QPoint to)
{
    QTest::mousePress(&picker, Qt::LeftButton, {}, from);
    // The move is built by hand so that it reports NoButton as the changed button and LeftButton
    // as held, which is what a drag looks like to the widget. Its global position is mapped from
    // the local point.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), picker.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&picker, &move);
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, to);
}

// Turns fractions of a rectangle into a pixel, rounding half away from zero. For a rect with left
// 10 and width 200, fx 0.1 gives x = 10 + 20 = 30. The default fy of 0.5 puts the point on the
// rect's middle row.
QPoint along(const QRect& r, double fx, double fy = 0.5)
{
    return QPoint(r.left() + int(std::lround(fx * r.width())), r.top() + int(std::lround(fy * r.height())));
}

// A window on a scene of the given layers, the first of them selected.
struct ColourHarness : PreferencesFixture {
    // Created from a document that holds the given layers, with the fixture's preferences.
    std::unique_ptr<EditorState> state;
    std::unique_ptr<InspectorPanel> panel;
    // The layers' ids in the order they were given, so ids[i] names layers[i]. Every test selects
    // and looks up layers through these.
    std::vector<Uuid> ids;

    // Needs at least one layer, since it selects ids[0]. The ids are copied before the layers are
    // moved into the scene, because after the move the vector is no longer read.
    explicit ColourHarness(std::vector<Layer> layers)
    {
        TweenDocument doc;
        for (const Layer& l : layers)
            ids.push_back(l.id);
        doc.scenes[0].layers = std::move(layers);
        state = std::make_unique<EditorState>(doc, prefs);
        // A no-op handler, so anything the panel posts as a window command goes nowhere.
        state->setPostHandler([](const QString&, const QVariantMap&) {});
        panel = std::make_unique<InspectorPanel>(*state);
        // With the manual batch timer, picked colours are not committed as an undo step on their
        // own. The picker test below calls commitColorBatch itself before it reads the undo text.
        panel->engine().setManualBatchTimer(true);
        panel->resize(280, 900);
        // Sized and shown so the rows have geometry and real visibility. The isVisible checks and
        // the mouse clicks at rect corners depend on this.
        panel->show();
        state->followTextFocus(panel.get());
        select({ids[0]});
    }
    ~ColourHarness()
    {
        // Hands the state a null panel before the panel is destroyed. The panel is reset
        // explicitly after that, ahead of the member destruction order.
        state->followTextFocus(nullptr);
        panel.reset();
    }
    // Looks the layer up by id in the active scene on every call rather than keeping a reference.
    // This way each check sees the document after edits and undos.
    const Layer& layer(std::size_t i) const { return *findLayerPtr(state->activeScene().layers, ids[i]); }
    // Read from the panel each time. The tests fetch rows and diamonds again after a selection
    // change rather than keep the old pointers.
    LayerEditor* editor() const { return panel->layerEditor(); }
    void select(const std::vector<Uuid>& which)
    {
        // The insertion order of the selection is kept. The mixed-selection test relies on this,
        // since the rows show the first selected layer's values.
        OrderedSet<Uuid> set;
        for (const Uuid& id : which)
            set.insert(id);
        state->setSelectedLayerIDs(set);
        // Refreshes at once, so the rows reflect the new selection before the caller reads them.
        panel->refreshNow();
    }
    void setPlayhead(double t)
    {
        // The playhead drives tooltips such as "Set keyframe at 1.00s" and the value each diamond
        // keys. The refresh makes both current.
        state->setPlayhead(t);
        panel->refreshNow();
    }
    // The name of the step on top of the undo stack. Tests use it to tell single-layer and plural
    // keyframe edits apart, and adds from removes.
    QString undoText() const { return state->undoStack().undoText(); }
};

// A layer of the given kind and name, with every other field left at its default.
Layer makeLayer(LayerKind kind, const char* name)
{
    Layer l;
    l.kind = kind;
    l.name = name;
    return l;
}

} // namespace

TEST(ColorPicker, KeepsItsOwnHueOnGreyAndLoadsWithoutWriting)
{
    // A mid grey has no hue or saturation. Its hex is 808080 because 0.5 × 255 = 127.5 rounds to
    // 128, which is 0x80.
    ColorPicker picker(ColorRGBA{0.5, 0.5, 0.5, 1});
    picker.show();
    // The spy is attached right after construction, so a zero count proves that loading and
    // showing the colour emitted nothing.
    QSignalSpy picked(&picker, &ColorPicker::picked);
    EXPECT_DOUBLE_EQ(picker.hue(), 0);
    EXPECT_DOUBLE_EQ(picker.saturation(), 0);
    EXPECT_DOUBLE_EQ(picker.brightness(), 0.5);
    EXPECT_EQ(picker.hexField()->text(), "808080");
    EXPECT_EQ(picker.percentText(), "100%");
    EXPECT_EQ(picked.count(), 0); // loading writes nothing

    // On a grey the hue strip still moves the kept hue, and the written grey coming back (through
    // the document) does not reset it.
    dragIn(picker, along(picker.hueRect(), 0.1), along(picker.hueRect(), 0.5));
    EXPECT_NEAR(picker.hue(), 0.5, 0.01);
    ASSERT_GE(picked.count(), 1);
    // Saturation is still 0, so whatever hue was chosen, the written colour stays the same grey
    // with r = 0.5.
    const ColorRGBA written = picked.last().at(0).value<ColorRGBA>();
    EXPECT_DOUBLE_EQ(written.r, 0.5);
    // Feeding the written grey back in, as the document would, must leave the hue the drag chose.
    picker.setColor(written);
    EXPECT_NEAR(picker.hue(), 0.5, 0.01);
    // The pad then picks in that hue: full saturation at the top right is cyan.
    dragIn(picker, picker.padRect().topRight(), picker.padRect().topRight());
    const ColorRGBA cyan = picked.last().at(0).value<ColorRGBA>();
    EXPECT_NEAR(cyan.r, 0, 0.02);
    EXPECT_NEAR(cyan.g, 1, 0.07);
    EXPECT_NEAR(cyan.b, 1, 0.07);
    // A colour from elsewhere (an undo) is loaded.
    picker.setColor(ColorRGBA{1, 0, 0, 0.25});
    EXPECT_DOUBLE_EQ(picker.hue(), 0);
    EXPECT_EQ(picker.percentText(), "25%");

    // The right end of the strip stops short of wrapping back to red.
    dragIn(picker, along(picker.hueRect(), 0.5), QPoint(picker.hueRect().right() + 30, picker.hueRect().center().y()));
    EXPECT_DOUBLE_EQ(picker.hue(), 0.9999);
    EXPECT_EQ(picker.hexField()->text(), "FF0000");
}

TEST(ColorPicker, TheStripsEndsAreReachedByAClickAndAHexKeepsTheOpacity)
{
    ColorPicker picker(ColorRGBA{1, 0, 0, 0}); // a transparent fill
    picker.show();
    QSignalSpy picked(&picker, &ColorPicker::picked);
    // right() is the last pixel inside the rect (left + width − 1). So the cases check that the
    // last pixel already maps to full opacity and the first to none. The ±2 presses lie outside
    // the rect and must clamp to the same ends.
    const QRect ar = picker.alphaRect();
    const int y = ar.center().y();
    // One press on the opacity strip: where it lands, and the opacity and percent text it must
    // leave.
    struct Click {
        int x;
        double alpha;
        const char* percent;
    };
    // The last pixel, the first, and a press on the knob just past either end.
    for (const Click& c : {Click{ar.right(), 1.0, "100%"}, Click{ar.left(), 0.0, "0%"},
                           Click{ar.right() + 2, 1.0, "100%"}, Click{ar.left() - 2, 0.0, "0%"}}) {
        QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(c.x, y));
        // The streamed offset from the strip's left edge names the failing case.
        EXPECT_DOUBLE_EQ(picker.alpha(), c.alpha) << c.x - ar.left();
        EXPECT_EQ(picker.percentText(), c.percent) << c.x - ar.left();
        ASSERT_GE(picked.count(), 1);
        // The emitted colour carries the new opacity, not just the picker's display.
        EXPECT_DOUBLE_EQ(picked.last().at(0).value<ColorRGBA>().a, c.alpha) << c.x - ar.left();
    }
    // The pad's corners reach full saturation and no brightness.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.padRect().bottomRight());
    EXPECT_DOUBLE_EQ(picker.saturation(), 1.0);
    EXPECT_DOUBLE_EQ(picker.brightness(), 0.0);

    // A typed hex value sets the colour and keeps the opacity, transparent included: only the
    // opacity strip and the preset chips change it.
    picker.hexField()->setText(QStringLiteral("00FF00"));
    // Return commits the field.
    QTest::keyClick(picker.hexField(), Qt::Key_Return);
    const ColorRGBA green = picked.last().at(0).value<ColorRGBA>();
    // hexOf gives six uppercase digits, ignoring the opacity.
    EXPECT_EQ(ColorPicker::hexOf(green), "00FF00");
    EXPECT_DOUBLE_EQ(green.a, 0.0);
    EXPECT_EQ(picker.percentText(), "0%");
}

TEST(ColorPicker, HexFieldCommitsOnReturnOnly)
{
    // One string typed into the hex field, and the normalised hex expected once Return is pressed.
    struct Case {
        const char* typed;
        const char* hex; // nullptr: nothing is written
    };
    // Surrounding spaces and every '#' are dropped and the case is raised, so "#12#34#56" becomes
    // 123456. A three-digit form, seven digits and non-hex letters are all rejected.
    const Case cases[] = {
        {"  #ff8800  ", "FF8800"}, {"FF8800", "FF8800"}, {"#12#34#56", "123456"},
        {"#F80", nullptr},         {"1234567", nullptr}, {"GG0000", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh picker of half-transparent blue for each case, so an earlier commit cannot make
        // a later value equal to the current colour.
        ColorPicker picker(ColorRGBA{0, 0, 1, 0.5});
        picker.show();
        QSignalSpy picked(&picker, &ColorPicker::picked);
        picker.hexField()->setText(QString::fromLatin1(c.typed));
        // Emitting editingFinished directly stands for the focus leaving the field.
        emit picker.hexField()->editingFinished(); // leaving the field commits nothing
        EXPECT_EQ(picked.count(), 0) << c.typed;
        QTest::keyClick(picker.hexField(), Qt::Key_Return);
        if (!c.hex) {
            EXPECT_EQ(picked.count(), 0) << c.typed;
            EXPECT_EQ(picker.hexField()->text(), QString::fromLatin1(c.typed)); // the typed text stays
            continue;
        }
        ASSERT_EQ(picked.count(), 1) << c.typed;
        const ColorRGBA out = picked.last().at(0).value<ColorRGBA>();
        EXPECT_EQ(ColorPicker::hexOf(out), QString::fromLatin1(c.hex)) << c.typed;
        EXPECT_DOUBLE_EQ(out.a, 0.5); // the opacity stays
        // On success the field is rewritten in the normalised form, so "  #ff8800  " shows FF8800.
        EXPECT_EQ(picker.hexField()->text(), QString::fromLatin1(c.hex));
    }
    // A value equal to the current colour writes nothing and keeps the typed text.
    ColorPicker picker(ColorRGBA{1, 0.5333333333333333, 0, 1});
    QSignalSpy picked(&picker, &ColorPicker::picked);
    picker.hexField()->setText(QStringLiteral("#ff8800"));
    QTest::keyClick(picker.hexField(), Qt::Key_Return);
    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(picker.hexField()->text(), "#ff8800");
}

TEST(ColorPicker, PaletteChipsAndPercent)
{
    // (row, column) pairs and the entry the palette holds there. Row 4, column 10 is the CLEAR
    // entry rather than a hex value.
    const std::pair<std::pair<int, int>, const char*> entries[] = {
        {{0, 0}, "FF1744"}, {{0, 10}, "F50057"}, {{1, 5}, "22C55E"}, {{2, 9}, "C4B5FD"},
        {{3, 0}, "991B1B"}, {{4, 0}, "FFFFFF"},  {{4, 9}, "000000"}, {{4, 10}, "CLEAR"},
    };
    for (const auto& [at, entry] : entries)
        EXPECT_STREQ(ColorPicker::paletteEntry(at.first, at.second), entry);

    ColorPicker picker(ColorRGBA{0.2, 0.4, 0.6, 0.5});
    picker.show();
    QSignalSpy picked(&picker, &ColorPicker::picked);
    // Every cell of the grid has a chip. Its tooltip is "#" plus the entry, or the transparent
    // wording for CLEAR.
    for (int row = 0; row < ColorPicker::paletteRowCount; ++row)
        for (int col = 0; col < ColorPicker::paletteColumnCount; ++col) {
            const QString entry = QString::fromLatin1(ColorPicker::paletteEntry(row, col));
            ASSERT_TRUE(picker.chip(row, col));
            EXPECT_EQ(picker.chip(row, col)->toolTip(),
                      entry == "CLEAR" ? QStringLiteral("No color (transparent)") : QStringLiteral("#") + entry);
        }

    // A chip makes the colour opaque; the same chip again writes nothing.
    QTest::mouseClick(picker.chip(0, 0), Qt::LeftButton);
    ASSERT_EQ(picked.count(), 1);
    ColorRGBA out = picked.last().at(0).value<ColorRGBA>();
    EXPECT_EQ(ColorPicker::hexOf(out), "FF1744");
    EXPECT_DOUBLE_EQ(out.a, 1);
    QTest::mouseClick(picker.chip(0, 0), Qt::LeftButton);
    // The second click on the same chip finds the colour unchanged, so the count stays at one.
    EXPECT_EQ(picked.count(), 1);
    // The clear chip keeps the colour and takes its opacity away.
    QTest::mouseClick(picker.chip(4, 10), Qt::LeftButton);
    out = picked.last().at(0).value<ColorRGBA>();
    EXPECT_EQ(ColorPicker::hexOf(out), "FF1744");
    EXPECT_DOUBLE_EQ(out.a, 0);
    EXPECT_EQ(picker.percentText(), "0%");
    QTest::mouseClick(picker.chip(4, 0), Qt::LeftButton); // white
    EXPECT_DOUBLE_EQ(picker.saturation(), 0);
    EXPECT_DOUBLE_EQ(picker.brightness(), 1);
    QTest::mouseClick(picker.chip(4, 9), Qt::LeftButton); // black
    EXPECT_DOUBLE_EQ(picker.brightness(), 0);

    // Whole percent, half away from zero.
    for (const auto& [alpha, text] : {std::pair{0.005, "1%"}, {0.004, "0%"}, {0.996, "100%"}, {0.5, "50%"}}) {
        picker.setColor(ColorRGBA{0, 0, 0, alpha});
        EXPECT_EQ(picker.percentText(), text) << alpha;
    }
}

TEST(ColorRows, KeyframeButtonsKeyEachLayerAtThePlayheadAndShowTheStoredColour)
{
    const ColorRGBA red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};
    // A colour row: the layer kind that has it, the row's name, the property its diamond keys, and
    // the Layer member holding the stored colour.
    struct Case {
        LayerKind kind;
        const char* row;
        AnimatableProperty prop;
        ColorRGBA Layer::*field;
    };
    // A gradient field's colorA row reads and keys fill, and its colorB row reads and keys stroke.
    const Case cases[] = {
        {LayerKind::rectangle, "fill", AnimatableProperty::fill, &Layer::fill},
        {LayerKind::gradientField, "colorA", AnimatableProperty::fill, &Layer::fill},
        {LayerKind::gradientField, "colorB", AnimatableProperty::stroke, &Layer::stroke},
        {LayerKind::text, "textColor", AnimatableProperty::textColor, &Layer::textColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<Layer> layers;
        for (int i = 0; i < 3; ++i) {
            Layer l = makeLayer(c.kind, "L");
            // Every layer stores green, so the swatch can be told apart from any animated value.
            l.*c.field = green;
            // Each animated between its own colours; the third is not animated.
            if (i < 2)
                l.keyframes = {Keyframe(c.prop, 0, KeyValue::color(i == 0 ? red : blue)),
                               Keyframe(c.prop, 2, KeyValue::color(i == 0 ? blue : red))};
            layers.push_back(l);
        }
        ColourHarness h(layers);
        // Playhead 1 lies halfway between keys at 0 and 2. The first two layers resolve to blends
        // of red and blue there.
        h.setPlayhead(1);
        ColorSwatch* sw = h.editor()->swatch(c.row);
        KeyframeDiamond* diamond = h.editor()->colorDiamond(c.row);
        ASSERT_TRUE(sw && diamond);
        EXPECT_EQ(sw->color(), green); // the stored colour, not the one at the playhead
        // The time is shown in seconds with two decimals.
        EXPECT_EQ(diamond->toolTip(), "Set keyframe at 1.00s");

        // The values each layer resolves to at 1, taken before the click. For the unanimated third
        // layer this is whatever resolve returns for it.
        std::vector<ColorRGBA> atPlayhead;
        for (std::size_t i = 0; i < 3; ++i)
            atPlayhead.push_back(Interpolation::resolve(h.layer(i), 1).*c.field);
        h.select({h.ids[0], h.ids[1], h.ids[2]});
        // Fetched again because the selection changed.
        diamond = h.editor()->colorDiamond(c.row);
        // One click keys all three selected layers, each with its own value at the playhead. It is
        // a single undo step with a plural name.
        diamond->click();
        EXPECT_EQ(h.undoText(), "Add Keyframes");
        for (std::size_t i = 0; i < 3; ++i) {
            const Layer& l = h.layer(i);
            // Finds this row's key at time 1 on each layer.
            auto k = std::find_if(l.keyframes.begin(), l.keyframes.end(),
                                  [&](const Keyframe& k) { return k.property == c.prop && k.time == 1; });
            ASSERT_NE(k, l.keyframes.end()) << i;
            EXPECT_EQ(*k->value.asColor(), atPlayhead[i]) << i;
        }
        endTurn();
        h.panel->refreshNow();
        // Now that every selected layer has a key at the playhead, the diamond reads as keyed. Its
        // tooltip switches to removing.
        EXPECT_EQ(diamond->status(), KeyframeDiamond::Status::keyed);
        EXPECT_EQ(diamond->toolTip(), "Remove keyframe at 1.00s");
        // The second click removes the key from all three. The first layer is back to its own two
        // keys, and the third layer is back to none.
        diamond->click();
        EXPECT_EQ(h.undoText(), "Remove Keyframes");
        EXPECT_EQ(h.layer(0).keyframes.size(), 2u);
        EXPECT_TRUE(h.layer(2).keyframes.empty());
        endTurn();

        // With only the unanimated layer selected, the undo name is singular and the new key
        // stores its green.
        h.select({h.ids[2]});
        h.editor()->colorDiamond(c.row)->click();
        EXPECT_EQ(h.undoText(), "Add Keyframe");
        ASSERT_EQ(h.layer(2).keyframes.size(), 1u);
        EXPECT_EQ(*h.layer(2).keyframes[0].value.asColor(), green);
    }
}

TEST(ColorRows, PickedColourGoesToTheSelectionAndKeysOnlyAnimatedLayers)
{
    Layer a = makeLayer(LayerKind::gradientField, "G");
    // Only the first layer is animated, and only on stroke, which is what colorB edits.
    a.keyframes = {Keyframe(AnimatableProperty::stroke, 0, KeyValue::color({1, 1, 1, 1}))};
    Layer b = makeLayer(LayerKind::gradientField, "H");
    ColourHarness h({a, b});
    h.setPlayhead(0.5);
    h.select({h.ids[0], h.ids[1]});
    ColorSwatch* colorB = h.editor()->swatch("colorB");
    ASSERT_TRUE(colorB);
    colorB->openPicker();
    ASSERT_TRUE(colorB->picker()->isVisible());
    // The picked colour goes to both selected layers at once.
    QTest::mouseClick(colorB->picker()->chip(0, 8), Qt::LeftButton); // 2979FF
    EXPECT_EQ(ColorPicker::hexOf(h.layer(0).stroke), "2979FF");
    EXPECT_EQ(ColorPicker::hexOf(h.layer(1).stroke), "2979FF");
    // The animated layer gains a key at 0.5, giving two. The unanimated one gains none and only
    // has its stored stroke changed.
    EXPECT_EQ(h.layer(0).keyframes.size(), 2u);
    EXPECT_TRUE(h.layer(1).keyframes.empty());
    EXPECT_EQ(h.layer(0).name, "G"); // gradient fields keep their names
    // With the manual batch timer the edit becomes an undo step only here, named after the row.
    h.panel->engine().commitColorBatch();
    EXPECT_EQ(h.undoText(), "Edit Color B");
    colorB->picker()->close();
}

TEST(TextColorRow, HarmonizeSwitchLocksTheSwatchAndIsOneStep)
{
    std::vector<Layer> layers;
    for (int i = 0; i < 3; ++i) {
        Layer l = makeLayer(LayerKind::text, "T");
        // A fully transparent fill on each layer.
        l.fill = ColorRGBA{1, 0, 0, 0};
        l.textColor = ColorRGBA{0, 0, 1, 1};
        layers.push_back(l);
    }
    ColourHarness h(layers);
    QCheckBox* harmonize = h.editor()->harmonizeSwitch();
    ASSERT_TRUE(harmonize);
    EXPECT_TRUE(harmonize->isHidden()); // a clear fill has nothing to derive from
    // An alpha of 0.02 is above the threshold the next test finds between 0.01 and 0.011, so the
    // switch appears.
    h.state->mutate("Setup", [](TweenDocument& d) { d.scenes[0].layers[0].fill.a = 0.02; });
    endTurn();
    h.panel->refreshNow();
    EXPECT_FALSE(harmonize->isHidden());
    EXPECT_EQ(harmonize->toolTip(), "Harmonize: auto-derive text color as a darker shade of the fill.");

    // Only the first, shown layer has a visible fill, yet the switch stays available for the whole
    // selection.
    h.select({h.ids[0], h.ids[1], h.ids[2]});
    harmonize = h.editor()->harmonizeSwitch();
    // One click sets the flag on every selected layer, the two with clear fills included, as one
    // undo step.
    harmonize->click();
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(h.layer(i).textColorHarmonize) << i;
    EXPECT_EQ(h.undoText(), "Harmonize Text Color");
    endTurn();
    h.panel->refreshNow();
    ColorSwatch* sw = h.editor()->swatch("textColor");
    // A harmonized text colour is locked: the swatch shows the forbidden cursor.
    EXPECT_TRUE(sw->locked());
    EXPECT_EQ(sw->cursor().shape(), Qt::ForbiddenCursor);
    sw->click();
    EXPECT_FALSE(sw->picker() && sw->picker()->isVisible()); // a locked swatch opens nothing

    // A clear fill hides the switch; the swatch stays locked.
    h.state->mutate("Setup", [](TweenDocument& d) { d.scenes[0].layers[0].fill.a = 0; });
    endTurn();
    h.panel->refreshNow();
    EXPECT_TRUE(harmonize->isHidden());
    EXPECT_TRUE(sw->locked());
    // Restores an opaque fill so the switch shows again and can be clicked off.
    h.state->mutate("Setup", [](TweenDocument& d) { d.scenes[0].layers[0].fill.a = 1; });
    endTurn();
    h.panel->refreshNow();
    // Switching off is its own named step and clears the flag on every selected layer.
    harmonize->click();
    EXPECT_EQ(h.undoText(), "Free Text Color");
    EXPECT_FALSE(h.layer(2).textColorHarmonize);
    EXPECT_EQ(h.layer(0).textColor, (ColorRGBA{0, 0, 1, 1})); // the colour it had comes back
    endTurn();
    h.panel->refreshNow();
    // Once freed, the swatch unlocks and returns to the arrow cursor.
    EXPECT_FALSE(sw->locked());
    EXPECT_EQ(sw->cursor().shape(), Qt::ArrowCursor);
}

// The switch is offered by the layer's stored fill, whatever the fill's keyframes give at the
// playhead.
TEST(TextColorRow, HarmonizeSwitchFollowsTheStoredFill)
{
    // A stored fill opacity, the opacity the fill's keys give at the playhead, and whether the
    // switch should show.
    struct Case {
        double stored;
        double keyedAtPlayhead; // < 0: the fill is not animated
        bool shown;
    };
    // 0.01 hides the switch and 0.011 shows it. In the last two cases the keyed value is the
    // opposite of the stored one, and the stored one decides.
    const Case cases[] = {{0.01, -1, false}, {0.011, -1, true}, {0, 1, false}, {1, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " keyed " << c.keyedAtPlayhead);
        Layer l = makeLayer(LayerKind::text, "T");
        l.fill = ColorRGBA{1, 0, 0, c.stored};
        // Both keys carry the same alpha, so the value at playhead 1 is exactly that alpha.
        if (c.keyedAtPlayhead >= 0)
            l.keyframes = {
                Keyframe(AnimatableProperty::fill, 0, KeyValue::color(ColorRGBA{1, 0, 0, c.keyedAtPlayhead})),
                Keyframe(AnimatableProperty::fill, 2, KeyValue::color(ColorRGBA{1, 0, 0, c.keyedAtPlayhead}))};
        ColourHarness h({l});
        h.setPlayhead(1);
        // Confirms that the playhead value really differs from the stored one in the animated
        // cases. Without this, the check below would not tell the two apart.
        ASSERT_NEAR(Interpolation::resolve(h.layer(0), 1).fill.a, c.keyedAtPlayhead >= 0 ? c.keyedAtPlayhead : c.stored,
                    1e-9);
        EXPECT_EQ(!h.editor()->harmonizeSwitch()->isHidden(), c.shown);
    }
}

TEST(CursorRow, KeyframeButtonKeysTheVariantShownAtThePlayhead)
{
    std::vector<Layer> layers;
    // Only the first layer is animated, from arrow at 0 to pointer at 1. The other two store wait
    // and have no keys.
    for (int i = 0; i < 3; ++i) {
        Layer l = makeLayer(LayerKind::cursor, "Arrow");
        if (i == 0)
            l.keyframes = {Keyframe(AnimatableProperty::cursorVariant, 0, KeyValue::cursor(CursorVariant::arrow)),
                           Keyframe(AnimatableProperty::cursorVariant, 1, KeyValue::cursor(CursorVariant::pointer))};
        else
            l.cursorVariant = CursorVariant::wait;
        layers.push_back(l);
    }
    ColourHarness h(layers);
    // 1.5 lies after the last key, so the first layer shows pointer there.
    h.setPlayhead(1.5);
    KeyframeDiamond* diamond = h.editor()->cursorDiamond();
    ASSERT_TRUE(diamond);
    EXPECT_EQ(diamond->toolTip(), "Set keyframe at 1.50s");
    // With only the first layer selected, the click adds one key holding the variant shown at the
    // playhead.
    diamond->click();
    EXPECT_EQ(h.undoText(), "Add Keyframe");
    ASSERT_EQ(h.layer(0).keyframes.size(), 3u);
    const Keyframe& added =
        h.layer(0).keyframes.back().time == 1.5 ? h.layer(0).keyframes.back() : h.layer(0).keyframes[2];
    EXPECT_DOUBLE_EQ(added.time, 1.5);
    EXPECT_EQ(*added.value.asCursor(), CursorVariant::pointer);
    endTurn();

    // On several layers: each keyed with its own variant; pressed again it replaces, never removes.
    h.select({h.ids[0], h.ids[1], h.ids[2]});
    // Each press keys every selected layer with its own shown variant. A second press over the
    // existing keys replaces them, so the counts stay at three and one.
    for (int press = 0; press < 2; ++press) {
        h.editor()->cursorDiamond()->click();
        EXPECT_EQ(h.undoText(), "Add Keyframes");
        EXPECT_EQ(h.layer(0).keyframes.size(), 3u);
        ASSERT_EQ(h.layer(1).keyframes.size(), 1u);
        EXPECT_EQ(*h.layer(1).keyframes[0].value.asCursor(), CursorVariant::wait);
        endTurn();
        h.panel->refreshNow();
        // Even over a key this button offers "Set", because its click only adds or replaces.
        EXPECT_EQ(h.editor()->cursorDiamond()->toolTip(), "Set keyframe at 1.50s");
    }
}

// A keyframe button's help and its accessible name are one text, saying what a click does: the
// buttons that only add say "Set" also over a key; a row's button over a key where a wait begins
// says "Remove", as its click removes.
TEST(KeyframeButtons, HelpAndAccessibleNameSayWhatAClickDoes)
{
    // A layer kind and its keys, a way to reach one row's diamond, and the text that diamond's
    // tooltip and accessible name must both carry.
    struct Case {
        const char* row;
        LayerKind kind;
        std::vector<Keyframe> keys;
        std::function<KeyframeDiamond*(LayerEditor*)> diamond;
        const char* help;
    };
    // An x key at 1 from which a wait of 0.5 begins. Over such a key the number row's diamond
    // removes.
    Keyframe waitStart(AnimatableProperty::x, 1, KeyValue::number(0));
    waitStart.wait = 0.5;
    const Case cases[] = {
        {"shadow",
         LayerKind::rectangle,
         {Keyframe(AnimatableProperty::shadow, 1, KeyValue::shadow(ShadowPreset::low))},
         [](LayerEditor* e) { return e->popUp("shadow")->parentWidget()->findChild<KeyframeDiamond*>(); },
         "Set keyframe at 1.00s"},
        {"font",
         LayerKind::text,
         {Keyframe(AnimatableProperty::fontName, 1, KeyValue::fontName("DejaVuSans"))},
         [](LayerEditor* e) { return e->fontDiamond(); },
         "Set keyframe at 1.00s"},
        {"cursor",
         LayerKind::cursor,
         {Keyframe(AnimatableProperty::cursorVariant, 1, KeyValue::cursor(CursorVariant::pointer))},
         [](LayerEditor* e) { return e->cursorDiamond(); },
         "Set keyframe at 1.00s"},
        {"x",
         LayerKind::rectangle,
         {waitStart, Keyframe(AnimatableProperty::x, 3, KeyValue::number(9))},
         [](LayerEditor* e) { return e->numberRow("x")->diamond(); },
         "Remove keyframe at 1.00s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Layer l = makeLayer(c.kind, "L");
        l.keyframes = c.keys;
        ColourHarness h({l});
        // Every case has a key at time 1, so each diamond sits over a key at the playhead.
        h.setPlayhead(1);
        KeyframeDiamond* diamond = c.diamond(h.editor());
        ASSERT_TRUE(diamond);
        EXPECT_EQ(diamond->toolTip(), QString::fromLatin1(c.help));
        EXPECT_EQ(diamond->accessibleName(), QString::fromLatin1(c.help));
    }
}

// A text far longer than a box can edit (a hostile million letters without a space) is shown by its
// beginning, read-only, wrapping anywhere: what the box lays out is bounded whatever the text's
// length, and the layer keeps its text. A long word in an ordinary text wraps anywhere too; words
// wrap at their boundaries otherwise.
TEST(TextRow, LongTextsAreShownWithinABound)
{
    // 1,100,000 letters with no space, far beyond what the box will edit.
    const std::string hostile(1100000, 'a');
    const std::string longWord = "see " + std::string(1500, 'b') + " here";
    const std::string words = "several words " + std::string(900, 'c') + " wrap at their ends";
    struct Case {
        const std::string* text;
        bool readOnly;
        QTextOption::WrapMode wrap;
    };
    // Only the hostile text is read-only. The single long word wraps anywhere; ordinary words wrap
    // at their boundaries, falling back to anywhere.
    const Case cases[] = {{&hostile, true, QTextOption::WrapAnywhere},
                          {&longWord, false, QTextOption::WrapAnywhere},
                          {&words, false, QTextOption::WrapAtWordBoundaryOrAnywhere}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text->size());
        Layer l = makeLayer(LayerKind::text, "T");
        l.text = *c.text;
        ColourHarness h({l});
        QPlainTextEdit* box = h.editor()->textEditor();
        EXPECT_EQ(box->isReadOnly(), c.readOnly);
        EXPECT_EQ(box->wordWrapMode(), c.wrap);
        // The note under the box shows only when the text was cut.
        EXPECT_EQ(h.editor()->textNote()->isVisible(), c.readOnly);
        if (c.readOnly) {
            // Only the first 100,000 characters are laid out.
            EXPECT_EQ(box->toPlainText().size(), 100000);
            // The default locale formats both counts, group separators included, as the note does.
            const QLocale locale;
            EXPECT_EQ(h.editor()->textNote()->text(),
                      QStringLiteral("The first %1 of %2 characters: too long to edit here.")
                          .arg(locale.toString(100000), locale.toString(1100000)));
        } else {
            EXPECT_EQ(box->toPlainText().toStdString(), *c.text);
        }
        // Showing the text writes nothing: the layer keeps all of it and the undo stack stays
        // empty.
        EXPECT_EQ(h.layer(0).text, *c.text);
        EXPECT_EQ(h.state->undoStack().count(), 0);
    }
}

TEST(ChoiceRows, MixedSelectionShowsTheShownLayersStoredValue)
{
    // The first group sets non-default values in every row checked below, including a hover
    // override.
    Layer g1 = makeLayer(LayerKind::group, "G1");
    g1.groupLayout = GroupLayout::horizontal;
    g1.groupAlignment = GroupAlignment::end;
    g1.groupSizeMode = GroupSizeMode::fixed;
    g1.cursorHoverOverride = CursorVariant::grab;
    Layer g2 = makeLayer(LayerKind::group, "G2");
    g2.cursorHoverOverride = std::nullopt;
    Layer c1 = makeLayer(LayerKind::cursor, "C1");
    // A stored variant of ibeam, while a key holds wait. The second cursor layer keeps the default
    // variant.
    c1.cursorVariant = CursorVariant::ibeam;
    // Animated to another variant: the row shows the stored one.
    c1.keyframes = {Keyframe(AnimatableProperty::cursorVariant, 0, KeyValue::cursor(CursorVariant::wait))};
    Layer c2 = makeLayer(LayerKind::cursor, "C2");
    ColourHarness h({g1, g2, c1, c2});

    // With the first group first in the selection, every row shows its values. The pop-up holds
    // only its real options, with no blank entry for the mixed values.
    h.select({h.ids[0], h.ids[1]});
    const std::pair<const char*, const char*> groupRows[] = {{"groupLayout", "Horizontal"},
                                                             {"groupAlignment", "Bottom"},
                                                             {"groupSizeMode", "Fixed"},
                                                             {"cursorOverride", "Grab"}};
    for (const auto& [row, shown] : groupRows) {
        InspectorPopUp* p = h.editor()->popUp(row);
        ASSERT_TRUE(p) << row;
        EXPECT_EQ(p->currentText(), QString::fromLatin1(shown)) << row;
        EXPECT_EQ(p->count(), p->optionCount()) << row; // no extra blank entry
    }
    InspectorPopUp* hover = h.editor()->popUp("cursorOverride");
    // The InfoTip beside the hover override pop-up explains it.
    auto* tip = hover->parentWidget()->findChild<InfoTip*>();
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->help().startsWith("When a cursor layer enters this layer's bounds"));
    // Reversing the order makes the second group the shown layer, with its freeform layout and no
    // override.
    h.select({h.ids[1], h.ids[0]});
    EXPECT_EQ(h.editor()->popUp("groupLayout")->currentText(), "Freeform");
    EXPECT_EQ(h.editor()->popUp("cursorOverride")->currentText(), "None");

    // At playhead 1 the first cursor layer's key gives wait, but its row shows the stored I-Beam.
    // Putting the second cursor first shows its Arrow.
    h.setPlayhead(1);
    h.select({h.ids[2], h.ids[3]});
    EXPECT_EQ(h.editor()->popUp("cursorVariant")->currentText(), "I-Beam");
    h.select({h.ids[3], h.ids[2]});
    EXPECT_EQ(h.editor()->popUp("cursorVariant")->currentText(), "Arrow");
}

TEST(TextBox, GrowsWithItsTextEndsOnCtrlReturnAndFollowsOtherEdits)
{
    Layer t = makeLayer(LayerKind::text, "T");
    t.text = "One";
    ColourHarness h({t});
    QPlainTextEdit* box = h.editor()->textEditor();
    ASSERT_TRUE(box);
    // A one-line text leaves the box at its least height of 60.
    EXPECT_EQ(box->height(), 60);

    // An edit made elsewhere shows in the box, and so does its undo.
    h.state->mutate("Edit Text", [](TweenDocument& d) { d.scenes[0].layers[0].text = std::string(12, '\n') + "Two"; });
    endTurn();
    h.panel->refreshNow();
    EXPECT_EQ(box->toPlainText().toStdString(), h.layer(0).text);
    EXPECT_GT(box->height(), 60);
    EXPECT_LE(box->height(), 160);
    // Forty-one lines reach the cap of 160 exactly.
    h.state->mutate("Edit Text", [](TweenDocument& d) { d.scenes[0].layers[0].text = std::string(40, '\n'); });
    endTurn();
    h.panel->refreshNow();
    EXPECT_EQ(box->height(), 160);
    // Two undos restore "One", and the box shrinks back to 60.
    h.state->undo();
    h.state->undo();
    endTurn();
    h.panel->refreshNow();
    EXPECT_EQ(box->toPlainText(), "One");
    EXPECT_EQ(box->height(), 60);

    // The window is activated so the box can actually take focus.
    h.panel->activateWindow();
    QApplication::setActiveWindow(h.panel.get());
    box->setFocus(Qt::OtherFocusReason);
    endTurn();
    ASSERT_TRUE(box->hasFocus());
    box->moveCursor(QTextCursor::End);
    // Return writes the line break into the layer right away.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(h.layer(0).text, "One\n"); // Return is a line break
    // Ctrl+Return ends the edit: the box gives up focus and the text is left as it was.
    QTest::keyClick(box, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(box->hasFocus());
    EXPECT_EQ(h.layer(0).text, "One\n");
}
